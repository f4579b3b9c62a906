/*
 * Wraps the inline scoring steps for a context given by its keys or by bare counts, taking the
 * estimator and the order from the table.
 */
#include "loe/loe_score_inputs.h"

namespace yurn {

int32_t LOE_EscapeProb(const ContextTable* table, uint32_t escapeCount, uint32_t total, uint32_t numSymbols,
                       uint32_t firstKey) {
  const EscapeSituation situation = {firstKey, escapeCount, total, numSymbols,
                                     static_cast<uint32_t>(table->order)};
  // An estimate of 1 escape in 4 gives 1 * 4096 / 4 = 1024.
  return LOE_EscapeProbOf(EscapeEstimator_Estimate(table->estimator, situation));
}

LOE_Inputs LOE_ScoreContext(const ContextTable* table, uint32_t firstKey, uint32_t secondKey) {
  ContextPlace place = ContextTable_PlaceOf(table->order, firstKey, secondKey);
  ContextTable_Locate(table, &place);
  if (place.context == nullptr) return kLoeMissingContext;
  // LOE_InputsOf has to store its estimate somewhere; here it is dropped.
  SeeMemo memo;
  return LOE_InputsOf(table->estimator, place.site, LOE_CountsOf(place), &memo);
}

}  // namespace yurn
