#include <gtest/gtest.h>

#include <vector>

#include "ppm/order0_model.h"
#include "ppm_test_support.h"

using namespace yurn;

namespace {

struct Order0Fixture {
  ArithEncoder encoder;
  Order0Model* model = Order0Model_Create(encoder.arith(), 256);
  ExclusionSet* exclusion = ExclusionSet_Create(256);
  ~Order0Fixture() {
    Order0Model_Free(model);
    ExclusionSet_Free(exclusion);
  }
  void Encode(uint32_t symbol) {
    ExclusionSet_Clear(exclusion);
    Order0Model_Encode(model, symbol, exclusion);
  }
};

TEST(Order0Model, StartsEmptyWithEscapeCountOne) {
  Order0Fixture f;
  EXPECT_EQ(f.model->countLimit, 8000);
  EXPECT_EQ(f.model->escapeCount, 1);
  EXPECT_EQ(f.model->countSum, 0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(f.model->counts[i], 0);
}

TEST(Order0Model, FirstSymbolCostsEightBitsAtOrderMinusOne) {
  Order0Fixture f;
  f.Encode('q');
  // The escape takes the whole range of total 1 and costs nothing; order -1 codes 'q' flat
  // among 256 symbols, which narrows the 16-bit window by exactly 8 bits.
  EXPECT_EQ(f.encoder.Bits(), 8u);
  EXPECT_EQ(f.encoder.arith()->range, 0x10000u);
  EXPECT_EQ(f.model->counts['q'], 1);
  EXPECT_EQ(f.model->escapeCount, 2);
  EXPECT_EQ(f.model->countSum, 1);
}

TEST(Order0Model, SecondOccurrenceTakesBackAnEscapeButNeverBelowOne) {
  Order0Fixture f;
  f.Encode('a');
  f.Encode('b');
  EXPECT_EQ(f.model->escapeCount, 3);
  f.Encode('a');
  EXPECT_EQ(f.model->counts['a'], 2);
  EXPECT_EQ(f.model->escapeCount, 2);
  f.Encode('a');
  EXPECT_EQ(f.model->counts['a'], 3);
  EXPECT_EQ(f.model->escapeCount, 2);
  f.Encode('b');
  EXPECT_EQ(f.model->escapeCount, 1);
  // A second occurrence after halving has brought the escape count to 1 keeps it there.
  f.model->counts['c'] = 1;
  f.Encode('c');
  EXPECT_EQ(f.model->escapeCount, 1);
}

TEST(Order0Model, HalvesWhenTheCountSumPassesTheLimit) {
  Order0Fixture f;
  f.model->counts[10] = 3;
  f.model->counts[20] = 1;
  f.model->counts[30] = 5;
  f.model->countSum = 8000;
  f.model->escapeCount = 2;
  f.Encode(40);  // 8001 events: counts 3, 1, 5, 1 halve to 1, 0, 2, 0
  EXPECT_EQ(f.model->counts[10], 1);
  EXPECT_EQ(f.model->counts[20], 0);
  EXPECT_EQ(f.model->counts[30], 2);
  EXPECT_EQ(f.model->counts[40], 0);
  EXPECT_EQ(f.model->countSum, 3);
  EXPECT_EQ(f.model->escapeCount, 1);  // 3 / 2
}

TEST(Order0Model, HalvingWaitsUntilTheSumExceedsTheLimit) {
  Order0Fixture f;
  f.model->counts[10] = 4;
  f.model->countSum = 7999;
  f.Encode(10);
  EXPECT_EQ(f.model->countSum, 8000);
  EXPECT_EQ(f.model->counts[10], 5);
}

TEST(Order0Model, CodesTheSpecifiedIntervalsAndExcludedSymbolsTakeNoRoom) {
  Order0Fixture f;
  f.Encode('a');
  f.Encode('b');
  // Every symbol but 'b' and the new 'z' excluded: the order-0 total is the escape count 3
  // plus the count of 'b', and the order -1 range holds 'z' alone, which costs nothing.
  ExclusionSet_Clear(f.exclusion);
  for (uint32_t s = 0; s < 256; ++s)
    if (s != 'b' && s != 'z') ExclusionSet_Add(f.exclusion, s);
  Order0Model_Encode(f.model, 'z', f.exclusion);

  ArithEncoder reference;
  FastArith* r = reference.arith();
  FastArithEncode(r, 0, 1, 1);          // 'a': escape, the whole range
  FastArithEncode(r, 'a', 'a' + 1, 256);  // flat among 256
  FastArithEncode(r, 0, 2, 3);          // 'b': escape 2 of 2 + count of 'a'
  FastArithEncode(r, 'b' - 1, 'b', 255);  // flat, 'a' excluded
  FastArithEncode(r, 0, 3, 4);          // 'z': escape 3 of 3 + count of 'b'
  FastArithEncode(r, 0, 1, 1);          // 'z' alone at order -1
  EXPECT_EQ(f.encoder.Bits(), reference.Bits());
  EXPECT_EQ(f.encoder.Finish(), reference.Finish());
  EXPECT_EQ(f.model->counts['z'], 1);
  EXPECT_EQ(f.model->escapeCount, 4);
}

TEST(Order0Model, KnownSymbolIsCodedAfterTheEscapeInSymbolOrder) {
  Order0Fixture f;
  f.Encode('c');
  f.Encode('a');
  f.Encode('c');  // escape 2, 'a' 1, 'c' 1: 'c' is [3, 4) of 4
  ArithEncoder reference;
  FastArith* r = reference.arith();
  FastArithEncode(r, 0, 1, 1);
  FastArithEncode(r, 'c', 'c' + 1, 256);
  FastArithEncode(r, 0, 2, 3);
  FastArithEncode(r, 'a', 'a' + 1, 255);
  FastArithEncode(r, 3, 4, 4);
  EXPECT_EQ(f.encoder.Finish(), reference.Finish());
  EXPECT_EQ(f.model->counts['c'], 2);
  EXPECT_EQ(f.model->escapeCount, 2);
}

TEST(Order0Model, RoundTripsAnyByteSequence) {
  std::vector<uint32_t> symbols;
  uint32_t x = 12345;
  for (int i = 0; i < 30000; ++i) {
    x = x * 1103515245u + 12345u;
    symbols.push_back(i % 3 == 0 ? (x >> 16) & 0xFF : (x >> 16) % 7 + 'a');
  }
  std::vector<uint8_t> stream;
  {
    Order0Fixture f;
    for (uint32_t s : symbols) f.Encode(s);
    stream = f.encoder.Finish();
  }
  ArithDecoder decoder(stream);
  Order0Model* model = Order0Model_Create(decoder.arith(), 256);
  ExclusionSet* exclusion = ExclusionSet_Create(256);
  for (size_t i = 0; i < symbols.size(); ++i) {
    ExclusionSet_Clear(exclusion);
    ASSERT_EQ(Order0Model_Decode(model, exclusion), symbols[i]) << "at symbol " << i;
  }
  EXPECT_EQ(model->errorCode, 0);
  Order0Model_Free(model);
  ExclusionSet_Free(exclusion);
}

// The intervals of one symbol, walked symbol by symbol from the model's counts as they stand.
void EncodeByTheWalk(FastArith* coder, const Order0Model* model, uint32_t symbol, const ExclusionSet* exclusion) {
  uint32_t total = static_cast<uint32_t>(model->escapeCount);
  uint32_t lo = 0;
  for (uint32_t i = 0; i < 256; ++i) {
    if (i == symbol) lo = total;
    if (model->counts[i] > 0 && (i == symbol || !ExclusionSet_Contains(exclusion, i))) total += model->counts[i];
  }
  if (model->counts[symbol] > 0) {
    FastArithEncode(coder, lo, lo + model->counts[symbol], total);
    return;
  }
  FastArithEncode(coder, 0, model->escapeCount, total);
  uint32_t below = 0, allowed = 0;
  for (uint32_t i = 0; i < 256; ++i) {
    if (model->counts[i] > 0 || ExclusionSet_Contains(exclusion, i)) continue;
    if (i < symbol) below++;
    allowed++;
  }
  FastArithEncode(coder, below, below + 1, allowed);
}

TEST(Order0Model, CodesAsTheWalkOverEverySymbolUnderChangingExclusions) {
  // Skewed symbols, so that counts grow, halve and drop out; each step excludes a random set
  // of other symbols, from none to nearly all.
  struct Step {
    uint32_t symbol;
    std::vector<uint32_t> excluded;
  };
  std::vector<Step> steps;
  uint32_t x = 777;
  auto next = [&x] { return x = x * 1103515245u + 12345u, x >> 8; };
  for (int i = 0; i < 40000; ++i) {
    Step step{next() % 4 == 0 ? next() & 0xFF : next() % 23 + 100, {}};
    const uint32_t share = next() % 4 == 0 ? 0 : next() % 256;
    for (uint32_t s = 0; s < 256; ++s)
      if (s != step.symbol && next() % 256 < share) step.excluded.push_back(s);
    steps.push_back(step);
  }
  auto exclude = [](ExclusionSet* exclusion, const Step& step) {
    ExclusionSet_Clear(exclusion);
    for (uint32_t s : step.excluded) ExclusionSet_Add(exclusion, s);
  };
  Order0Fixture f;
  ArithEncoder reference;
  for (const Step& step : steps) {
    exclude(f.exclusion, step);
    EncodeByTheWalk(reference.arith(), f.model, step.symbol, f.exclusion);
    Order0Model_Encode(f.model, step.symbol, f.exclusion);
  }
  const std::vector<uint8_t> stream = f.encoder.Finish();
  ASSERT_EQ(stream, reference.Finish());

  ArithDecoder decoder(stream);
  Order0Model* model = Order0Model_Create(decoder.arith(), 256);
  ExclusionSet* exclusion = ExclusionSet_Create(256);
  for (size_t i = 0; i < steps.size(); ++i) {
    exclude(exclusion, steps[i]);
    ASSERT_EQ(Order0Model_Decode(model, exclusion), steps[i].symbol) << "at symbol " << i;
  }
  EXPECT_EQ(model->errorCode, 0);
  Order0Model_Free(model);
  ExclusionSet_Free(exclusion);
}

TEST(Order0Model, DamagedStreamWithEverySymbolExcludedStopsWithAnError) {
  const std::vector<uint8_t> garbage(16, 0x00);
  ArithDecoder decoder(garbage);
  Order0Model* model = Order0Model_Create(decoder.arith(), 256);
  ExclusionSet* exclusion = ExclusionSet_Create(256);
  for (uint32_t s = 0; s < 256; ++s) ExclusionSet_Add(exclusion, s);
  const uint32_t symbol = Order0Model_Decode(model, exclusion);  // total 1: the escape is certain
  EXPECT_LT(symbol, 256u);
  EXPECT_NE(model->errorCode, 0);
  Order0Model_Free(model);
  ExclusionSet_Free(exclusion);
}

}  // namespace
