/*
 * Recognises the name that stands for a standard stream and prints a file's error with the
 * system's reason.
 */
#include "yurn/file_error.h"

#include <cstdio>
#include <cstring>

#include "yurn/progress_line.h"

bool IsStandardStream(const char* name) { return std::strcmp(name, kStandardStreamName) == 0; }

// The errno value comes as an argument, so the calls made before strerror cannot change it.
void ReportFileError(const char* name, int error) {
  ProgressLine_Clear(stderr);
  std::fprintf(stderr, "yurn: %s: %s\n", name, std::strerror(error));
}
