// One input through one operation to its output: the input opened and checked, the output's name
// found and checked, the output written to a temporary file (or standard output) and committed
// with the input's attributes only once the library's work has succeeded; on any failure the
// temporary file is removed, so a failed restore leaves no output at all. With --rm the input is
// removed once its output is complete. Every outcome goes to the run's report.
#pragma once

#include <sys/stat.h>

#include <string>

#include "yrn/coding_setup.h"
#include "yrn/progress_meter.h"
#include "yrn/run_report.h"
#include "yrn/settings.h"

struct JobContext {
  const YrnSettings& settings;
  const CodingSetup& setup;
  const struct stat* precondition;  // the precondition file's identity, or null
  RunReport& report;
  ProgressMeter& meter;
};

// A named file (name as given or found in a folder) or standard input ("-").
void RunFileJob(const JobContext& context, const std::string& name);
