/*
 * Prints the messages of a run and folds each outcome into one exit status. Verbosity decides only
 * what is printed: the status changes even when the line is held back.
 */
#include "yrn/run_report.h"

#include <cstdio>

#include "common/program_name.h"
#include "common/progress_line.h"

namespace {

void PrintLine(const std::string& line) {
  // Blanked first, or the message would be written over the progress line and leave its tail
  // showing.
  ProgressLine_Clear(stderr);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace

void RunReport::Error(const std::string& file, const std::string& reason) {
  if (verbosity_ >= 0) PrintLine(std::string(ProgramName()) + ": " + file + ": " + reason);
  status_ = kExitError;
}

void RunReport::RunError(const std::string& reason) {
  if (verbosity_ >= 0) PrintLine(std::string(ProgramName()) + ": " + reason);
  status_ = kExitError;
}

void RunReport::Warning(const std::string& file, const std::string& reason) {
  if (verbosity_ > 0) PrintLine(std::string(ProgramName()) + ": " + file + ": " + reason);
  // Only a success turns into a warning: an error followed by a warning stays 1, and a warning
  // followed by an error becomes 1.
  if (status_ == kExitSuccess) status_ = kExitWarning;
}

void RunReport::Verbose(const std::string& line) {
  if (Verbose()) PrintLine(line);
}
