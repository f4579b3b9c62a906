#include "loe/loe_score_inputs.h"

namespace yurn {

namespace {

constexpr int32_t kOne = static_cast<int32_t>(kLoeOne);
// A context never seen scores as if its best symbol had a small share and escapes were even.
constexpr LOE_Inputs kMissingContext = {32, 2048};

// The chance of an escape in units of 1/4096, from the estimate of a situation.
int32_t EscapeProbOf(const EscapeEstimate& estimate) {
  if (estimate.total == 0) return 0;  // no context has a total of 0; keeps the division safe
  return static_cast<int32_t>(estimate.escape * static_cast<uint32_t>(kOne) / estimate.total);
}

}  // namespace

int32_t LOE_EscapeProb(const ContextTable* table, uint32_t escapeCount, uint32_t total, uint32_t numSymbols,
                       uint32_t firstKey) {
  const EscapeSituation situation = {firstKey, escapeCount, total, numSymbols,
                                     static_cast<uint32_t>(table->order)};
  return EscapeProbOf(EscapeEstimator_Estimate(table->estimator, situation));
}

LOE_Inputs LOE_InputsOf(const ContextTable* table, const LOE_ContextCounts& counts) {
  if (!counts.found) return kMissingContext;
  const int32_t E = EscapeProbOf(EscapeEstimator_Estimate(table->estimator, counts.situation));
  if (counts.loneSymbol) return {(kOne * (kOne - E)) >> 12, E};
  const int32_t P = static_cast<int32_t>((counts.share * static_cast<uint32_t>(kOne - E)) >> 12);
  return {P, E};
}

LOE_Inputs LOE_ScoreContext(const ContextTable* table, uint32_t firstKey, uint32_t secondKey) {
  return LOE_InputsOf(table, LOE_CountsOf(table, firstKey, secondKey, ContextTable_Hash(firstKey, secondKey)));
}

}  // namespace yurn
