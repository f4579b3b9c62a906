// Order-0 model: adaptive counts over the whole alphabet with an escape (laid out first),
// below which a flat order -1 codes symbols never seen, among those not excluded.
#pragma once

#include <cstdint>

#include "coding/fast_arith.h"
#include "ppm/exclusion_set.h"

namespace yurn {

struct Order0Model {
  FastArith* coder;       // not owned
  int32_t numSymbols;     // alphabet size (256)
  int32_t countLimit;     // halve when countSum exceeds this (8000)
  int32_t* counts;        // 0 = symbol not in the model
  int32_t countSum;
  int32_t escapeCount;    // never below 1
  int32_t errorCode;      // 3 after a damaged stream asked for a symbol that cannot exist
};

Order0Model* Order0Model_Create(FastArith* coder, int32_t numSymbols);
void Order0Model_Free(Order0Model* model);
void Order0Model_Encode(Order0Model* model, uint32_t symbol, ExclusionSet* exclusion);
uint32_t Order0Model_Decode(Order0Model* model, ExclusionSet* exclusion);

}  // namespace yurn
