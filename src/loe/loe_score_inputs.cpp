// What the scoring functions see of one context: P, the chance that its most probable symbol
// comes next, and E, the chance of an escape, both in units of 1/4096. Only looks: nothing is
// created, moved or counted, and the escape estimator learns nothing from being asked.
#include <cstdint>

#include "loe/loe_coders.h"

namespace {

constexpr int32_t kOne = 4096;
// A context never seen scores as if its best symbol had a small share and escapes were even.
constexpr LOE_Inputs kMissingContext = {32, 2048};

}  // namespace

int32_t LOE_EscapeProb(const ContextTable* table, uint32_t escapeCount, uint32_t total, uint32_t numSymbols,
                       uint32_t firstKey) {
  const EscapeSituation situation = {firstKey, escapeCount, total, numSymbols,
                                     static_cast<uint32_t>(table->order)};
  const EscapeEstimate estimate = EscapeEstimator_Estimate(table->estimator, situation);
  if (estimate.total == 0) return 0;  // no context has a total of 0; keeps the division safe
  return static_cast<int32_t>(estimate.escape * static_cast<uint32_t>(kOne) / estimate.total);
}

LOE_Inputs LOE_ScoreContext(const ContextTable* table, uint32_t firstKey, uint32_t secondKey) {
  return LOE_ScoreContext(table, firstKey, secondKey, ContextTable_Hash(firstKey, secondKey));
}

LOE_Inputs LOE_ScoreContext(const ContextTable* table, uint32_t firstKey, uint32_t secondKey, uint32_t hash) {
  const ContextNode* context = ContextTable_Find(table, firstKey, secondKey, hash);
  if (context == nullptr) return kMissingContext;

  const uint32_t numSymbols = context->numSymbols;
  const uint32_t largest = context->maxCount;

  if (numSymbols == 1) {
    // A lone symbol is judged as seen `largest` times against one escape, whatever the
    // context's own escape count has grown to.
    const int32_t E = LOE_EscapeProb(table, 1, largest + 1, 1, firstKey);
    return {(kOne * (kOne - E)) >> 12, E};
  }

  // The escape count is already part of the total, and the estimator is asked about total +
  // escape count. A list emptied by halving has no best symbol: its share is 0.
  const uint32_t escapeCount = context->escapeCount;
  const uint32_t total = context->total;
  const int32_t E = LOE_EscapeProb(table, escapeCount, total + escapeCount, numSymbols, firstKey);
  const uint32_t share = total == 0 ? 0 : largest * static_cast<uint32_t>(kOne) / total;
  const int32_t P = static_cast<int32_t>((share * static_cast<uint32_t>(kOne - E)) >> 12);
  return {P, E};
}
