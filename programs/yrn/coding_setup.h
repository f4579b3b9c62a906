// The library's options for the calls of a yrn run: the coding options of the command line, the
// precondition data, threads, block size and memory budget; and callbacks that keep the line of a
// failure, pass progress to the file's meter and show the library's status lines with -vv.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/memory_limits.h"
#include "yrn/progress_meter.h"
#include "yrn/settings.h"
#include "yurn.h"

// What the callbacks of one call collect, and the meter its progress goes to.
struct CallState {
  std::string fileName;  // for the lines about this file
  std::string failure;
  ProgressMeter* meter = nullptr;
  bool showStatus = false;
  bool showBudget = false;
};

class CodingSetup {
 public:
  // precondition: the file's bytes, or null for none; limits: the process's, which set the
  // memory budget unless -M does.
  CodingSetup(const YrnSettings& settings, const std::vector<unsigned char>* precondition, const MemoryLimits& limits);

  // Options whose callbacks report to state (which must outlive the call); bufferBytes: what
  // the call holds beside its models, which the default budget leaves aside.
  yurn_options OptionsFor(CallState* state, uint64_t bufferBytes) const;
  // What a framed stream holds beside its models: blocks and their archives in flight.
  uint64_t StreamBufferBytes() const;
  bool Single() const { return single_; }

 private:
  yurn_options base_;
  MemoryLimits limits_;
  bool budgetGiven_;
  bool single_;
  bool showStatus_;
  bool showBudget_;
};

// The reason a call failed, for the file's error line: the library's own line where it says
// where the damage is, yrn's wording for the rest.
std::string FailureReason(int status, const CallState& state);
