/*
 * Checks an adaptive symbol coder whose counts sit in a Fenwick tree, both by its bytes and by its
 * internal state. Encoder and Decoder wrap an arithmetic coder over a memory buffer, and the
 * models under test code through the arith pointer they are given. Bytes are compared with a
 * reference coded from hand-worked intervals; counts are compared with a plain vector through the
 * tree rule. The last test codes a long sequence and decodes it with a fresh model, which must
 * adapt in step with the encoder's.
 */
#include "runtrans/fenwick_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "coding/bit_io.h"
#include "coding/fast_arith.h"

using namespace yurn;

namespace {

// An arithmetic encoder over its own buffer; Finish gives the bytes of the full ending.
struct Encoder {
  // The order of these members matters: bitio is set up over buffer's storage and arith over
  // bitio, and members are initialised as declared. The buffer has a fixed size and must not be
  // resized afterwards.
  std::vector<uint8_t> buffer = std::vector<uint8_t>(1 << 20);
  BitIO* bitio = BitIO_Init(buffer.data(), buffer.size());
  FastArith* arith = FastArithInit(bitio);
  Encoder() { FastArithEncodeStart(arith); }
  ~Encoder() {
    FastArithFree(arith);
    BitIO_Free(bitio);
  }
  std::vector<uint8_t> Finish() {
    FastArithEncodeDoneFull(arith);
    // The flush gives the number of bytes used, which trims the 1 MiB buffer to the coded stream.
    return std::vector<uint8_t>(buffer.begin(), buffer.begin() + BitIO_Flush(bitio));
  }
};

struct Decoder {
  std::vector<uint8_t> buffer;
  BitIO* bitio;
  FastArith* arith;
  // Takes its own copy of the bytes, so a temporary can be passed in. Reading has to be started
  // before the arithmetic decoder, which draws on bitio.
  explicit Decoder(std::vector<uint8_t> bytes) : buffer(std::move(bytes)) {
    bitio = BitIO_Init(buffer.data(), buffer.size());
    arith = FastArithInit(bitio);
    BitIO_StartRead(bitio);
    FastArithDecodeStart(arith);
  }
  ~Decoder() {
    FastArithFree(arith);
    BitIO_Free(bitio);
  }
};

// A half-open slice [lo, hi) out of tot, the form in which the expected events are written down.
struct Interval {
  uint32_t lo, hi, tot;
};

std::vector<uint8_t> Reference(const std::vector<Interval>& events) {
  Encoder reference;
  for (const Interval& e : events) FastArithEncode(reference.arith, e.lo, e.hi, e.tot);
  return reference.Finish();
}

// The width of a symbol's interval is its count, so an unseen symbol gives 0.
uint32_t CountOf(const FenwickStats* stats, int32_t s) {
  const FenwickRange range = FenwickStats_Range(stats, s);
  return range.high - range.low;
}

// The tree rule: entry i holds the counts of indices i - lowbit(i) + 1 .. i.
void ExpectTreeHolds(const FenwickStats* stats, const std::vector<uint32_t>& counts) {
  for (int32_t i = 1; i < stats->size; ++i) {
    uint32_t sum = 0;
    // Symbol s sits at index s + 1, hence counts[j - 1]; indices past the alphabet count as 0. For
    // i = 68 the lowest set bit is 4, so the sum runs over 65 to 68.
    for (int32_t j = i - (i & -i) + 1; j <= i; ++j) sum += j - 1 < static_cast<int32_t>(counts.size()) ? counts[j - 1] : 0;
    ASSERT_EQ(stats->tree[i], sum) << "index " << i;
  }
}

TEST(FenwickCoder, NovelThenKnownSymbolIntervals) {
  Encoder encoder;
  FenwickCoder* coder = FenwickCoder_Create(encoder.arith, 65);
  ASSERT_NE(coder, nullptr);
  FenwickStats* stats = coder->stats;
  EXPECT_EQ(stats->size, 128);
  EXPECT_EQ(stats->escapeCount, 1);
  EXPECT_EQ(stats->total, 0);
  EXPECT_EQ(stats->maxTotal, 32256);

  FenwickCoder_Encode(coder, 5);  // escape [0, 1) of 1, then flat [5, 6) of 65
  EXPECT_EQ(CountOf(stats, 5), 1u);
  EXPECT_EQ(stats->total, 1);
  // The escape count is 1 plus the number of symbols seen exactly once, so it falls back to 1 when
  // 5 is seen again.
  EXPECT_EQ(stats->escapeCount, 2);
  FenwickCoder_Encode(coder, 5);  // [0, 1) of 3
  EXPECT_EQ(CountOf(stats, 5), 2u);
  EXPECT_EQ(stats->total, 2);
  EXPECT_EQ(stats->escapeCount, 1);
  FenwickCoder_Encode(coder, 9);  // escape [2, 3) of 3, flat [9, 10) of 65
  FenwickCoder_Encode(coder, 5);  // [0, 2) of 5
  // Symbol 5 now has count 3 and 9 has count 1, so 9 starts at 3; the total of 4 plus an escape
  // count of 2 gives 6.
  FenwickCoder_Encode(coder, 9);  // [3, 4) of 6
  EXPECT_EQ(FenwickStats_Range(stats, 9).low, 3u);
  EXPECT_EQ(stats->escapeCount, 1);
  FenwickCoder_Free(coder);
  // The coder is freed by now, but the arithmetic encoder belongs to Encoder and can still be
  // finished.
  EXPECT_EQ(encoder.Finish(), Reference({{0, 1, 1}, {5, 6, 65}, {0, 1, 3}, {2, 3, 3}, {9, 10, 65}, {0, 2, 5}, {3, 4, 6}}));
}

TEST(FenwickStats, EndSymbolsAndTheCarriesAboveThem) {
  Encoder encoder;
  FenwickStats* stats = FenwickStats_Create(encoder.arith, 65);
  ASSERT_NE(stats, nullptr);
  FenwickStats_AddNovel(stats, 0);
  FenwickStats_AddNovel(stats, 64);
  FenwickStats_Encode(stats, 64);
  EXPECT_EQ(stats->tree[1], 1);
  EXPECT_EQ(stats->tree[65], 2);
  // Index 65 carries into 66, 68, 72, 80 and 96; the descending search reads 64 and 96.
  for (int32_t i : {66, 68, 72, 80, 96}) EXPECT_EQ(stats->tree[i], 2) << i;
  EXPECT_EQ(stats->tree[64], 1);
  std::vector<uint32_t> counts(65, 0);
  counts[0] = 1;
  counts[64] = 2;
  ExpectTreeHolds(stats, counts);
  FenwickStats_Halve(stats);
  counts[64] = 1;
  ExpectTreeHolds(stats, counts);
  FenwickStats_Free(stats);
}

TEST(FenwickStats, HalvingKeepsEverySeenSymbol) {
  Encoder encoder;
  FenwickStats* stats = FenwickStats_Create(encoder.arith, 65);
  std::vector<uint32_t> counts(65, 0);
  const std::vector<std::pair<int32_t, uint32_t>> wanted = {{1, 3}, {2, 2}, {3, 1}, {64, 5}, {40, 8}, {33, 1}};
  for (const auto& [symbol, count] : wanted) {
    // Only the counts matter here; the coded bytes are never looked at.
    for (uint32_t i = 0; i < count; ++i) FenwickStats_Encode(stats, symbol);
    counts[symbol] = count;
  }
  ExpectTreeHolds(stats, counts);
  EXPECT_EQ(stats->escapeCount, 3);  // symbols 3 and 33 are at 1
  FenwickStats_Halve(stats);
  // Halving rounds up, so 5 becomes 3 and 1 stays 1: no seen symbol drops to 0, where it would
  // have no interval left.
  for (auto& count : counts) count -= count / 2;
  ExpectTreeHolds(stats, counts);
  EXPECT_EQ(CountOf(stats, 1), 2u);
  EXPECT_EQ(CountOf(stats, 2), 1u);
  EXPECT_EQ(CountOf(stats, 3), 1u);
  EXPECT_EQ(CountOf(stats, 64), 3u);
  EXPECT_EQ(CountOf(stats, 0), 0u);
  EXPECT_EQ(stats->total, 2 + 1 + 1 + 3 + 4 + 1);
  EXPECT_EQ(stats->escapeCount, 1 + 3);  // symbols 2, 3 and 33
  FenwickStats_Free(stats);
}

TEST(FenwickStats, HalvesBeforeTheTotalPassesMaxTotal) {
  Encoder encoder;
  FenwickStats* stats = FenwickStats_Create(encoder.arith, 65);
  FenwickStats_Encode(stats, 7);
  // Brings the count to 32255, which with the escape count of 1 exactly fills maxTotal without a
  // halving.
  for (int i = 1; i < 32255; ++i) FenwickStats_Encode(stats, 7);
  EXPECT_EQ(stats->total, 32255);
  EXPECT_EQ(stats->escapeCount, 1);
  FenwickStats_Encode(stats, 7);  // 32256 + 1 would pass the limit
  // The count is raised first and halved after: 32256 becomes 16128, where halving first would
  // leave 16129.
  EXPECT_EQ(stats->total, 16128);
  EXPECT_EQ(CountOf(stats, 7), 16128u);
  EXPECT_LE(stats->total + stats->escapeCount, stats->maxTotal);
  FenwickStats_Free(stats);
}

TEST(FenwickStats, TargetJustBelowTotalDecodesTheHighestSeenSymbol) {
  std::vector<uint8_t> zeros(64, 0);
  Decoder decoder(zeros);
  FenwickStats* stats = FenwickStats_Create(decoder.arith, 65);
  for (int32_t symbol : {3, 17, 50, 9}) FenwickStats_AddNovel(stats, symbol);
  FenwickStats_AddNovel(stats, 62);
  FenwickStats_Halve(stats);  // counts of 1 stay 1
  const uint32_t total = static_cast<uint32_t>(stats->total);
  const uint32_t all = total + static_cast<uint32_t>(stats->escapeCount);
  // A code value whose target is total - 1.
  decoder.arith->range = 0x10000;
  // Five symbols at 1 and an escape count of 6 make all 11, so target 4 needs 4 * 65536 / 11 =
  // 23831. In symbol order 3, 9, 17, 50 and 62 own targets 0 to 4, and the escape begins at 5.
  decoder.arith->low = static_cast<uint16_t>((total - 1) * 0x10000u / all);
  ASSERT_EQ(FastArithGetTarget(decoder.arith, all), total - 1);
  EXPECT_EQ(FenwickStats_Decode(stats), 62);
  FenwickStats_Free(stats);
}

TEST(FenwickCoder, RoundTripThroughManyHalvings) {
  std::mt19937 random(7);
  std::vector<int32_t> symbols;
  for (int i = 0; i < 200000; ++i) {
    const uint32_t r = random() % 100;
    // Skewed to 64, the last symbol of the alphabet, with a tenth of the draws spread over all 65
    // so that rare symbols and escapes keep turning up.
    symbols.push_back(r < 60 ? 64 : r < 90 ? static_cast<int32_t>(random() % 8) : static_cast<int32_t>(random() % 65));
  }
  Encoder encoder;
  FenwickCoder* coder = FenwickCoder_Create(encoder.arith, 65);
  for (int32_t s : symbols) FenwickCoder_Encode(coder, s);
  const int32_t endTotal = coder->stats->total;
  FenwickCoder_Free(coder);

  Decoder decoder(encoder.Finish());
  FenwickCoder* back = FenwickCoder_Create(decoder.arith, 65);
  for (size_t i = 0; i < symbols.size(); ++i) ASSERT_EQ(FenwickCoder_Decode(back), symbols[i]) << "symbol " << i;
  // Equal totals show that both sides halved at the same symbols.
  EXPECT_EQ(back->stats->total, endTotal);
  FenwickCoder_Free(back);
}

}  // namespace
