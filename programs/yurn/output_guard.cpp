/*
 * Compares the output with the run's other files before anything is created. Files are matched by
 * device and inode, so a link or another spelling of the path is still recognised. The identity
 * tests come before the test for an existing file, so -y cannot override them.
 */
#include "yurn/output_guard.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "common/file_error.h"
#include "yurn/run_output.h"
#include "yurn/run_state.h"

namespace {

bool SameFile(const struct stat& first, const struct stat& second) {
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool NamesFile(const char* name, const struct stat& output) {
  struct stat other;
  // A name that was not given, or that stat cannot reach, matches nothing.
  return name != nullptr && stat(name, &other) == 0 && SameFile(other, output);
}

[[noreturn]] void RefuseExit(const char* outputName, const char* why) {
  static std::string message;
  message = std::string("Output file ") + outputName + why;
  CleanupExit(message.c_str());
}

}  // namespace

void GuardOutputOrExit(const char* outputName, const Settings& settings, bool restoring) {
  if (IsStandardStream(outputName)) return;
  struct stat output;
  if (stat(outputName, &output) != 0) return;  // a new file: creating it reports any problem
  if (gRun.hasInputStatus && SameFile(gRun.inputStatus, output)) RefuseExit(outputName, " is the input file itself");
  if (NamesFile(settings.preconditionName, output)) RefuseExit(outputName, " is the precondition file itself");
  if (restoring && NamesFile(settings.decompareName, output)) RefuseExit(outputName, " is the DeCompare file itself");
  if (S_ISDIR(output.st_mode)) {
    ReportFileError(outputName, EISDIR);
    CleanupExit(kCreateError);
  }
  // Only regular files need -y; a device such as /dev/null or a pipe passes without it.
  if (S_ISREG(output.st_mode) && !settings.replaceOutput) RefuseExit(outputName, " exists (-y replaces it)");
}
