// A coding environment that reports the way the program does: status text and progress
// ("done/total\r") on standard error, table text on standard output, one key read at a pause.
// Tests that capture the console streams see what a run of the program would print.
#pragma once

#include <cstdio>

#include "ppm/ppm_coder.h"

namespace yurn {

namespace console_env {

inline void Status(void*, const char* text) { std::fputs(text, stderr); }
inline int Progress(void*, uint64_t done, uint64_t total) {
  std::fprintf(stderr, "%ld/%ld\r", static_cast<long>(done), static_cast<long>(total));
  return 0;
}
inline void Table(void*, const char* text) { std::fputs(text, stdout); }
inline void Pause(void*) { std::getchar(); }

inline const ReportSink kSink = {Status, Progress, Table, Pause, nullptr};

}  // namespace console_env

inline const CoderEnv kConsoleEnv = {&console_env::kSink, kDefaultScoreWeights};

}  // namespace yurn
