// The trial modes: code the literals with every LOE coder and report each (-a), with every
// coder keeping the smallest (-b), or search coder 10's tunable weights (-t). Each trial is an
// independent run of the array encoder from a fresh model; trials run on several threads and
// report exactly what running them one after another would report, in the same order.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "driver/trial_runner.h"

#include "ppm/ppm_coder.h"
#include "support/report_sink.h"

namespace yurn {

// What a trial run codes: the literals behind the history pad, and the room its output needs.
struct TrialInput {
  const char* inputName;        // as given; tables show the part after the last \ or :
  uint32_t originalLength;      // n
  const uint8_t* literals;      // data area
  uint32_t literalCount;
  uint32_t packedSize;          // run data the archive would hold in front of the coded stream
  uint64_t outCapacity;         // bytes of each trial's output area
  const uint8_t* precondition;  // or null
  uint32_t preconditionLength;
  int32_t lruFlag;
  const ReportSink* report;     // tables and status text
  int threads;                  // trials at once (1: in turn on the calling thread)
  uint64_t modelBudget = 0;     // bytes each trial's model may reserve (0: no limit); a trial
                                // whose model outgrows it ends as one that did not pay
  const std::atomic<bool>* stop = nullptr;  // once set, trials not yet started fail at once
};

// -a: coders 9..19, one table row each.
void Trial_AllCoders(const TrialInput& input);

// The outcome of -b: the winner (ties to the lower number), its coded stream, and what its
// coding reported, for the caller to replay where coding the winner again would report it.
struct BestCoder {
  int coder;
  uint32_t size;                // the winner's array-encoder result; 0 when every trial failed
  std::vector<uint8_t> stream;  // its output area (size bytes of it hold the stream)
  std::unique_ptr<TrialLog> log;
};
// -b: codes with all twenty coders. lzpFlag is cleared once any trial succeeded.
BestCoder Trial_BestCoder(const TrialInput& input, bool* lzpFlag);

// One trial coding into out (input.outCapacity bytes): the array encoder's result for the
// coder (0 on failure, above the literal count when coding did not pay).
uint32_t Trial_Encode(const TrialInput& input, int coderNumber, const ScoreWeights& weights, uint8_t* out,
                      const ReportSink* report);

// -t: the pass-by-pass grid search of the tunable weights with the given coder.
void Trial_Tune(const TrialInput& input, int coderNumber);
// Trial_Tune with another coding step in place of Trial_Encode, so the search can be watched.
using TrialEncodeFn = uint32_t (*)(const TrialInput& input, int coderNumber, const ScoreWeights& weights,
                                   uint8_t* out, const ReportSink* report);
void Trial_TuneWith(const TrialInput& input, int coderNumber, TrialEncodeFn encode);

}  // namespace yurn
