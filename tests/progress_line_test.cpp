// The progress line: on a terminal it is blanked before the next line, so what the terminal
// shows holds no tail of the figures; anywhere else the stream gets the figures as printed.
#include "yurn/progress_figures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/progress_line.h"

namespace {

// The lines a terminal shows for text: a carriage return goes back to the line's start, later
// characters overwrite earlier ones.
std::vector<std::string> Screen(const std::string& text) {
  std::vector<std::string> lines(1);
  size_t column = 0;
  for (char c : text) {
    if (c == '\n') {
      lines.emplace_back();
      column = 0;
    } else if (c == '\r') {
      column = 0;
    } else {
      std::string& line = lines.back();
      if (column < line.size()) {
        line[column] = c;
      } else {
        line.push_back(c);
      }
      ++column;
    }
  }
  return lines;
}

std::string Printed(bool terminal) {
  std::FILE* stream = std::tmpfile();
  ProgressLine_Init(terminal);
  // Longer than the status line that follows.
  ProgressFigures_Show(stream, 1024, 152089000);
  ProgressFigures_Show(stream, 152088000, 152089000);
  ProgressLine_Clear(stream);
  std::fputs("CRC32 checked Ok\n", stream);
  ProgressLine_Clear(stream);  // nothing is showing now
  std::fputs("Standard Exit.\n", stream);
  std::rewind(stream);
  std::string text;
  for (int c; (c = std::fgetc(stream)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(stream);
  return text;
}

TEST(ProgressLine, BlankedOnATerminal) {
  const std::vector<std::string> screen = Screen(Printed(true));
  ASSERT_EQ(screen.size(), 3u);
  EXPECT_EQ(screen[0].find_last_not_of(' '), std::string("CRC32 checked Ok").size() - 1) << screen[0];
  EXPECT_EQ(screen[1], "Standard Exit.");
}

TEST(ProgressLine, PrintedAsItIsElsewhere) {
  EXPECT_EQ(Printed(false), "1024/152089000\r152088000/152089000\rCRC32 checked Ok\nStandard Exit.\n");
}

}  // namespace
