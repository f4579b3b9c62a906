// Scoring functions of coders 9..19 on the worked inputs, the unsigned order of scores, and
// the tunable-parameter table that coder 10 reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "loe/loe_coders.h"
#include "loe/tune_params.h"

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

class LoeScores : public ::testing::Test {
 protected:
  void SetUp() override { TuneParams_Reset(); }
  void TearDown() override { TuneParams_Reset(); }
};

TEST_F(LoeScores, WorkedTablesForEveryCoder) {
  for (const ScoreCase& c : kCases)
    for (int i = 0; i < 11; ++i)
      EXPECT_EQ(kScores[i](c.P, c.E), static_cast<uint32_t>(c.expected[i])) << c.what << ", coder " << 9 + i;
}

TEST_F(LoeScores, NegativeScoresRankAboveNonNegativeOnes) {
  // Coder 18: a missing context (-1728) outranks order 0 (608) as unsigned numbers.
  EXPECT_GT(LOE_Score18(32, 2048), LOE_Score18(64, 32));
  EXPECT_EQ(static_cast<int32_t>(LOE_Score18(100, 2000)), -1000);
  EXPECT_GT(LOE_Score18(100, 2000), LOE_Score18(4096, 0));
  // Two negative scores rank as their signed values do.
  EXPECT_GT(LOE_Score12(2048, 1024), LOE_Score12(64, 32));
  // A certain context scores exactly 0, below every other score.
  EXPECT_LT(LOE_Score12(4096, 0), LOE_Score12(64, 32));
}

TEST_F(LoeScores, OnlyCoder10ReadsTheTunableParameters) {
  uint32_t before[11];
  for (int i = 0; i < 11; ++i) before[i] = kScores[i](2048, 1024);
  gLoePWeight = 40;
  gLoeEWeight = 2;
  gLoeQWeight = 10;
  gLoeByteSize = 5;
  // 2 * 1024 * (10 - 12 - 5) + 40 * 2048 * (11 - 12) + 10 * 2048 * (10 - 12 - 5)
  EXPECT_EQ(static_cast<int32_t>(LOE_Score10(2048, 1024)), -14336 - 81920 - 143360);
  for (int i = 0; i < 11; ++i) {
    if (i == 1) continue;
    EXPECT_EQ(kScores[i](2048, 1024), before[i]) << "coder " << 9 + i;
  }
}

TEST(TuneParams, TableHoldsRangesDefaultsAndStepsAndResets) {
  struct Row {
    const char* name;
    int32_t* variable;
    int32_t low, high, current, minStep;
  };
  const Row expected[] = {
      {"loe P weight", &gLoePWeight, 20, 60, 30, 1},
      {"loe E weight", &gLoeEWeight, 0, 20, 1, 1},
      {"loe 1-P weight", &gLoeQWeight, 0, 30, 15, 1},
      {"loe byte size", &gLoeByteSize, 0, 30, 20, 1},
  };
  TuneParam* rows = TuneParams();
  rows[0].low = 33;
  rows[1].current = 7;
  gLoeByteSize = 3;
  TuneParams_Reset();
  int i = 0;
  for (; rows[i].name != nullptr; ++i) {
    ASSERT_LT(i, 4);
    EXPECT_STREQ(rows[i].name, expected[i].name);
    EXPECT_EQ(rows[i].variable, expected[i].variable);
    EXPECT_EQ(rows[i].low, expected[i].low);
    EXPECT_EQ(rows[i].high, expected[i].high);
    EXPECT_EQ(rows[i].current, expected[i].current);
    EXPECT_EQ(rows[i].minStep, expected[i].minStep);
    EXPECT_EQ(*rows[i].variable, expected[i].current);
  }
  EXPECT_EQ(i, 4);
}

}  // namespace
