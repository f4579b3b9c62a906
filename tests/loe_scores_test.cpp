// Scoring functions of coders 9..19 on the worked inputs, the unsigned order of scores, and
// the tunable-parameter table that coder 10 reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "loe/loe_coders.h"
#include "loe/tune_params.h"

using namespace yurn;

namespace {

constexpr LOE_ScoreFn kScores[11] = {LOE_Score9,  LOE_Score10, LOE_Score11, LOE_Score12,
                                     LOE_Score13, LOE_Score14, LOE_Score15, LOE_Score16,
                                     LOE_Score17, LOE_Score18, LOE_Score19};

struct ScoreCase {
  const char* what;
  int32_t P;
  int32_t E;
  int32_t expected[11];  // coders 9..19, as signed values
};

// With the default weights Wp = 30, We = 1, Wq = 15, Sb = 20.
const ScoreCase kCases[] = {
    {"order 0 (64, 32)", 64, 32,
     {64, -1645344, -97, -60864, -32896, -32864, -32864, -85056, -117312, 608, -32736}},
    {"missing context (32, 2048)", 32, 2048,
     {32, -1329888, -106, -36800, -49120, -34784, -34784, -65248, -97760, -1728, -50944}},
    {"(2048, 1024)", 2048, 1024,
     {2048, -759808, -17, -22528, -26624, -20480, -20480, -24576, -40960, 19456, -26624}},
    {"certain single symbol (4096, 0)", 4096, 0, {4096, 0, -12, 0, 0, 0, 0, 0, 0, 40960, 0}},
};

TEST(LoeScores, WorkedTablesForEveryCoder) {
  for (const ScoreCase& c : kCases)
    for (int i = 0; i < 11; ++i)
      EXPECT_EQ(kScores[i](c.P, c.E, kDefaultScoreWeights), static_cast<uint32_t>(c.expected[i])) << c.what << ", coder " << 9 + i;
}

TEST(LoeScores, NegativeScoresRankAboveNonNegativeOnes) {
  // Coder 18: a missing context (-1728) outranks order 0 (608) as unsigned numbers.
  EXPECT_GT(LOE_Score18(32, 2048, kDefaultScoreWeights), LOE_Score18(64, 32, kDefaultScoreWeights));
  EXPECT_EQ(static_cast<int32_t>(LOE_Score18(100, 2000, kDefaultScoreWeights)), -1000);
  EXPECT_GT(LOE_Score18(100, 2000, kDefaultScoreWeights), LOE_Score18(4096, 0, kDefaultScoreWeights));
  // Two negative scores rank as their signed values do.
  EXPECT_GT(LOE_Score12(2048, 1024, kDefaultScoreWeights), LOE_Score12(64, 32, kDefaultScoreWeights));
  // A certain context scores exactly 0, below every other score.
  EXPECT_LT(LOE_Score12(4096, 0, kDefaultScoreWeights), LOE_Score12(64, 32, kDefaultScoreWeights));
}

TEST(LoeScores, OnlyCoder10ReadsTheTunableParameters) {
  const ScoreWeights tuned = {40, 2, 10, 5};
  // 2 * 1024 * (10 - 12 - 5) + 40 * 2048 * (11 - 12) + 10 * 2048 * (10 - 12 - 5)
  EXPECT_EQ(static_cast<int32_t>(LOE_Score10(2048, 1024, tuned)), -14336 - 81920 - 143360);
  for (int i = 0; i < 11; ++i) {
    if (i == 1) continue;
    EXPECT_EQ(kScores[i](2048, 1024, tuned), kScores[i](2048, 1024, kDefaultScoreWeights)) << "coder " << 9 + i;
  }
}

TEST(TuneParams, TableHoldsRangesDefaultsAndStepsAndSetsItsWeights) {
  struct Row {
    const char* name;
    int32_t ScoreWeights::*weight;
    int32_t low, high, current, minStep;
  };
  const Row expected[kNumTuneParams] = {
      {"loe P weight", &ScoreWeights::pWeight, 20, 60, 30, 1},
      {"loe E weight", &ScoreWeights::eWeight, 0, 20, 1, 1},
      {"loe 1-P weight", &ScoreWeights::qWeight, 0, 30, 15, 1},
      {"loe byte size", &ScoreWeights::byteSize, 0, 30, 20, 1},
  };
  TuneTable table = TuneTable_Defaults();
  for (int i = 0; i < kNumTuneParams; ++i) {
    const TuneParam& row = table.rows[i];
    EXPECT_STREQ(row.name, expected[i].name);
    EXPECT_EQ(row.weight, expected[i].weight);
    EXPECT_EQ(row.low, expected[i].low);
    EXPECT_EQ(row.high, expected[i].high);
    EXPECT_EQ(row.current, expected[i].current);
    EXPECT_EQ(row.minStep, expected[i].minStep);
    EXPECT_EQ(kDefaultScoreWeights.*row.weight, expected[i].current);
  }
  // A table's current values are its weights; a copy changes nothing of the defaults.
  table.rows[1].current = 7;
  table.rows[3].current = 3;
  const ScoreWeights weights = TuneTable_Weights(table);
  EXPECT_EQ(weights.pWeight, 30);
  EXPECT_EQ(weights.eWeight, 7);
  EXPECT_EQ(weights.qWeight, 15);
  EXPECT_EQ(weights.byteSize, 3);
  EXPECT_EQ(TuneTable_Defaults().rows[1].current, 1);
}

}  // namespace
