/*
 * Tests a symbol set that is emptied by moving to a new stamp instead of wiping its marks. A
 * symbol counts as excluded while its mark equals the current stamp. Stamps run from 1 to 255, so
 * the marks need a real wipe only when the stamp wraps.
 */
#include <gtest/gtest.h>

#include "ppm/exclusion_set.h"

using namespace yurn;

namespace {

struct ExclusionSetTest : ::testing::Test {
  ExclusionSet* set = ExclusionSet_Create(256);
  ~ExclusionSetTest() override { ExclusionSet_Free(set); }
  int CountExcluded() const {
    int n = 0;
    for (uint32_t s = 0; s < 256; ++s) n += ExclusionSet_Contains(set, s);
    return n;
  }
};

TEST_F(ExclusionSetTest, NewSetExcludesNothing) {
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->stamp, 1);
  EXPECT_EQ(CountExcluded(), 0);
}

TEST_F(ExclusionSetTest, AddedSymbolIsExcludedUntilTheNextClear) {
  ExclusionSet_Add(set, 65);
  ExclusionSet_Add(set, 65);
  ExclusionSet_Add(set, 255);
  EXPECT_EQ(ExclusionSet_Contains(set, 65), 1);
  EXPECT_EQ(ExclusionSet_Contains(set, 255), 1);
  EXPECT_EQ(CountExcluded(), 2);
  ExclusionSet_Clear(set);
  EXPECT_EQ(CountExcluded(), 0);
}

TEST_F(ExclusionSetTest, KnowsWhetherAnythingWasAddedSinceTheLastClear) {
  EXPECT_TRUE(ExclusionSet_IsEmpty(set));
  ExclusionSet_Add(set, 3);
  EXPECT_FALSE(ExclusionSet_IsEmpty(set));
  ExclusionSet_Clear(set);
  EXPECT_TRUE(ExclusionSet_IsEmpty(set));
  for (int i = 0; i < 255; ++i) ExclusionSet_Clear(set);  // through the wrap
  EXPECT_TRUE(ExclusionSet_IsEmpty(set));
}

TEST_F(ExclusionSetTest, TheTwoHundredFiftyFifthClearWrapsTheStamp) {
  for (int i = 0; i < 254; ++i) ExclusionSet_Clear(set);
  EXPECT_EQ(set->stamp, 255);
  ExclusionSet_Add(set, 7);
  ExclusionSet_Clear(set);  // the 255th: every entry zeroed
  // The stamp restarts at 1, not 0, because 0 is what a wiped mark holds and must match nothing.
  EXPECT_EQ(set->stamp, 1);
  EXPECT_EQ(ExclusionSet_Contains(set, 7), 0);
  EXPECT_EQ(CountExcluded(), 0);
}

TEST_F(ExclusionSetTest, MarkFromAnEarlierCycleDoesNotCountWhenItsStampComesBack) {
  ExclusionSet_Clear(set);  // stamp 2
  ExclusionSet_Add(set, 42);
  // From 2, 253 clears reach 255, the 254th wraps to 1 and the 255th returns to 2. Without the
  // wipe at the wrap, the old mark of 42 would match again.
  for (int i = 0; i < 255; ++i) ExclusionSet_Clear(set);  // once round: stamp 2 again
  EXPECT_EQ(set->stamp, 2);
  EXPECT_EQ(ExclusionSet_Contains(set, 42), 0);
}

TEST_F(ExclusionSetTest, ClearingTwoHundredFiftyFiveTimesLeavesAnEmptySetWithStampOne) {
  for (int i = 0; i < 255; ++i) ExclusionSet_Clear(set);
  EXPECT_EQ(set->stamp, 1);
  EXPECT_EQ(CountExcluded(), 0);
}

}  // namespace
