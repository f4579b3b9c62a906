// The walk over a list of entries whose minLen wrapped: from one measured match and the
// lengths neighbours share, it must find the entry a search of every entry finds (the longest
// eligible match, the newest of equal ones), whatever the minLens, stale ones included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "match/match_window_index.h"

using namespace yurn;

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

// Periodic text, with sparse mutations or cut into runs of random lengths by a foreign byte:
// histories agree for lengths of every size, and entries a period apart share ever less.
std::vector<uint8_t> Text(size_t n, size_t period, std::mt19937& rng) {
  std::vector<uint8_t> text(n);
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<uint8_t>('a' + i % period);
  if (rng() % 2 == 0) {
    const uint32_t gap = 20 + rng() % 400;
    for (auto& c : text)
      if (rng() % gap == 0) c = static_cast<uint8_t>('a' + rng() % 3);
  } else {
    for (size_t i = rng() % 300; i < n; i += 1 + rng() % 600) text[i] = 'Z';
  }
  return text;
}

TEST(MatchWindowWalk, FindsWhatASearchOfEveryEntryFinds) {
  std::mt19937 rng(11);
  int measuredTotal = 0;
  int listedTotal = 0;
  for (int round = 0; round < 1500; ++round) {
    const uint32_t period = 1 + rng() % 7;
    const std::vector<uint8_t> text = Text(2000 + rng() % 4000, period, rng);
    const uint32_t query = static_cast<uint32_t>(text.size());
    std::vector<Listed> entries;
    MatchWindowIndex index;
    MatchWindowIndex_Init(&index, text.data());
    PoolHandle list = 0;
    const bool inPhase = rng() % 2 == 0;
    for (uint32_t offset = kContext + rng() % 50; offset < query;
         offset += inPhase && rng() % 8 != 0 ? period : 1 + rng() % (2 * period)) {
      // Often just at the entry's own match, where eligibility turns.
      const uint32_t own = CommonLength(text, offset, query) + rng() % 3;
      const uint32_t anyMinLen = rng() % 2 == 0 ? rng() % 16 : rng() % 3000;
      const uint32_t listedMinLen = rng() % 3 == 0 ? (own > 0 ? own - 1 : 0) : anyMinLen;
      const uint32_t minLen = rng() % 4 == 0 ? listedMinLen + rng() % 500 : listedMinLen;
      entries.push_back(Listed{offset, minLen, listedMinLen, rng() % 16 == 0});
      const uint32_t shared = entries.size() == 1 ? 0 : CommonLength(text, entries[entries.size() - 2].offset, offset);
      MatchWindowIndex_Push(&index, &list, static_cast<uint32_t>(entries.size()), listedMinLen, shared);
    }
    uint32_t deepest = 0;
    for (const Listed& e : entries) deepest = std::max(deepest, CommonLength(text, e.offset, query));
    // A best found elsewhere first, or none.
    Best start;
    if (rng() % 2 == 0) {
      // Often exactly the match of some entry, so that ties and near misses occur.
      const size_t k = rng() % entries.size();
      const uint32_t some = rng() % 2 == 0 || k == 0 ? CommonLength(text, entries[k].offset, query)
                                                     : CommonLength(text, entries[k - 1].offset, entries[k].offset);
      const uint32_t nearSome = some + rng() % 2 - (some > 0 ? rng() % 2 : 0);
      const uint32_t length =
          rng() % 3 == 0 ? static_cast<uint32_t>(rng() % (deepest + 1)) : std::min<uint32_t>(deepest, nearSome);
      start = Best{static_cast<uint32_t>(rng() % (entries.size() + 2)), length};
    }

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

// Lists made of the lengths alone: shared lengths that fall, stay or rise at random, the
// matches they imply (an equal pair leaves the next match free to be longer), and minLens and
// a best so far placed just at those lengths, where every comparison of the walk turns.
struct TableVisitor {
  const std::vector<uint32_t>* lengths;  // entry k matches lengths[k - 1]
  const std::vector<Listed>* entries;
  uint32_t deepest;
  Best* best;

  bool Done(uint32_t entry) const { return best->length == deepest && best->entry > entry; }
  uint32_t Measure(uint32_t entry) const { return (*lengths)[entry - 1]; }
  void Try(uint32_t entry, uint32_t length) const {
    EXPECT_EQ(length, (*lengths)[entry - 1]) << "entry " << entry;
    if (Beats(entry, length, (*entries)[entry - 1], *best)) *best = Best{entry, length};
  }
  uint32_t ToBeatOlder(uint32_t entry) const { return best->entry >= entry ? best->length + 1 : best->length; }
};

TEST(MatchWindowWalk, FindsTheBestOverListsOfLengths) {
  std::mt19937 rng(12);
  for (int round = 0; round < 3000; ++round) {
    const size_t count = 1 + rng() % 200;
    // Newest first: node i (entry count - i) shares shared[i] with node i + 1.
    std::vector<uint32_t> shared(count);
    std::vector<uint32_t> newestFirst(count);
    newestFirst[0] = 12 + rng() % 200;
    uint32_t level = 12 + rng() % 200;
    const uint32_t falls = 3 + rng() % 7;  // in ten: mostly falling lists too, as in long runs
    for (size_t i = 0; i < count; ++i) {
      const uint32_t r = rng() % 10;
      level = r < falls && level > 15 ? level - 1 - rng() % 3 : r == falls ? level + rng() % 20 : level;
      shared[i] = rng() % 4 == 0 ? newestFirst[i] : level;
      if (i + 1 < count)
        newestFirst[i + 1] = shared[i] != newestFirst[i] ? std::min(shared[i], newestFirst[i])
                                                         : newestFirst[i] + (rng() % 2 == 0 ? 0 : rng() % 30);
    }
    std::vector<uint32_t> lengths(count);
    std::vector<Listed> entries(count);
    for (size_t i = 0; i < count; ++i) {
      const uint32_t length = newestFirst[i];
      lengths[count - 1 - i] = length;
      const uint32_t minLen = rng() % 2 == 0 ? length - 1 + rng() % 3 : rng() % 250;
      const uint32_t listed = rng() % 4 == 0 ? minLen - std::min<uint32_t>(minLen, rng() % 20) : minLen;
      entries[count - 1 - i] = Listed{0, minLen, listed, rng() % 16 == 0};
    }
    Best targeted;
    if (count > 2 && rng() % 4 == 0) {
      // A best just below what an entry shares with the next, that entry not eligible and the
      // next one eligible: the next wins only if the walk does not pass it.
      const size_t i = rng() % (count - 1);
      const uint32_t k = static_cast<uint32_t>(count - i);
      entries[k - 1].minLen = entries[k - 1].listedMinLen = lengths[k - 1] + 1;
      entries[k - 2] = Listed{0, kContext, kContext, false};
      targeted = Best{static_cast<uint32_t>(count + 1), shared[i] - 1};
    }
    MatchWindowIndex index;
    MatchWindowIndex_Init(&index, nullptr);
    PoolHandle list = 0;
    for (size_t k = 1; k <= count; ++k) {
      const size_t i = count - k;  // node index, newest first, of entry k
      MatchWindowIndex_Push(&index, &list, static_cast<uint32_t>(k), entries[k - 1].listedMinLen,
                            i + 1 < count ? shared[i] : 0);
    }
    const uint32_t deepest = *std::max_element(lengths.begin(), lengths.end());
    Best start = targeted;
    if (targeted.entry != 0) {
      start.length = std::min(start.length, deepest);
    } else if (rng() % 3 != 0) {
      const uint32_t near = rng() % 2 == 0 ? shared[rng() % count] : lengths[rng() % count];
      start = Best{static_cast<uint32_t>(rng() % (count + 2)), std::min<uint32_t>(deepest, near - rng() % 2)};
    }
    Best expected = start;
    for (uint32_t k = static_cast<uint32_t>(count); k >= 1; --k)
      if (Beats(k, lengths[k - 1], entries[k - 1], expected)) expected = Best{k, lengths[k - 1]};
    Best got = start;
    TableVisitor visitor{&lengths, &entries, deepest, &got};
    MatchWindowIndex_Walk(&index, list, visitor);
    ASSERT_EQ(got.entry, expected.entry) << "round " << round;
    ASSERT_EQ(got.length, expected.length) << "round " << round;
    MatchWindowIndex_Free(&index);
  }
}

}  // namespace
