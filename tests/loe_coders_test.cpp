// The LOE coders on real model state: the score inputs of a context, the choice of the entry
// order, and which orders are coded in and which only learn the byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "coding/bit_io.h"
#include "coding/fast_arith.h"
#include "loe/loe_coders.h"
#include "ppm/context_table.h"
#include "ppm/ppm_coder.h"
#include "support/history_pad.h"

using namespace yurn;

namespace {


// One coding run at the unit level: a padded data buffer, the coded stream, and a PPM coder
// set up as coders 9..19 set it up.
class LoeRun {
 public:
  explicit LoeRun(const std::vector<uint8_t>* stream = nullptr, size_t bytes = 64)
      : data_(kHistoryPad + bytes, 0), coded_(4096 + 2 * bytes, 0) {
    FillHistoryPad(data_.data());
    if (stream != nullptr) std::memcpy(coded_.data(), stream->data(), stream->size());
    bitio_ = BitIO_Init(coded_.data(), coded_.size());
    arith_ = FastArithInit(bitio_);
    if (stream == nullptr) {
      FastArithEncodeStart(arith_);
    } else {
      BitIO_StartRead(bitio_);
      FastArithDecodeStart(arith_);
    }
    coder_ = PPMcoder_Create(arith_, 256, 0, data_.data());
    if (coder_ != nullptr && PPMcoder_InitCoder0(coder_) == 0) coder_ = nullptr;
  }
  ~LoeRun() {
    PPMcoder_Free(coder_);
    FastArithFree(arith_);
    BitIO_Free(bitio_);
  }
  LoeRun(const LoeRun&) = delete;
  LoeRun& operator=(const LoeRun&) = delete;

  PPMcoder* coder() { return coder_; }
  ContextTable* table(int order) { return coder_->tables[order]; }
  // Position i of the data area; the bytes before it are the history pad and earlier bytes.
  uint8_t* at(int i) { return data_.data() + kHistoryPad + i; }
  uint32_t cntx1(int i) { return Cntx1Of(at(i)); }
  uint32_t cntx2(int i) { return Cntx2Of(at(i)); }

  void Encode(int i, uint8_t symbol, LOE_ScoreFn score) {
    *at(i) = symbol;
    LOE_Encode(coder_, symbol, cntx1(i), cntx2(i), at(i), score);
  }
  void Encode(int i, uint8_t symbol, CoderEncode entry) {
    *at(i) = symbol;
    entry(coder_, symbol, cntx1(i), cntx2(i), at(i));
  }
  uint32_t Decode(int i, LOE_ScoreFn score) {
    const uint32_t symbol = LOE_Decode(coder_, cntx1(i), cntx2(i), at(i), score);
    *at(i) = static_cast<uint8_t>(symbol);
    return symbol;
  }
  std::vector<uint8_t> Finish() {
    FastArithEncodeDone(arith_);
    const uint32_t size = BitIO_Flush(bitio_);
    return std::vector<uint8_t>(coded_.begin(), coded_.begin() + size);
  }

  // Teaches the order-n context of position i a symbol, without coding anything.
  void Learn(int order, int i, uint8_t symbol, int times) {
    for (int k = 0; k < times; ++k)
      ContextTable_Update(table(order), symbol, ContextFirstKey(order, cntx1(i)), ContextSecondKey(order, cntx2(i)));
  }
  const ContextNode* Context(int order, int i) {
    return ContextTable_Find(table(order), ContextFirstKey(order, cntx1(i)), ContextSecondKey(order, cntx2(i)));
  }
  // Count of a symbol in the order-n context of position i; -1 when the context is missing.
  int CountOf(int order, int i, uint8_t symbol) {
    const ContextNode* context = Context(order, i);
    if (context == nullptr) return -1;
    for (uint32_t k = 0; k < ContextTable_NumSymbols(table(order), context); ++k) {
      const SymbolCount entry = ContextTable_SymbolAt(table(order), context, k);
      if (entry.symbol == symbol) return entry.count;
    }
    return 0;
  }

 private:
  std::vector<uint8_t> data_;
  std::vector<uint8_t> coded_;
  BitIO* bitio_ = nullptr;
  FastArith* arith_ = nullptr;
  PPMcoder* coder_ = nullptr;
};

// The test edits a context's counts in place to reach states that coding reaches only after
// long histories (a stored escape count above 1 on a lone symbol, an emptied list).
ContextNode* Editable(const ContextNode* context) { return const_cast<ContextNode*>(context); }

class LoeCoders : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(run.coder(), nullptr); }
  LoeRun run;
};

TEST_F(LoeCoders, MissingContextScoresAsThirtyTwoAndEvenEscape) {
  const LOE_Inputs in = LOE_ScoreContext(run.table(3), 0x616263, 0);
  EXPECT_EQ(in.P, 32);
  EXPECT_EQ(in.E, 2048);
}

TEST_F(LoeCoders, LoneSymbolIsScoredWithOneEscapeAgainstItsCount) {
  run.Learn(2, 0, 'a', 3);  // 'a' count 3, escape count 1, total 4
  Editable(run.Context(2, 0))->escapeCount = 5;
  Editable(run.Context(2, 0))->total = 8;
  // A fresh estimator asked about (1, 4) gives 2910 / 11640, so E = 1024 and P = 4096 - E.
  const LOE_Inputs in = LOE_ScoreContext(run.table(2), ContextFirstKey(2, run.cntx1(0)), 0);
  EXPECT_EQ(in.E, 1024);
  EXPECT_EQ(in.P, 3072);
}

TEST_F(LoeCoders, EscapeCountEntersTheEstimateTwice) {
  // Counts 5 and 3 with escape count 2 (total 10): D = 5 * 4096 / 10 = 2048; the estimator is
  // asked about (2, 12), which a fresh one answers with 2977 / 11914, so E = 1023.
  run.Learn(4, 0, 'a', 1);
  run.Learn(4, 0, 'b', 1);
  ContextNode* context = Editable(run.Context(4, 0));
  for (uint32_t k = 0; k < ContextTable_NumSymbols(run.table(4), context); ++k)
    ContextTable_SetCount(run.table(4), context, k, ContextTable_SymbolAt(run.table(4), context, k).symbol == 'a' ? 5 : 3);
  context->escapeCount = 2;
  context->total = 10;
  const LOE_Inputs in = LOE_ScoreContext(run.table(4), run.cntx1(0), 0);
  EXPECT_EQ(in.E, 1023);
  EXPECT_EQ(in.P, (2048 * (4096 - 1023)) >> 12);
  EXPECT_EQ(LOE_EscapeProb(run.table(4), 2, 12, 2, run.cntx1(0)), 1023);
}

TEST_F(LoeCoders, EscapeCountBeyondTheEstimatorsClassesIsTakenAsItStands) {
  // Escape count 6 is outside the estimator's classes: E = 6 * 4096 / (20 + 6).
  run.Learn(1, 0, 'a', 1);
  run.Learn(1, 0, 'b', 1);
  ContextNode* context = Editable(run.Context(1, 0));
  for (uint32_t k = 0; k < ContextTable_NumSymbols(run.table(1), context); ++k)
    ContextTable_SetCount(run.table(1), context, k, ContextTable_SymbolAt(run.table(1), context, k).symbol == 'a' ? 4 : 10);
  context->escapeCount = 6;
  context->total = 20;
  const LOE_Inputs in = LOE_ScoreContext(run.table(1), run.cntx1(0) & 0xFF, 0);
  EXPECT_EQ(in.E, 945);
  EXPECT_EQ(in.P, (2048 * (4096 - 945)) >> 12);
}

TEST_F(LoeCoders, EmptiedSymbolListHasNoBestSymbol) {
  // Escape count 3, no symbols left (total 3): P = 0; E from (3, 6) with no candidates, which a
  // fresh estimator answers with 6729 / 12580.
  // Halving drops the symbol seen once and leaves escape count 4 / 2 + 1 = 3.
  run.Learn(5, 0, 'a', 1);
  ContextNode* context = Editable(run.Context(5, 0));
  context->escapeCount = 4;
  ContextTable_Halve(run.table(5), context);
  ASSERT_EQ(ContextTable_NumSymbols(run.table(5), context), 0u);
  ASSERT_EQ(context->escapeCount, 3);
  ASSERT_EQ(context->total, 3);
  const LOE_Inputs in = LOE_ScoreContext(run.table(5), run.cntx1(0), run.cntx2(0) & 0xFF);
  EXPECT_EQ(in.P, 0);
  EXPECT_EQ(in.E, 6729 * 4096 / 12580);
}

TEST_F(LoeCoders, ScoringChangesNeitherTheContextNorTheEstimator) {
  run.Learn(3, 0, 'a', 2);
  run.Learn(3, 0, 'b', 1);
  const ContextNode before = *run.Context(3, 0);
  const EscapeEstimator* estimator = run.coder()->escape;
  const std::vector<SeeEntry> seeBefore(estimator->see[2], estimator->see[2] + (1 << 16));
  for (int k = 0; k < 3; ++k) LOE_ScoreContext(run.table(3), run.cntx1(0) & 0xFFFFFF, 0);
  LOE_ChooseOrder(run.coder(), run.cntx1(0), run.cntx2(0), LOE_Score9);
  const ContextNode after = *run.Context(3, 0);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_EQ(std::memcmp(seeBefore.data(), estimator->see[2], sizeof(SeeEntry) << 16), 0);
  EXPECT_EQ(run.Context(8, 0), nullptr);
}

// Entry order of the first byte of an empty model, with the default weights.
TEST_F(LoeCoders, FirstByteOfAnEmptyModelEntersAtOrderZeroOrEight) {
  const int expected[11] = {0, 8, 0, 8, 0, 0, 0, 8, 8, 8, 0};
  for (int i = 0; i < 11; ++i) {
    LoeRun fresh;
    ASSERT_NE(fresh.coder(), nullptr);
    const LOE_ScoreFn score = [](int n) {
      const LOE_ScoreFn all[11] = {LOE_Score9,  LOE_Score10, LOE_Score11, LOE_Score12, LOE_Score13, LOE_Score14,
                                   LOE_Score15, LOE_Score16, LOE_Score17, LOE_Score18, LOE_Score19};
      return all[n];
    }(i);
    EXPECT_EQ(LOE_ChooseOrder(fresh.coder(), fresh.cntx1(0), fresh.cntx2(0), score), expected[i])
        << "coder " << 9 + i;
    // Either way the order-0 model codes the byte and every order learns it.
    fresh.Encode(0, 'q', score);
    for (int order : kChainOrders) {
      const ContextNode* context = fresh.Context(order, 0);
      ASSERT_NE(context, nullptr) << "coder " << 9 + i << " order " << order;
      EXPECT_EQ(fresh.CountOf(order, 0, 'q'), 1);
      EXPECT_EQ(context->total, 2);
      EXPECT_EQ(context->escapeCount, 1);
    }
    EXPECT_EQ(fresh.coder()->order0->counts['q'], 1) << "coder " << 9 + i;
  }
}

// The coder-table entries, which have their scores built in, code as the shared routine
// handed the same score.
TEST(LoeCoderEntries, CodeAsTheRoutineGivenTheirScore) {
  const LOE_ScoreFn scores[11] = {LOE_Score9,  LOE_Score10, LOE_Score11, LOE_Score12, LOE_Score13, LOE_Score14,
                                  LOE_Score15, LOE_Score16, LOE_Score17, LOE_Score18, LOE_Score19};
  // Words drawn at random, so that contexts of every order come and go.
  const char* words[] = {"the ", "then ", "there ", "other ", "hat ", "that ", "a ", "at ", "eat ", "heat\n"};
  std::vector<uint8_t> text;
  uint32_t x = 4242;
  while (text.size() < 6000) {
    x = x * 1103515245u + 12345u;
    for (const char* c = words[(x >> 16) % 10]; *c != 0; ++c) text.push_back(static_cast<uint8_t>(*c));
  }
  for (int n = 0; n < 11; ++n) {
    LoeRun byEntry(nullptr, text.size());
    LoeRun byRoutine(nullptr, text.size());
    ASSERT_NE(byEntry.coder(), nullptr);
    ASSERT_NE(byRoutine.coder(), nullptr);
    for (size_t i = 0; i < text.size(); ++i) {
      byEntry.Encode(static_cast<int>(i), text[i], LOE_EncodeEntries[n]);
      byRoutine.Encode(static_cast<int>(i), text[i], scores[n]);
    }
    EXPECT_EQ(byEntry.Finish(), byRoutine.Finish()) << "coder " << 9 + n;
  }
}

uint32_t ScoreAllEqual(int32_t, int32_t, const ScoreWeights&) { return 7; }
uint32_t ScoreAllZero(int32_t, int32_t, const ScoreWeights&) { return 0; }
// Order 0's fixed inputs get a score that is negative as a signed number.
uint32_t ScoreOrder0Negative(int32_t P, int32_t E, const ScoreWeights&) { return P == 64 && E == 32 ? 0xFFFFFFFFu : 5u; }
uint32_t ScoreOrder0Zero(int32_t P, int32_t E, const ScoreWeights&) { return P == 64 && E == 32 ? 0u : 1u; }

TEST_F(LoeCoders, BestScoreWinsUnsignedWithTiesToTheHigherOrder) {
  EXPECT_EQ(LOE_ChooseOrder(run.coder(), run.cntx1(0), run.cntx2(0), ScoreAllEqual), 8);
  EXPECT_EQ(LOE_ChooseOrder(run.coder(), run.cntx1(0), run.cntx2(0), ScoreAllZero), 8);
  EXPECT_EQ(LOE_ChooseOrder(run.coder(), run.cntx1(0), run.cntx2(0), ScoreOrder0Negative), 0);
  EXPECT_EQ(LOE_ChooseOrder(run.coder(), run.cntx1(0), run.cntx2(0), ScoreOrder0Zero), 8);

  // Identical contexts at orders 3, 4 and 5 score alike on a fresh estimator: order 5 wins.
  for (int order : {3, 4, 5}) run.Learn(order, 0, 'x', 10);
  EXPECT_EQ(LOE_ChooseOrder(run.coder(), run.cntx1(0), run.cntx2(0), LOE_Score9), 5);
  // A more certain context further down the chain beats them.
  run.Learn(1, 0, 'x', 20);
  EXPECT_EQ(LOE_ChooseOrder(run.coder(), run.cntx1(0), run.cntx2(0), LOE_Score9), 1);
}

TEST_F(LoeCoders, OrdersAboveTheEntryOnlyLearnAndOrderZeroStaysUntouched) {
  run.Learn(1, 0, 'x', 20);
  ASSERT_EQ(LOE_ChooseOrder(run.coder(), run.cntx1(0), run.cntx2(0), LOE_Score9), 1);
  run.Encode(0, 'x', LOE_Score9);
  EXPECT_EQ(run.CountOf(1, 0, 'x'), 21);  // coded at order 1
  for (int order : {2, 3, 4, 5, 8}) EXPECT_EQ(run.CountOf(order, 0, 'x'), 1) << "order " << order;
  EXPECT_EQ(run.coder()->order0->counts['x'], 0);
  EXPECT_EQ(run.coder()->order0->countSum, 0);

  // The decoder, from the same state, makes the same choice and ends in the same state.
  const std::vector<uint8_t> stream = run.Finish();
  LoeRun decoder(&stream);
  ASSERT_NE(decoder.coder(), nullptr);
  decoder.Learn(1, 0, 'x', 20);
  EXPECT_EQ(decoder.Decode(0, LOE_Score9), 'x');
  EXPECT_EQ(decoder.CountOf(1, 0, 'x'), 21);
  for (int order : {2, 3, 4, 5, 8}) EXPECT_EQ(decoder.CountOf(order, 0, 'x'), 1) << "order " << order;
}

TEST_F(LoeCoders, DecoderFillsThePendingEntriesOfTheOrdersPassed) {
  // Order 2 is the entry order; the byte is new to it, escapes through order 1 (new context)
  // and is coded by the order-0 model. Orders 3, 4, 5 and 8 only learn it.
  run.Learn(2, 0, 'y', 20);
  ASSERT_EQ(LOE_ChooseOrder(run.coder(), run.cntx1(0), run.cntx2(0), LOE_Score9), 2);
  run.Encode(0, 'z', LOE_Score9);
  run.Encode(1, 'y', LOE_Score9);
  const std::vector<uint8_t> stream = run.Finish();

  LoeRun decoder(&stream);
  ASSERT_NE(decoder.coder(), nullptr);
  decoder.Learn(2, 0, 'y', 20);
  EXPECT_EQ(decoder.Decode(0, LOE_Score9), 'z');
  EXPECT_EQ(decoder.Decode(1, LOE_Score9), 'y');
  for (LoeRun* side : {&run, &decoder}) {
    EXPECT_EQ(side->CountOf(2, 0, 'z'), 1);
    EXPECT_EQ(side->CountOf(2, 0, 'y'), 20);
    EXPECT_EQ(side->CountOf(1, 0, 'z'), 1);
    for (int order : {3, 4, 5, 8}) EXPECT_EQ(side->CountOf(order, 0, 'z'), 1) << "order " << order;
    EXPECT_EQ(side->coder()->order0->counts['z'], 1);
  }
  EXPECT_EQ(decoder.table(1)->errorCode, 0);
  EXPECT_EQ(decoder.table(2)->errorCode, 0);
}

}  // namespace
