#include "common/progress_line.h"

#include <unistd.h>

#include <csignal>
#include <cstring>

namespace {

bool gTerminal = false;
// Characters of the progress text on the terminal's line; read by the signal handler.
volatile std::sig_atomic_t gShownWidth = 0;

constexpr int kMaxWidth = 255;  // wider than any line the programs print

}  // namespace

void ProgressLine_Init(bool terminal) {
  gTerminal = terminal;
  gShownWidth = 0;
}

bool ProgressLine_OnTerminal() { return gTerminal; }

void ProgressLine_Print(std::FILE* status, const char* text) {
  std::fputs(text, status);
  std::fflush(status);
  const int width = static_cast<int>(std::strlen(text));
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
