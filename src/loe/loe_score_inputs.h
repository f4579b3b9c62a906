// What the scoring functions see of one context: P, the chance that its most probable symbol
// comes next, and E, the chance of an escape, both in units of 1/4096. Only looks: nothing is
// created, moved or counted, and the escape estimator learns nothing from being asked. The
// counts of a context are read inline, as the choice of the entry order reads six a byte.
#pragma once

#include <cstdint>

#include "ppm/context_table.h"
#include "ppm/escape_estimator.h"

namespace yurn {

constexpr uint32_t kLoeOne = 4096;  // probability 1 in the units of P and E

struct LOE_Inputs {
  int32_t P;  // probability of the context's most probable symbol, escapes considered
  int32_t E;  // probability of an escape
};

// What scoring reads of one context, taken in two steps: the counts, and from them and an
// estimate the inputs, so that a caller can pass over a context its counts already rule out.
struct LOE_ContextCounts {
  bool found;                  // false: no such context yet
  bool loneSymbol;             // the context holds one symbol
  uint32_t share;              // its best symbol's count / total, in units of 1/4096 (4096 alone)
  EscapeSituation situation;   // what the estimator is asked about it
};

// The counts of the context of the two keys, given their ContextTable_Hash.
inline LOE_ContextCounts LOE_CountsOf(const ContextTable* table, uint32_t firstKey, uint32_t secondKey,
                                      uint32_t hash) {
  const ContextNode* context = ContextTable_Find(table, firstKey, secondKey, hash);
  if (context == nullptr) return {};

  const uint32_t numSymbols = context->numSymbols;
  const uint32_t largest = context->maxCount;
  const uint32_t order = static_cast<uint32_t>(table->order);
  if (numSymbols == 1) {
    // A lone symbol is judged as seen `largest` times against one escape, whatever the
    // context's own escape count has grown to.
    return {true, true, kLoeOne, {firstKey, 1, largest + 1, 1, order}};
  }
  // The escape count is already part of the total, and the estimator is asked about total +
  // escape count. A list emptied by halving has no best symbol: its share is 0.
  const uint32_t escapeCount = context->escapeCount;
  const uint32_t total = context->total;
  const uint32_t share = total == 0 ? 0 : largest * kLoeOne / total;
  return {true, false, share, {firstKey, escapeCount, total + escapeCount, numSymbols, order}};
}

// P is never above the share: the estimate only takes from it.
LOE_Inputs LOE_InputsOf(const ContextTable* table, const LOE_ContextCounts& counts);
// Both steps at once.
LOE_Inputs LOE_ScoreContext(const ContextTable* table, uint32_t firstKey, uint32_t secondKey);
int32_t LOE_EscapeProb(const ContextTable* table, uint32_t escapeCount, uint32_t total, uint32_t numSymbols,
                       uint32_t firstKey);

}  // namespace yurn
