/*
 * Compares files by device and inode, so links and different spellings of a path count as the same
 * file.
 */
#include "yrn/output_checks.h"

#include <unistd.h>

bool SameFile(const struct stat& first, const struct stat& second) {
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool StandardOutputIs(const struct stat& input) {
  struct stat status;
  // Terminals and pipes don't count, even when both ends are the same one.
  return fstat(STDOUT_FILENO, &status) == 0 && S_ISREG(status.st_mode) && S_ISREG(input.st_mode) &&
         SameFile(status, input);
}

bool IsTerminal(int descriptor) { return isatty(descriptor) == 1; }

std::string RefusedOutput(const std::string& output, const struct stat& input, const struct stat* precondition,
                          bool force) {
  struct stat status;
  if (stat(output.c_str(), &status) != 0) return "";  // a new file: creating it reports any problem
  // The identity tests come before the force test, so -f can't override them. Existing devices and
  // pipes pass.
  if (SameFile(status, input)) return "is the input file itself; not overwritten";
  if (precondition != nullptr && SameFile(status, *precondition)) return "is the precondition file; not overwritten";
  if (S_ISDIR(status.st_mode)) return "is a directory; not overwritten";
  if (S_ISREG(status.st_mode) && !force) return "already exists; not overwritten (-f replaces it)";
  return "";
}
