// The progress line of the file being worked on: its name, how far it is (a percentage of a
// known total, else the bytes so far) and the speed. Only on a terminal, and not with -q: never
// in a pipe or a log. Rewritten at most five times a second, and blanked when the file is done
// or any other line is printed (common/progress_line.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

class ProgressMeter {
 public:
  explicit ProgressMeter(bool shown) : shown_(shown) {}

  // A new file; total 0 when its length is not known.
  void Start(const std::string& name, uint64_t total);
  void Update(uint64_t done);
  void Finish();

 private:
  using Clock = std::chrono::steady_clock;

  bool shown_;
  std::string name_;
  uint64_t total_ = 0;
  Clock::time_point start_;
  Clock::time_point shownAt_;
};

// The line for done of total bytes (0: not known) after seconds: "name: 42% of 1.5 MiB, 12.3 MiB/s".
std::string ProgressText(const std::string& name, uint64_t done, uint64_t total, double seconds);
