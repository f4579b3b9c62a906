// The tunable weights of coder 10's scoring, with their search ranges for the tuning mode. A
// table is a plain value: every tuning run starts from the defaults and changes its own copy.
#pragma once

#include <cstdint>

#include "ppm/ppm_coder.h"

namespace yurn {

struct TuneParam {
  const char* name;
  int32_t ScoreWeights::*weight;  // the weight this row sets
  int32_t low;
  int32_t high;
  int32_t current;
  int32_t minStep;
};

constexpr int kNumTuneParams = 4;

struct TuneTable {
  TuneParam rows[kNumTuneParams];
};

// Rows "loe P weight", "loe E weight", "loe 1-P weight", "loe byte size" with their default
// ranges and values (the values of kDefaultScoreWeights).
TuneTable TuneTable_Defaults();
// The weights with every row's current value.
ScoreWeights TuneTable_Weights(const TuneTable& table);

}  // namespace yurn
