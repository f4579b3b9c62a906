/*
 * Defines the shared run state and the exit, which discards the output first because std::exit
 * does not return.
 */
#include "yurn/run_state.h"

#include <cstdio>
#include <cstdlib>

#include "common/progress_line.h"
#include "yurn/run_output.h"

RunState gRun;

void CleanupExit(const char* message) {
  DiscardOutput();
  ProgressLine_Clear(stderr);
  if (message != nullptr) {
    std::fprintf(stderr, " Error : %s\n", message);
    std::exit(10);
  }
  std::fprintf(stderr, "Standard Exit.\n");
  std::exit(0);
}
