// The tunable parameters of coder 10's scoring, with their search ranges for the tuning mode.
// The variables get their rows' current values at the start of every run.
#pragma once

#include <cstdint>

struct TuneParam {
  const char* name;   // null ends the table
  int32_t* variable;  // read afresh by LOE_Score10 on every call
  int32_t low;
  int32_t high;
  int32_t current;
  int32_t minStep;
};

// The table, ended by a row whose name is null.
TuneParam* TuneParams();
// Restores every row to its default range and value and sets the variables from it.
void TuneParams_Reset();

// The variables themselves: "loe P weight", "loe E weight", "loe 1-P weight", "loe byte size".
extern int32_t gLoePWeight;
extern int32_t gLoeEWeight;
extern int32_t gLoeQWeight;
extern int32_t gLoeByteSize;
