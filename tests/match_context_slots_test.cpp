// The plain walk's context index: looked up at every position as the walk does, each lookup
// must find the newest earlier position with the same twelve bytes (or none), while the table
// grows, the positions outgrow the bits left for tags, and contexts crowd into shared lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "match/match_context_slots.h"

using namespace yurn;

namespace {

constexpr uint32_t kContext = 12;

// Looks up and then records every position from the twelfth on.
void ExpectEveryLookupFindsTheNewest(const std::vector<uint8_t>& data) {
  MatchContextSlots slots;
  ASSERT_TRUE(MatchContextSlots_Init(&slots));
  std::unordered_map<std::string, uint32_t> newest;
  const uint8_t* start = data.data();
  for (uint32_t pos = kContext; pos <= data.size(); ++pos) {
    ASSERT_TRUE(MatchContextSlots_Reserve(&slots, start, pos));
    const MatchContextSlot slot = MatchContextSlots_Find(&slots, start, start + pos);
    const std::string context(start + pos - kContext, start + pos);
    const auto known = newest.find(context);
    ASSERT_EQ(slot.newest, known == newest.end() ? 0u : known->second) << "at position " << pos;
    MatchContextSlots_Set(&slots, slot, pos);
    newest[context] = pos;
  }
  EXPECT_EQ(slots.count, newest.size());
  MatchContextSlots_Free(&slots);
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t symbols, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> data(n);
  for (auto& byte : data) byte = static_cast<uint8_t>('a' + rng() % symbols);
  return data;
}

// Few symbols: contexts recur and new ones keep coming, past 2^19 positions and several
// doublings of the table.
TEST(MatchContextSlots, RecurringContextsThroughGrowthAndWiderPositions) {
  ExpectEveryLookupFindsTheNewest(RandomBytes(600000, 3, 7));
}

// Every context differs from the others in its last byte only: all start in one line and
// spill far past it, and only the tags and the bytes tell them apart.
TEST(MatchContextSlots, ContextsSharingTheirFirstElevenBytes) {
  const std::string prefix = "elevenbytes";
  std::vector<uint8_t> data;
  for (int round = 0; round < 3; ++round) {
    for (int last = 0; last < 256; ++last) {
      data.insert(data.end(), prefix.begin(), prefix.end());
      data.push_back(static_cast<uint8_t>(last));
    }
  }
  ExpectEveryLookupFindsTheNewest(data);
}

// One context over and over: its slot keeps only the newest position, across every widening.
TEST(MatchContextSlots, ARunKeepsOneSlot) {
  ExpectEveryLookupFindsTheNewest(std::vector<uint8_t>(70000, 'z'));
}

}  // namespace
