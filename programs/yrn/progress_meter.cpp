/*
 * Formats and prints the progress of one file at a time. Start sets the clock that Update measures
 * from, so it must come before the first Update; ProgressText builds the line from plain values
 * alone, and Finish blanks what is left of it.
 */
#include "yrn/progress_meter.h"

#include <cstdio>

#include "common/progress_line.h"

namespace {

constexpr auto kInterval = std::chrono::milliseconds(200);
constexpr size_t kWidth = 79;  // one line of an 80-column terminal, the cursor's column left free

std::string Amount(double bytes) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  // Divides until the figure is below 1024 or TiB is reached: 1536 becomes 1.5 and prints as "1.5
  // KiB", while plain bytes print without a decimal.
  while (bytes >= 1024 && unit < 4) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
  return text;
}

}  // namespace

std::string ProgressText(const std::string& name, uint64_t done, uint64_t total, double seconds) {
  std::string figures;
  if (total > 0) {
    const int percent = static_cast<int>(100.0 * static_cast<double>(done) / static_cast<double>(total));
    // done can pass total, for example when a file grows while it is read, so the figure is held
    // at 100.
    figures = std::to_string(percent > 100 ? 100 : percent) + "% of " + Amount(static_cast<double>(total));
  } else {
    figures = Amount(static_cast<double>(done));
  }
  // No speed at zero seconds, which would divide by zero.
  if (seconds > 0) figures += ", " + Amount(static_cast<double>(done) / seconds) + "/s";
  // The name gives way to the figures: its start is cut, its end (the file's own name) stays.
  std::string shown = name;
  // The 2 is for ": ". With figures of 26 characters, room is 79 - 26 - 2 = 51, so a name of 60
  // keeps its last 48 behind "...".
  const size_t room = kWidth > figures.size() + 2 ? kWidth - figures.size() - 2 : 0;
  if (shown.size() > room) shown = room > 3 ? "..." + shown.substr(shown.size() - (room - 3)) : "";
  return shown + ": " + figures;
}

void ProgressMeter::Start(const std::string& name, uint64_t total) {
  name_ = name;
  total_ = total;
  start_ = Clock::now();
  // Counting from the start keeps the line away for the first 200 ms, so a file finished sooner
  // shows none.
  shownAt_ = start_;
}

void ProgressMeter::Update(uint64_t done) {
  if (!shown_) return;
  const Clock::time_point now = Clock::now();
  if (now - shownAt_ < kInterval) return;
  shownAt_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  ProgressLine_Print(stderr, (ProgressText(name_, done, total_, seconds) + "\r").c_str());
}

void ProgressMeter::Finish() {
  if (shown_) ProgressLine_Clear(stderr);
}
