#include "yurn/run_state.h"

#include <cstdio>
#include <cstdlib>

#include "yurn/output_file.h"
#include "yurn/progress_line.h"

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
