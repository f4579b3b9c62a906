// The walk over a list of entries whose minLen wrapped: from one measured match and the
// lengths neighbours share, it must find the entry a search of every entry finds (the longest
// eligible match, the newest of equal ones), whatever the minLens, stale ones included.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "match/match_window_index.h"

namespace {

constexpr uint32_t kContext = 12;

// Common length of the histories before offsets a and b of `text`.
uint32_t CommonLength(const std::vector<uint8_t>& text, uint32_t a, uint32_t b) {
  uint32_t n = 0;
  while (n < a && n < b && text[a - 1 - n] == text[b - 1 - n]) ++n;
  return n;
}

struct Listed {
  uint32_t offset;
  uint32_t minLen;       // what the entry has now
  uint32_t listedMinLen; // at most minLen: a minLen that grew stays listed as it was
  bool relisted;
};

struct Best {
  uint32_t entry = 0;
  uint32_t length = 0;
};

bool Beats(uint32_t entry, uint32_t length, const Listed& e, const Best& best) {
  const uint32_t need = e.minLen < kContext ? kContext : e.minLen;
  const uint32_t toBeat = best.entry > entry ? best.length + 1 : best.length;
  return !e.relisted && length >= need && length >= toBeat;
}

struct Visitor {
  const std::vector<uint8_t>* text;
  const std::vector<Listed>* entries;  // entry k (1-based) is entries[k - 1]
  uint32_t query;
  uint32_t deepest;
  Best* best;
  int measured = 0;

  bool Done(uint32_t entry) const { return best->length == deepest && best->entry > entry; }
  uint32_t Measure(uint32_t entry) {
    ++measured;
    return CommonLength(*text, (*entries)[entry - 1].offset, query);
  }
  void Try(uint32_t entry, uint32_t length) const {
    EXPECT_EQ(length, CommonLength(*text, (*entries)[entry - 1].offset, query)) << "entry " << entry;
    if (Beats(entry, length, (*entries)[entry - 1], *best)) *best = Best{entry, length};
  }
  uint32_t ToBeatOlder(uint32_t entry) const { return best->entry >= entry ? best->length + 1 : best->length; }
};

// Periodic text with sparse mutations: histories agree for lengths of every size.
std::vector<uint8_t> Text(size_t n, std::mt19937& rng) {
  const size_t period = 1 + rng() % 7;
  std::vector<uint8_t> text(n);
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<uint8_t>('a' + i % period);
  const uint32_t gap = 20 + rng() % 400;
  for (auto& c : text)
    if (rng() % gap == 0) c = static_cast<uint8_t>('a' + rng() % 3);
  return text;
}

TEST(MatchWindowWalk, FindsWhatASearchOfEveryEntryFinds) {
  std::mt19937 rng(11);
  int measuredTotal = 0;
  int listedTotal = 0;
  for (int round = 0; round < 300; ++round) {
    const std::vector<uint8_t> text = Text(4000 + rng() % 4000, rng);
    const uint32_t query = static_cast<uint32_t>(text.size());
    std::vector<Listed> entries;
    MatchWindowIndex index;
    MatchWindowIndex_Init(&index, text.data());
    PoolHandle list = 0;
    const uint32_t period = 1 + rng() % 9;
    for (uint32_t offset = kContext + rng() % 50; offset < query; offset += 1 + rng() % (2 * period)) {
      const uint32_t listedMinLen = rng() % 3 == 0 ? rng() % 16 : rng() % 3000;
      const uint32_t minLen = rng() % 4 == 0 ? listedMinLen + rng() % 500 : listedMinLen;
      entries.push_back(Listed{offset, minLen, listedMinLen, rng() % 16 == 0});
      const uint32_t shared = entries.size() == 1 ? 0 : CommonLength(text, entries[entries.size() - 2].offset, offset);
      MatchWindowIndex_Push(&index, &list, static_cast<uint32_t>(entries.size()), listedMinLen, shared);
    }
    uint32_t deepest = 0;
    for (const Listed& e : entries) deepest = std::max(deepest, CommonLength(text, e.offset, query));
    // A best found elsewhere first, or none.
    Best start;
    if (rng() % 2 == 0) start = Best{static_cast<uint32_t>(rng() % (entries.size() + 2)), static_cast<uint32_t>(rng() % (deepest + 1))};

    Best expected = start;
    for (uint32_t k = static_cast<uint32_t>(entries.size()); k >= 1; --k) {
      const uint32_t length = CommonLength(text, entries[k - 1].offset, query);
      if (Beats(k, length, entries[k - 1], expected)) expected = Best{k, length};
    }
    Best got = start;
    Visitor visitor{&text, &entries, query, deepest, &got};
    MatchWindowIndex_Walk(&index, list, visitor);
    ASSERT_EQ(got.entry, expected.entry) << "round " << round;
    ASSERT_EQ(got.length, expected.length) << "round " << round;
    measuredTotal += visitor.measured;
    listedTotal += static_cast<int>(entries.size());
    MatchWindowIndex_Free(&index);
  }
  // Most matches follow from shared lengths instead of being measured.
  EXPECT_LT(measuredTotal, listedTotal / 4);
}

}  // namespace
