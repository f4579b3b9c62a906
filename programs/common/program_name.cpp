/*
 * Keeps the pointer, not a copy: the string must outlive its use.
 */
#include "common/program_name.h"

namespace {

const char* gProgramName = "yurn";

}  // namespace

void SetProgramName(const char* name) { gProgramName = name; }

const char* ProgramName() { return gProgramName; }
