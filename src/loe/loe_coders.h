// Coders 9..19: local order estimation. Each byte the match model is tried first; then every
// order of the chain 8, 5, 4, 3, 2, 1 (and order 0 with fixed inputs) gets a score from its
// current context, the best score (unsigned, ties to the higher order) picks the entry order,
// coding runs down the chain from there, and the orders above it are only updated.
#pragma once

#include <cstdint>

#include "loe/loe_score_inputs.h"
#include "loe/loe_scores.h"
#include "ppm/context_table.h"
#include "ppm/ppm_coder.h"

namespace yurn {

// P and E in units of 1/4096; the score is compared as an unsigned 32-bit number. Only coder
// 10's scoring reads the weights.
using LOE_ScoreFn = uint32_t (*)(int32_t P, int32_t E, const ScoreWeights& weights);

// The entry order 8, 5, 4, 3, 2, 1 or 0 for the current byte.
int LOE_ChooseOrder(const PPMcoder* coder, uint32_t cntx1, uint32_t cntx2, LOE_ScoreFn score);

void LOE_Encode(PPMcoder* coder, uint32_t symbol, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos,
                LOE_ScoreFn score);
uint32_t LOE_Decode(PPMcoder* coder, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos, LOE_ScoreFn score);

// Coder-table entries of coders 9..19, indexed by coder number - 9.
extern const CoderEncode LOE_EncodeEntries[11];
extern const CoderDecode LOE_DecodeEntries[11];

}  // namespace yurn
