// What yrn says about the files of a run, and the exit status that adds up from it: every file
// that fails gets one line "yrn: <file>: <reason>" on the standard error (not with -qq) and makes
// the status 1; a file skipped gets such a line too (not with -q) and makes it 2 unless an error
// did; the summary lines of -v go to the standard error as well. The progress line is blanked
// before any of them.
#pragma once

#include <string>

constexpr int kExitSuccess = 0;
constexpr int kExitError = 1;
constexpr int kExitWarning = 2;

class RunReport {
 public:
  explicit RunReport(int verbosity) : verbosity_(verbosity) {}

  void Error(const std::string& file, const std::string& reason);
  // A line without a file name ("yrn: <reason>"), an error too.
  void RunError(const std::string& reason);
  void Warning(const std::string& file, const std::string& reason);
  // A summary line of -v.
  void Verbose(const std::string& line);
  bool Verbose() const { return verbosity_ >= 2; }
  int ExitStatus() const { return status_; }

 private:
  int verbosity_;
  int status_ = kExitSuccess;
};
