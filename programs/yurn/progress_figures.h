// The progress figures of the yurn program, "done/total\r", on the status stream's progress
// line (common/progress_line.h): printed on a terminal and anywhere else alike.
#pragma once

#include <cstdint>
#include <cstdio>

void ProgressFigures_Show(std::FILE* status, uint64_t done, uint64_t total);
