/*
 * Checks the estimator that turns a context's counts into an escape probability by blending
 * adaptive entries from three tables. The tests look straight into those entries and compare them
 * with hand-worked values or a slower reference. An estimate is read first, used to code the
 * decision, and then the entries learn the outcome, so encoder and decoder must see the same
 * decisions in the same order. Outcomes that are already certain, and escape counts outside 1 to
 * 4, go round the tables.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "ppm/escape_estimator.h"
#include "ppm_test_support.h"

using namespace yurn;

namespace {

// The encoder is declared first because the estimator is created on its arithmetic coder. The
// destructor body frees the estimator before the encoder member is destroyed.
struct EstimatorFixture {
  ArithEncoder encoder;
  EscapeEstimator* estimator = EscapeEstimator_Create(encoder.arith());
  ~EstimatorFixture() { EscapeEstimator_Free(estimator); }
  uint16_t Escape(int k, uint32_t j) const { return EscapeEstimator_Entry(estimator, k, j).escape; }
  uint16_t Total(int k, uint32_t j) const { return EscapeEstimator_Entry(estimator, k, j).total; }
};

TEST(EscapeEstimator, InitialEntriesFollowTheirClasses) {
  EstimatorFixture f;
  const uint32_t sizes[3] = {1u << 7, 1u << 15, 1u << 16};
  for (int k = 0; k < 3; ++k) {
    // The pattern repeats every 32 entries: index 31 gives 9 + 21 = 30 and 22 + 49 = 71, while 32
    // is back at 9 and 22.
    for (uint32_t j : {0u, 1u, 3u, 4u, 31u, 32u, 77u, sizes[k] - 1}) {
      EXPECT_EQ(f.Escape(k, j), 9 + 7 * (j % 4)) << k << " " << j;
      EXPECT_EQ(f.Total(k, j), 22 + 7 * ((j / 4) % 8)) << k << " " << j;
    }
  }
}

TEST(EscapeEstimator, FreshEstimateForEscapeOneTotalTwoOrderNine) {
  EstimatorFixture f;
  // Entries 9 / 22 in all tables: H = 10, weight 9011 each, T = 27033 and P = 11058, halved.
  const EscapeEstimate e = EscapeEstimator_Estimate(f.estimator, {0x12345678, 1, 2, 1, 9});
  // Each entry's share is 9 * 9011 / 22 = 3686, and three of them make the 11058. Halving drops
  // the remainder, so 27033 becomes 13516.
  EXPECT_EQ(e.total, 13516u);
  EXPECT_EQ(e.escape, 5529u);
}

TEST(EscapeEstimator, EscapeCountsOutsideOneToFourUseTheContextsOwnCounts) {
  EstimatorFixture f;
  const EscapeEstimate e = EscapeEstimator_Estimate(f.estimator, {0, 5, 40, 3, 4});
  EXPECT_EQ(e.escape, 5u);
  EXPECT_EQ(e.total, 40u);
  EscapeEstimator_Encode(f.estimator, true, {0, 5, 40, 3, 4});
  EscapeEstimator_Encode(f.estimator, false, {0, 7, 40, 3, 4});
  for (uint32_t j = 0; j < 128; ++j) EXPECT_EQ(f.Total(0, j), 22 + 7 * ((j / 4) % 8));
}

// cntx 0x41424344, escape count 2 (class 1), total 10 (class 5), order 5 (class 2): low part
// 21, so entries 21 + 32 * 2, 21 + 32 * (2 + 8 + 32 + 128 + 512), 21 + 32 * (68 + 256 + 1024).
constexpr uint32_t kIndex0 = 85;
// Bits 5-6 of each context byte 0x41 to 0x44 are 2. Table 1 packs four such pairs, 2 + 8 + 32 +
// 128, and the order class as 2 * 256. Table 2 packs the low seven bits of the latest byte, 0x44 =
// 68, then 2 * 128 for the byte before it and 2 * 512 for the order class.
constexpr uint32_t kIndex1 = 21845;
constexpr uint32_t kIndex2 = 43157;
const EscapeSituation kSituation{0x41424344, 2, 10, 2, 5};

TEST(EscapeEstimator, EscapeRaisesTheThreeEntriesBySeventeenAndEighteen) {
  EstimatorFixture f;
  const uint16_t e0 = f.Escape(0, kIndex0), t0 = f.Total(0, kIndex0);
  const uint16_t e1 = f.Escape(1, kIndex1), t1 = f.Total(1, kIndex1);
  const uint16_t e2 = f.Escape(2, kIndex2), t2 = f.Total(2, kIndex2);
  EscapeEstimator_Encode(f.estimator, true, kSituation);
  EXPECT_EQ(f.Escape(0, kIndex0), e0 + 17);
  EXPECT_EQ(f.Total(0, kIndex0), t0 + 18);
  EXPECT_EQ(f.Escape(1, kIndex1), e1 + 17);
  EXPECT_EQ(f.Total(1, kIndex1), t1 + 18);
  EXPECT_EQ(f.Escape(2, kIndex2), e2 + 17);
  EXPECT_EQ(f.Total(2, kIndex2), t2 + 18);
  // A non-escape adds 17 to the total alone, so after both steps the totals are up 18 + 17 = 35
  // and the escape counts still 17.
  EscapeEstimator_Encode(f.estimator, false, kSituation);
  EXPECT_EQ(f.Escape(0, kIndex0), e0 + 17);
  EXPECT_EQ(f.Total(0, kIndex0), t0 + 35);
  EXPECT_EQ(f.Total(1, kIndex1), t1 + 35);
  EXPECT_EQ(f.Total(2, kIndex2), t2 + 35);
}

TEST(EscapeEstimator, EntryPassingSixteenThousandIsHalvedWithItsEscapeKeptAboveZero) {
  EstimatorFixture f;
  // Learning a non-escape adds 17, so these totals reach 16007 and 16000, one on each side of the
  // limit.
  f.estimator->see[0][kIndex0] = SeeEntry_Make(1, 15990);
  f.estimator->see[1][kIndex1] = SeeEntry_Make(101, 15983);
  EscapeEstimator_Encode(f.estimator, false, kSituation);
  EXPECT_EQ(f.Total(0, kIndex0), 16007 / 2);
  EXPECT_EQ(f.Escape(0, kIndex0), 1);  // 1 / 2 = 0, raised to 1
  EXPECT_EQ(f.Total(1, kIndex1), 16000);  // not above 16000: kept
  EXPECT_EQ(f.Escape(1, kIndex1), 101);
}

TEST(EscapeEstimator, ImpliedOutcomesCodeAndLearnNothing) {
  struct Case {
    EscapeSituation situation;
    int decoded;
  };
  const Case cases[] = {
      {{0x41424344, 2, 10, 0, 5}, kEscape},    // no candidates
      {{0x41424344, 3, 3, 2, 5}, kEscape},     // escape count = total
      {{0x41424344, 0, 10, 2, 5}, kNoEscape},  // escape count 0
  };
  for (const Case& c : cases) {
    EstimatorFixture f;
    EscapeEstimator_Encode(f.estimator, c.decoded == kEscape, c.situation);
    EXPECT_EQ(f.encoder.Bits(), 0u);
    EXPECT_EQ(f.encoder.arith()->range, 0x10000u);
    ArithDecoder decoder(std::vector<uint8_t>{});
    EscapeEstimator* d = EscapeEstimator_Create(decoder.arith());
    // Taken after creation, so that bytes read while setting up the decoder do not count. The
    // stream is empty, so the outcome can come only from the situation itself.
    const uint64_t readBefore = decoder.BytesRead();
    EXPECT_EQ(EscapeEstimator_Decode(d, c.situation), c.decoded);
    EXPECT_EQ(decoder.BytesRead(), readBefore);
    EXPECT_EQ(decoder.arith()->range, 0x10000u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(EscapeEstimator_Entry(d, k, 1).total, 22);
    EscapeEstimator_Free(d);
  }
}

TEST(EscapeEstimator, CodesTheEstimateAsTheEscapeOrTheRestOfTheTotal) {
  EstimatorFixture f;
  EscapeEstimator_Encode(f.estimator, true, {0, 1, 2, 1, 9});   // (0, 5529) of 13516
  EscapeEstimator_Encode(f.estimator, false, {0, 1, 2, 1, 9});  // learned, so re-estimated
  ArithEncoder reference;
  // The shadow learns the same first escape and so yields the second estimate without disturbing
  // the estimator under test. Its coded output is not used.
  EstimatorFixture shadow;
  FastArithEncode(reference.arith(), 0, 5529, 13516);
  EscapeEstimator_Encode(shadow.estimator, true, {0, 1, 2, 1, 9});
  const EscapeEstimate second = EscapeEstimator_Estimate(shadow.estimator, {0, 1, 2, 1, 9});
  EXPECT_GT(second.escape, 5529u * second.total / 13516u);  // the escape has become likelier
  FastArithEncode(reference.arith(), second.escape, second.total, second.total);
  EXPECT_EQ(f.encoder.Finish(), reference.Finish());
}

// Escape decisions of random situations, a third of them escapes.
std::vector<std::pair<bool, EscapeSituation>> RandomEvents(int count) {
  std::vector<std::pair<bool, EscapeSituation>> events;
  uint32_t x = 99;
  for (int i = 0; i < count; ++i) {
    x = x * 1103515245u + 12345u;
    // With esc from 1 to 6, total at least esc + 1 and a candidate count of at least 1, no outcome
    // is implied. Counts 5 and 6 take the path that uses the context's own counts.
    const uint32_t esc = 1 + (x >> 8) % 6;
    const uint32_t total = esc + 1 + (x >> 12) % 40;
    events.push_back({((x >> 20) % 3) == 0, {x, esc, total, 1 + (x >> 24) % 5, 1 + (x >> 28) % 9}});
  }
  return events;
}

// The weights straight from the counts: x * ILog2Round(x) written out, no tables.
int32_t ReferenceXLog(int32_t x) {
  const uint32_t u = static_cast<uint32_t>(x);
  uint32_t top = u, below = 0;
  // Whole bytes are shifted off first, each worth 8. Then k grows until top is below 2^(k + 1/2),
  // which rounds the logarithm. For 22, the square 484 lies between 128 and 512, so k is 4 and the
  // result 88; for 16000, top is 62 and the logarithm 6 + 8 = 14.
  while (top >= 256) {
    top >>= 8;
    below += 8;
  }
  uint32_t k = 0;
  while (top >= 2 && top * top >= (1u << (2 * (k + 1) - 1))) ++k;
  return x * static_cast<int32_t>(k + below);
}

TEST(EscapeEstimator, EveryEntryKeepsTheWeightsOfItsCountsThroughLearning) {
  EstimatorFixture f;
  for (const auto& [escape, situation] : RandomEvents(60000)) EscapeEstimator_Encode(f.estimator, escape, situation);
  // A few entries pushed past the halving as well, by the same learning.
  for (int i = 0; i < 2000; ++i) EscapeEstimator_Encode(f.estimator, i % 5 == 0, kSituation);
  const uint32_t sizes[3] = {1u << 7, 1u << 15, 1u << 16};
  for (int k = 0; k < 3; ++k) {
    for (uint32_t j = 0; j < sizes[k]; ++j) {
      const SeeEntry entry = EscapeEstimator_Entry(f.estimator, k, j);
      const int32_t e = entry.escape, t = entry.total;
      // For the initial 9 / 22 this is 88 - 27 - 52 + 1 = 10. A lower entropy for the same total
      // gives a larger weight, so surer entries count for more in the blend.
      const int32_t entropy = ReferenceXLog(t) - ReferenceXLog(e) - ReferenceXLog(t - e) + 1;
      const int32_t weight = 4096 * t / entropy;
      ASSERT_EQ(entry.weight, weight) << k << " " << j;
      ASSERT_EQ(entry.escapeShare, static_cast<int32_t>(static_cast<uint32_t>(e) * static_cast<uint32_t>(weight) /
                                                        static_cast<uint32_t>(t)))
          << k << " " << j;
    }
  }
  EXPECT_LT(f.Total(0, kIndex0), 16001);
}

TEST(EscapeEstimator, DecoderFollowsTheEncoder) {
  const std::vector<std::pair<bool, EscapeSituation>> events = RandomEvents(5000);
  EstimatorFixture f;
  for (const auto& [escape, situation] : events) EscapeEstimator_Encode(f.estimator, escape, situation);
  const std::vector<uint8_t> stream = f.encoder.Finish();
  ArithDecoder decoder(stream);
  EscapeEstimator* d = EscapeEstimator_Create(decoder.arith());
  for (size_t i = 0; i < events.size(); ++i) {
    ASSERT_EQ(EscapeEstimator_Decode(d, events[i].second), events[i].first ? kEscape : kNoEscape) << i;
  }
  EscapeEstimator_Free(d);
}

// The entry of each table that a situation uses, found by the one that an escape changes.
std::array<uint32_t, 3> EntriesOf(const EscapeSituation& situation) {
  // The estimator must be fresh and the situation one that is learned: escape count 1 to 4, below
  // the total, with a candidate. Otherwise no entry changes and the results stay 0.
  EstimatorFixture f;
  EscapeEstimator_Encode(f.estimator, true, situation);
  std::array<uint32_t, 3> entries{};
  const uint32_t sizes[3] = {1u << 7, 1u << 15, 1u << 16};
  for (int k = 0; k < 3; ++k) {
    for (uint32_t j = 0; j < sizes[k]; ++j) {
      if (f.Escape(k, j) != 9 + 7 * (j % 4)) entries[k] = j;
    }
  }
  return entries;
}

TEST(EscapeEstimator, IndexOfTheDocumentedSituation) {
  const std::array<uint32_t, 3> expected{kIndex0, kIndex1, kIndex2};
  EXPECT_EQ(EntriesOf(kSituation), expected);
}

TEST(EscapeEstimator, SharingOfEntriesFollowsTheCharacterClasses) {
  const auto base = EntriesOf({0x00004141, 1, 2, 1, 3});
  // Bit 7 of the latest byte, or bits 0-4 and 7 of the one before: every entry shared.
  EXPECT_EQ(EntriesOf({0x000041C1, 1, 2, 1, 3}), base);
  EXPECT_EQ(EntriesOf({0x00005E41, 1, 2, 1, 3}), base);
  EXPECT_EQ(EntriesOf({0x0000C141, 1, 2, 1, 3}), base);
  // Latest bytes differing in bits 0-4: tables 0 and 1 shared, table 2 not.
  const auto other = EntriesOf({0x00004142, 1, 2, 1, 3});
  EXPECT_EQ(other[0], base[0]);
  EXPECT_EQ(other[1], base[1]);
  EXPECT_NE(other[2], base[2]);
  // Bits 5-6 of the oldest byte only reach table 1.
  const auto older = EntriesOf({0x20004141, 1, 2, 1, 3});
  EXPECT_EQ(older[0], base[0]);
  EXPECT_NE(older[1], base[1]);
  EXPECT_EQ(older[2], base[2]);
}

}  // namespace
