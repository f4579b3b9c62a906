// Refusals that come before an output exists, so that nothing is written: an output that is the
// input itself (however named, through links too) or the precondition file, even with -f; a
// directory; and an existing file unless -f replaces it. The compressed-data checks of a
// terminal: none is written to one, nor read from one, unless -f forces it.
#pragma once

#include <sys/stat.h>

#include <string>

// "" or why the output of that name is refused.
std::string RefusedOutput(const std::string& output, const struct stat& input, const struct stat* precondition,
                          bool force);

bool SameFile(const struct stat& first, const struct stat& second);
// Whether standard output is a regular file and the same file as input.
bool StandardOutputIs(const struct stat& input);
bool IsTerminal(int descriptor);
