#include "yurn/progress_line.h"

#include <unistd.h>

#include <csignal>

namespace {

bool gTerminal = false;
// Characters of the progress text on the terminal's line; read by the signal handler.
volatile std::sig_atomic_t gShownWidth = 0;

constexpr int kMaxWidth = 64;  // two 20-digit figures, a slash and the carriage return fit

}  // namespace

void ProgressLine_Init(bool terminal) {
  gTerminal = terminal;
  gShownWidth = 0;
}

void ProgressLine_Show(std::FILE* status, uint64_t done, uint64_t total) {
  const int width = std::fprintf(status, "%ld/%ld\r", static_cast<long>(done), static_cast<long>(total));
  std::fflush(status);
  if (gTerminal && width > 0) gShownWidth = width < kMaxWidth ? width : kMaxWidth;
}

void ProgressLine_Clear(std::FILE* status) {
  if (gShownWidth == 0) return;
  // The text ends in a carriage return: blanks from the line's start, then back to it.
  std::fprintf(status, "%*s\r", static_cast<int>(gShownWidth), "");
  std::fflush(status);
  gShownWidth = 0;
}

void ProgressLine_ClearFromSignal() {
  const int width = gShownWidth;
  if (width == 0) return;
  char blanks[kMaxWidth + 1];
  for (int i = 0; i < width; ++i) blanks[i] = ' ';
  blanks[width] = '\r';
  const ssize_t ignored = write(2, blanks, static_cast<size_t>(width) + 1);
  (void)ignored;
}
