/*
 * Connects the library's callbacks to the console. The two functions at the end fill the option
 * and hook structures with the static functions above them, which ignore their context pointer and
 * reach shared state through gRun or the result stream.
 */
#include "yurn/console_report.h"

#include <cstdio>

#include "common/progress_line.h"
#include "yurn/progress_figures.h"
#include "yurn/run_output.h"
#include "yurn/run_state.h"

namespace {

void Status(void*, const char* text) {
  ProgressLine_Clear(stderr);
  std::fputs(text, stderr);
  std::fflush(stderr);
}

void CodingProgress(void*, uint64_t done, uint64_t total) { ProgressFigures_Show(stderr, done, total); }

void Table(void*, const char* text) {
  // The progress line is cleared on standard error even when the table goes elsewhere, as both may
  // show on the same terminal.
  ProgressLine_Clear(stderr);
  std::FILE* result = ResultStream();
  std::fputs(text, result);
  std::fflush(result);
}

void KeepFailure(void*, const char* message) { gRun.failure = message; }

void WaitForKey(void*) { std::getchar(); }

}  // namespace

yurn_options ConsoleOptions() {
  yurn_options options;
  // Must run before the callbacks are set, because it fills in the defaults.
  yurn_options_init(&options);
  options.report = Status;
  options.failure = KeepFailure;
  return options;
}

yurn_trial_hooks ConsoleHooks() {
  yurn_trial_hooks hooks = {};
  hooks.table = Table;
  hooks.pause = WaitForKey;
  hooks.coding_progress = CodingProgress;
  return hooks;
}
