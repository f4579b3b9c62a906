/*
 * Supplies the callbacks that tie a run to the console: messages and progress go to stderr, tables
 * to stdout, and a failure message is kept in gRun.
 */
#include "program/console_report.h"

#include <cstdio>

#include "program/run_state.h"

namespace {

void Status(void*, const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
}

void Progress(void*, uint64_t done, uint64_t total) {
  // The carriage return makes each count overwrite the last one.
  std::fprintf(stderr, "%ld/%ld\r", static_cast<long>(done), static_cast<long>(total));
  std::fflush(stderr);
}

void Table(void*, const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

void KeepFailure(void*, const char* message) { gRun.failure = message; }

void WaitForKey(void*) { std::getchar(); }

}  // namespace

yurn_options ConsoleOptions() {
  yurn_options options;
  // Comes first, so the defaults cannot overwrite the callbacks.
  yurn_options_init(&options);
  options.report = Status;
  options.progress = Progress;
  options.table = Table;
  options.failure = KeepFailure;
  options.pause = WaitForKey;
  return options;
}
