/*
 * Follows a PPMcoder from creation through set-up, preconditioning and error checks to Finish,
 * without coding a symbol. CoderObject holds the coder together with the encoder and buffer it is
 * created over, and gives it up through Release when Finish takes it. The error tests plant codes
 * in single components and look at what is returned and reported; the preconditioning tests look
 * contexts up in the order tables to see which ones the walk reached.
 */
#include <gtest/gtest.h>

#include <string>

#include "helpers/captured_report.h"
#include "ppm/ppm_coder.h"
#include "ppm_test_support.h"

using namespace yurn;

namespace {

struct CoderObject {
  // The encoder and the buffer stand ahead of ppm because its initialiser uses both, and members
  // are built in this order.
  ArithEncoder encoder;
  PaddedBuffer data{16};
  // The history start lies kHistoryPad before the first data byte, so the buffer needs that much
  // room in front.
  PPMcoder* ppm = PPMcoder_Create(encoder.arith(), 256, 0, data.data() - kHistoryPad);
  ~CoderObject() { PPMcoder_Free(ppm); }
  // Hands the object over (to Finish, or to a failing set-up entry).
  PPMcoder* Release() {
    PPMcoder* p = ppm;
    // The member is cleared so that the destructor does not free a coder that now belongs to the
    // caller.
    ppm = nullptr;
    return p;
  }
};

TEST(PPMcoder, CreationBuildsTheSharedComponentsOnly) {
  CoderObject o;
  ASSERT_NE(o.ppm, nullptr);
  EXPECT_EQ(o.ppm->alphabetSize, 256);
  EXPECT_NE(o.ppm->order0, nullptr);
  EXPECT_NE(o.ppm->exclusion, nullptr);
  EXPECT_NE(o.ppm->escape, nullptr);
  EXPECT_NE(o.ppm->pools, nullptr);
  EXPECT_EQ(o.ppm->match, nullptr);
  for (int n = 0; n <= kMaxOrder; ++n) EXPECT_EQ(o.ppm->tables[n], nullptr);
  EXPECT_EQ(o.ppm->historyStart, o.data.data() - kHistoryPad);
}

TEST(PPMcoder, EachSetUpBuildsItsTablesAndMatchModel) {
  struct Case {
    CoderInit init;
    const char* orders;  // which of the slots 1..8 are filled
    bool match;
  };
  // The first character stands for order 1: 11111001 means tables for orders 1 to 5 and 8, with 6
  // and 7 left out. The highest order falls from 8 to 0 as the coder number rises.
  const Case cases[] = {
      {PPMcoder_InitCoder0, "11111001", true},  {PPMcoder_InitCoder1, "11111010", true},
      {PPMcoder_InitCoder2, "11111100", true},  {PPMcoder_InitCoder3, "11111000", true},
      {PPMcoder_InitCoder4, "11110000", true},  {PPMcoder_InitCoder5, "11100000", false},
      {PPMcoder_InitCoder6, "11000000", false}, {PPMcoder_InitCoder7, "10000000", false},
      {PPMcoder_InitCoder8, "00000000", false},
  };
  for (int k = 0; k < 9; ++k) {
    SCOPED_TRACE("coder " + std::to_string(k));
    CoderObject o;
    ASSERT_EQ(cases[k].init(o.ppm), 1);
    EXPECT_EQ(CoderTable[k].init, cases[k].init);
    EXPECT_EQ(CoderTable[k].order, 8 - k);
    for (int n = 1; n <= 8; ++n) {
      EXPECT_EQ(o.ppm->tables[n] != nullptr, cases[k].orders[n - 1] == '1') << "order " << n;
      if (o.ppm->tables[n] != nullptr) {
        EXPECT_EQ(o.ppm->tables[n]->order, n);
        EXPECT_EQ(o.ppm->tables[n]->estimator, o.ppm->escape);
        EXPECT_EQ(o.ppm->tables[n]->pools, o.ppm->pools);
      }
    }
    EXPECT_EQ(o.ppm->match != nullptr, cases[k].match);
  }
}

TEST(PPMcoder, TheLoeRowsUseCoderZerosSetUp) {
  for (int k = 9; k < kNumCoders; ++k) {
    EXPECT_EQ(CoderTable[k].order, kLoeOrder);
    EXPECT_EQ(CoderTable[k].init, PPMcoder_InitCoder0);
    EXPECT_NE(CoderTable[k].encode, nullptr);
    EXPECT_NE(CoderTable[k].decode, nullptr);
  }
}

TEST(PPMcoder, InitOrderTwiceKeepsTheFirstTable) {
  CoderObject o;
  ASSERT_EQ(PPMcoder_InitOrder(o.ppm, 3), 1);
  ContextTable* first = o.ppm->tables[3];
  // A second request succeeds and leaves the slot alone; a new table here would lose the contexts
  // already learned.
  ASSERT_EQ(PPMcoder_InitOrder(o.ppm, 3), 1);
  EXPECT_EQ(o.ppm->tables[3], first);
  ASSERT_EQ(PPMcoder_InitMatch(o.ppm), 1);
  MatchModel* match = o.ppm->match;
  ASSERT_EQ(PPMcoder_InitMatch(o.ppm), 1);
  EXPECT_EQ(o.ppm->match, match);
}

TEST(PPMcoder, CoderEightChecksCleanWithoutOutput) {
  CoderObject o;
  ASSERT_EQ(PPMcoder_InitCoder8(o.ppm), 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(PPMcoder_Finish(o.Release()), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(PPMcoder, CheckReportsEveryTableWithAnErrorLowerOrderFirst) {
  CoderObject o;
  ASSERT_EQ(PPMcoder_InitCoder0(o.ppm), 1);
  // Order 5 is marked first, so the report below shows that the check goes by order and not by
  // time of failure.
  o.ppm->tables[5]->errorCode = 4;
  o.ppm->tables[2]->errorCode = 9;
  CapturedReport report;
  o.ppm->report = report.sink();
  EXPECT_EQ(PPMcoder_CheckErrors(o.ppm), 0);
  EXPECT_EQ(report.status, "\n YURN order 2 Interal Error : 9\n\n\n YURN order 5 Interal Error : 4\n\n");
  EXPECT_EQ(PPMcoder_Finish(o.Release()), 0);
  // A coder without a report reports nothing.
  CoderObject silent;
  ASSERT_EQ(PPMcoder_InitCoder0(silent.ppm), 1);
  silent.ppm->tables[3]->errorCode = 9;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(PPMcoder_CheckErrors(silent.ppm), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(PPMcoder, FinishFailsWhenTheOrderZeroOrMatchModelFailed) {
  {
    CoderObject o;
    ASSERT_EQ(PPMcoder_InitCoder0(o.ppm), 1);
    EXPECT_EQ(PPMcoder_AllComponentsSound(o.ppm), 1);
    // CheckErrors looks at the order tables alone and still returns 1, while AllComponentsSound
    // and Finish see this code. Nothing is printed for it, so the return value is the only sign.
    o.ppm->match->errorCode = 9;
    EXPECT_EQ(PPMcoder_AllComponentsSound(o.ppm), 0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(PPMcoder_CheckErrors(o.ppm), 1);  // the order tables alone are fine
    EXPECT_EQ(PPMcoder_Finish(o.Release()), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
  {
    CoderObject o;
    ASSERT_EQ(PPMcoder_InitCoder8(o.ppm), 1);
    // Coder 8 has neither order tables nor a match model, so the failure can only come from the
    // order-0 model.
    o.ppm->order0->errorCode = 3;
    EXPECT_EQ(PPMcoder_Finish(o.Release()), 0);
  }
}

TEST(PPMcoder, PreconditioningUpdatesOrdersEightFiveToOneWithUnmaskedWords) {
  CoderObject o;
  ASSERT_EQ(PPMcoder_InitCoder1(o.ppm), 1);  // has an order-7 table, which is never visited
  // No byte of either word is zero, so masking any byte away gives a different key and the two
  // lookups below cannot land on the same context by chance.
  const uint32_t c1 = 0x41424344, c2 = 0x45464748;
  PPMcoder_Precondition(o.ppm, 'z', c1, c2);
  for (int n : {1, 2, 3, 4, 5}) {
    SCOPED_TRACE("order " + std::to_string(n));
    const ContextNode* c = ContextTable_Find(o.ppm->tables[n], c1, c2);  // the full words as keys
    ASSERT_NE(c, nullptr);
    // One count for z plus the escape count of 1 that a new context starts with.
    EXPECT_EQ(c->total, 2);
    // Not the context that coding would use at this place (its keys are masked).
    EXPECT_EQ(ContextTable_Find(o.ppm->tables[n], ContextFirstKey(n, c1), ContextSecondKey(n, c2)), nullptr);
  }
  EXPECT_EQ(o.ppm->tables[7]->contextIndex.count, 0u);
  EXPECT_EQ(o.ppm->order0->countSum, 0);
}

TEST(PPMcoder, PreconditioningStopsAtTheFirstTableThatKnewTheSymbol) {
  CoderObject o;
  ASSERT_EQ(PPMcoder_InitCoder0(o.ppm), 1);
  const uint32_t c1 = 0x61626364, c2 = 0x65666768;
  PPMcoder_Precondition(o.ppm, 'q', c1, c2);  // every table creates the context ("added")
  for (int n : {8, 5, 4, 3, 2, 1}) ASSERT_NE(ContextTable_Find(o.ppm->tables[n], c1, c2), nullptr) << n;
  PPMcoder_Precondition(o.ppm, 'q', c1, c2);  // order 8 knows it: the others are left alone
  // Count 2 for q plus escape count 1; the lower tables stay at 1 plus 1.
  EXPECT_EQ(ContextTable_Find(o.ppm->tables[8], c1, c2)->total, 3);
  for (int n : {5, 4, 3, 2, 1}) EXPECT_EQ(ContextTable_Find(o.ppm->tables[n], c1, c2)->total, 2) << n;
  // A table that lacks the symbol adds it and the walk goes on.
  PPMcoder_Precondition(o.ppm, 'r', c1, c2);
  // The symbol r is new to every table, so the walk runs down to order 1 and each escape count
  // goes from 1 to 2.
  for (int n : {8, 5, 4, 3, 2, 1}) EXPECT_EQ(ContextTable_Find(o.ppm->tables[n], c1, c2)->escapeCount, 2) << n;
}

TEST(PPMcoder, PreconditioningStartsAtTheHighestOrderPresent) {
  CoderObject o;
  // Coder 5 has orders 1 to 3, so the walk begins at 3. The first call adds the symbol to all
  // three tables, and the second stops at order 3, leaving order 2 at its starting total.
  ASSERT_EQ(PPMcoder_InitCoder5(o.ppm), 1);
  PPMcoder_Precondition(o.ppm, 'a', 1, 2);
  PPMcoder_Precondition(o.ppm, 'a', 1, 2);  // order 3 knows it now
  EXPECT_EQ(ContextTable_Find(o.ppm->tables[3], 1, 2)->total, 3);
  EXPECT_EQ(ContextTable_Find(o.ppm->tables[2], 1, 2)->total, 2);
}

}  // namespace
