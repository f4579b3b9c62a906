/*
 * Prints the failure line for a file, first clearing any progress line so the two do not share a
 * row.
 */
#include "common/file_error.h"

#include <cstdio>
#include <cstring>

#include "common/program_name.h"
#include "common/progress_line.h"

bool IsStandardStream(const char* name) { return std::strcmp(name, kStandardStreamName) == 0; }

void ReportFileError(const char* name, int error) {
  ProgressLine_Clear(stderr);
  std::fprintf(stderr, "%s: %s: %s\n", ProgramName(), name, std::strerror(error));
}
