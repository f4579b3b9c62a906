/*
 * Formats two counts as one rewritable line and passes it to the shared progress line.
 */
#include "yurn/progress_figures.h"

#include "common/progress_line.h"

void ProgressFigures_Show(std::FILE* status, uint64_t done, uint64_t total) {
  char text[48];
  std::snprintf(text, sizeof text, "%ld/%ld\r", static_cast<long>(done), static_cast<long>(total));
  ProgressLine_Print(status, text);
}
