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

// A context never seen scores as if its best symbol had a small share and escapes were even.
constexpr LOE_Inputs kLoeMissingContext = {32, 2048};

// What scoring reads of one context, taken in two steps: the counts, and from them and an
// estimate the inputs, so that a caller can pass over a context its counts already rule out.
struct LOE_ContextCounts {
  bool found;         // false: no such context yet
  bool loneSymbol;    // the context holds one symbol
  uint32_t largest;   // its best symbol's count (0 when halving left it none)
  uint32_t ownTotal;  // its total, escapes included
  uint32_t escCount;  // what the estimator is asked about it
  uint32_t total;
};

// The counts of a located context (or of a missing one).
inline LOE_ContextCounts LOE_CountsOf(const ContextPlace& place) {
  const ContextNode* context = place.context;
  if (context == nullptr) return {};
  const uint32_t total = context->total;
  if (place.list == nullptr) {
    const uint32_t count = ContextNode_OwnCount(context);
    // A lone symbol is judged as seen `count` times against one escape, whatever the
    // context's own escape count has grown to.
    if (count != 0) return {true, true, count, total, 1, count + 1};
    // A record emptied by halving has no best symbol.
    return {true, false, 0, total, context->escapeCount, total + context->escapeCount};
  }
  // The escape count is already part of the total, and the estimator is asked about total +
  // escape count.
  const uint32_t escapeCount = context->escapeCount;
  return {true, false, SymbolList_Largest(place.list[0]), total, escapeCount, total + escapeCount};
}

// The best symbol's count over the total, in units of 1/4096: 4096 for a lone symbol, 0 for a
// context that halving left without symbols.
inline uint32_t LOE_ShareOf(const LOE_ContextCounts& counts) {
  if (counts.loneSymbol) return kLoeOne;
  return counts.ownTotal == 0 ? 0 : counts.largest * kLoeOne / counts.ownTotal;
}

// Whether the share is at most a bound of 0..4096, without the division: floor(a / b) <= c
// exactly when a < (c + 1) * b.
inline bool LOE_ShareAtMost(const LOE_ContextCounts& counts, uint32_t bound) {
  if (counts.loneSymbol) return bound >= kLoeOne;
  return counts.largest * kLoeOne < (bound + 1) * counts.ownTotal || counts.ownTotal == 0;
}

// The chance of an escape in units of 1/4096, from the estimate of a situation.
inline int32_t LOE_EscapeProbOf(const EscapeEstimate& estimate) {
  if (estimate.total == 0) return 0;  // no context has a total of 0; keeps the division safe
  return static_cast<int32_t>(estimate.escape * kLoeOne / estimate.total);
}

// The inputs of a found context whose escape decisions live at the site; the estimate made for
// them goes to the memo. P is never above the share: the estimate only takes from it.
inline LOE_Inputs LOE_InputsOf(const EscapeEstimator* estimator, const SeeSite& site, const LOE_ContextCounts& counts,
                               SeeMemo* memo) {
  const uint32_t classBits = EscapeEstimator_ClassOf(counts.escCount, counts.total);
  const EscapeEstimate estimate = classBits != kSeeUnused ? EscapeEstimator_EstimateAt(estimator, site, classBits)
                                                          : EscapeEstimate{counts.escCount, counts.total};
  *memo = {classBits, estimate};
  const int32_t E = LOE_EscapeProbOf(estimate);
  constexpr int32_t kOne = static_cast<int32_t>(kLoeOne);
  if (counts.loneSymbol) return {(kOne * (kOne - E)) >> 12, E};
  return {static_cast<int32_t>((LOE_ShareOf(counts) * static_cast<uint32_t>(kOne - E)) >> 12), E};
}

// Both steps at once, for the context of two keys.
LOE_Inputs LOE_ScoreContext(const ContextTable* table, uint32_t firstKey, uint32_t secondKey);
int32_t LOE_EscapeProb(const ContextTable* table, uint32_t escapeCount, uint32_t total, uint32_t numSymbols,
                       uint32_t firstKey);

}  // namespace yurn
