// Coders 9..19: local order estimation. Each byte the match model is tried first; then every
// order of the chain 8, 5, 4, 3, 2, 1 (and order 0 with fixed inputs) gets a score from its
// current context, the best score (unsigned, ties to the higher order) picks the entry order,
// coding runs down the chain from there, and the orders above it are only updated.
#pragma once

#include <cstdint>

#include "ppm/context_table.h"
#include "ppm/ppm_coder.h"

// P and E in units of 1/4096; the score is compared as an unsigned 32-bit number. Only coder
// 10's scoring reads the weights.
using LOE_ScoreFn = uint32_t (*)(int32_t P, int32_t E, const ScoreWeights& weights);

struct LOE_Inputs {
  int32_t P;  // probability of the context's most probable symbol, escapes considered
  int32_t E;  // probability of an escape
};

LOE_Inputs LOE_ScoreContext(const ContextTable* table, uint32_t firstKey, uint32_t secondKey);
// The same, given the keys' ContextTable_Hash.
LOE_Inputs LOE_ScoreContext(const ContextTable* table, uint32_t firstKey, uint32_t secondKey, uint32_t hash);
int32_t LOE_EscapeProb(const ContextTable* table, uint32_t escapeCount, uint32_t total, uint32_t numSymbols,
                       uint32_t firstKey);
// The entry order 8, 5, 4, 3, 2, 1 or 0 for the current byte.
int LOE_ChooseOrder(const PPMcoder* coder, uint32_t cntx1, uint32_t cntx2, LOE_ScoreFn score);

void LOE_Encode(PPMcoder* coder, uint32_t symbol, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos,
                LOE_ScoreFn score);
uint32_t LOE_Decode(PPMcoder* coder, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos, LOE_ScoreFn score);

uint32_t LOE_Score9(int32_t P, int32_t E, const ScoreWeights& weights);
uint32_t LOE_Score10(int32_t P, int32_t E, const ScoreWeights& weights);
uint32_t LOE_Score11(int32_t P, int32_t E, const ScoreWeights& weights);
uint32_t LOE_Score12(int32_t P, int32_t E, const ScoreWeights& weights);
uint32_t LOE_Score13(int32_t P, int32_t E, const ScoreWeights& weights);
uint32_t LOE_Score14(int32_t P, int32_t E, const ScoreWeights& weights);
uint32_t LOE_Score15(int32_t P, int32_t E, const ScoreWeights& weights);
uint32_t LOE_Score16(int32_t P, int32_t E, const ScoreWeights& weights);
uint32_t LOE_Score17(int32_t P, int32_t E, const ScoreWeights& weights);
uint32_t LOE_Score18(int32_t P, int32_t E, const ScoreWeights& weights);
uint32_t LOE_Score19(int32_t P, int32_t E, const ScoreWeights& weights);

// Coder-table entries of coders 9..19, indexed by coder number - 9.
extern const CoderEncode LOE_EncodeEntries[11];
extern const CoderDecode LOE_DecodeEntries[11];
