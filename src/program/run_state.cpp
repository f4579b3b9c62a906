/*
 * Defines the run's shared state and its common exit, which discards an unfinished output before
 * printing anything.
 */
#include "program/run_state.h"

#include <cstdio>
#include <cstdlib>

#include "program/output_file.h"
#include "program/progress_line.h"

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
