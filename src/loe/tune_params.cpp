/*
 * Builds the default tuning table and turns a table back into ScoreWeights, writing through the
 * member pointer in each row.
 */
#include "loe/tune_params.h"

namespace yurn {

TuneTable TuneTable_Defaults() {
  // Name, weight, search range low..high, default value, smallest grid step.
  return {{
      {"loe P weight", &ScoreWeights::pWeight, 20, 60, kDefaultScoreWeights.pWeight, 1},
      {"loe E weight", &ScoreWeights::eWeight, 0, 20, kDefaultScoreWeights.eWeight, 1},
      {"loe 1-P weight", &ScoreWeights::qWeight, 0, 30, kDefaultScoreWeights.qWeight, 1},
      {"loe byte size", &ScoreWeights::byteSize, 0, 30, kDefaultScoreWeights.byteSize, 1},
  }};
}

ScoreWeights TuneTable_Weights(const TuneTable& table) {
  ScoreWeights weights = kDefaultScoreWeights;
  // A field that no row points at keeps its default; were two rows to share a field, the later
  // would win.
  for (const TuneParam& row : table.rows) weights.*row.weight = row.current;
  return weights;
}

}  // namespace yurn
