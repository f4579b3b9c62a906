// The match model's compact suffix automaton in lockstep with the straightforward one: after
// every extension each state must have the same len, link and transitions. Inputs that repeat
// from their first byte make leaves with transitions of their own; wide alphabets fill the
// larger transition blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "helpers/plain_suffix_automaton.h"
#include "match/match_suffix_automaton.h"

using namespace yurn;

namespace {

using Bytes = std::vector<uint8_t>;

// Owns both automata and frees them in the destructor, so a copy would free them twice. It keeps
// only a reference to the text, which must outlive it.
struct Lockstep {
  const Bytes& text;
  SuffixAutomaton* compact;
  PlainSam* plain;
  // Entry 0 stays 0, so an absent link or transition in the plain automaton compares equal to
  // handle 0 in the compact one.
  std::vector<SamHandle> compactOf;  // by plain handle
  std::vector<uint8_t> alphabet;

  explicit Lockstep(const Bytes& t) : text(t), compact(SuffixAutomaton_Create(t.data())), plain(PlainSam_Create()) {
    compactOf.assign(2, 0);
    compactOf[plain->root] = compact->root;
    std::vector<bool> seen(256, false);
    for (uint8_t c : t) seen[c] = true;
    for (int c = 0; c < 256; ++c)
      if (seen[c]) alphabet.push_back(static_cast<uint8_t>(c));
  }
  ~Lockstep() {
    SuffixAutomaton_Free(compact);
    PlainSam_Free(plain);
  }

  // The compact automaton gets no byte here and reads the next one from the text pointer given at
  // creation, so steps must run once per index, in order from 0.
  void Step(size_t i) {
    const PlainSamExtension want = PlainSam_Extend(plain, text[i]);
    const SamExtension got = SuffixAutomaton_Extend(compact);
    // Grows before the new handles are used as indexes: with two entries and carved at 2, the size
    // becomes 6.
    if (compactOf.size() <= plain->states->carved) compactOf.resize(2 * plain->states->carved + 2, 0);
    compactOf[want.leaf] = got.leaf;
    if (want.clone != 0) compactOf[want.clone] = got.clone;
    ASSERT_EQ(want.clone != 0, got.clone != 0) << "byte " << i;
    if (want.clone != 0) {
      // The split state was mapped in an earlier step, so this shows that both sides cloned the
      // same state.
      ASSERT_EQ(compactOf[want.split], got.split) << "byte " << i;
    }
    ASSERT_EQ(got.linkLen, Sam_Len(compact, Sam_Link(compact, got.leaf))) << "byte " << i;
  }

  // Returns the first mismatch as text, or an empty string when all states agree.
  std::string Differences(size_t i) const {
    for (PlainSamHandle s = 1; s <= plain->states->carved; ++s) {
      const SamHandle c = compactOf[s];
      const PlainSamState* p = PlainSamAt(plain, s);
      if (Sam_Len(compact, c) != p->len || Sam_Link(compact, c) != compactOf[p->link])
        return "len or link of state " + std::to_string(s) + " after byte " + std::to_string(i);
      // Bytes absent from the text are not queried.
      for (uint8_t b : alphabet)
        if (SuffixAutomaton_Next(compact, c, b) != compactOf[PlainSam_Next(plain, s, b)])
          return "transition by " + std::to_string(b) + " of state " + std::to_string(s) + " after byte " +
                 std::to_string(i);
    }
    return "";
  }
};

void ExpectLockstep(const std::string& name, const Bytes& text, size_t checkEvery) {
  Lockstep run(text);
  for (size_t i = 0; i < text.size(); ++i) {
    run.Step(i);
    // A failed ASSERT inside Step leaves only Step, so the loop has to stop here. The flag covers
    // the whole running test, so cases after a failed one end after their first step.
    if (::testing::Test::HasFatalFailure()) return;
    // The last byte is checked whatever the interval: 6000 bytes at 97 compare after bytes 0, 97,
    // ... 5917 and then 5999.
    if (i % checkEvery == 0 || i + 1 == text.size()) {
      const std::string diff = run.Differences(i);
      ASSERT_EQ(diff, "") << name;
    }
  }
  EXPECT_EQ(run.compact->failed, 0) << name;
}

// Values run from 0 to symbols - 1, and a fixed seed gives the same bytes on every run.
Bytes Random(size_t n, int symbols, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& c : b) c = static_cast<uint8_t>(rng() % symbols);
  return b;
}

// The unit must not be empty, and the last copy may be cut: 500 bytes of a 7-byte unit end after
// its third byte.
Bytes Repeated(const std::string& unit, size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(unit[i % unit.size()]);
  return b;
}

TEST(MatchSuffixAutomaton, CompactMatchesPlainStateByState) {
  struct Case {
    std::string name;
    Bytes text;
    size_t checkEvery;
  };
  std::vector<Case> cases = {
      {"run", Repeated("a", 400), 1},
      {"period 2", Repeated("ab", 400), 1},
      {"period 7", Repeated("abcabda", 500), 1},
      {"fibonacci-like", Repeated("abaababaabaab", 500), 1},
  };
  for (int symbols : {2, 3, 4, 26})
    cases.push_back({"alphabet of " + std::to_string(symbols), Random(700, symbols, 3u + symbols), 1});
  // A comparison visits every state for each byte of the alphabet, so this wide case is compared
  // only at intervals.
  cases.push_back({"all bytes", Random(6000, 256, 5), 97});
  // A prefix that comes back after other bytes: its leaves gain transitions.
  Bytes back = Random(300, 3, 9);
  // Copied out first, because inserting a vector's own range into itself is not allowed.
  const Bytes head(back.begin(), back.begin() + 150);
  for (int k = 0; k < 4; ++k) back.insert(back.end(), head.begin(), head.end());
  cases.push_back({"prefix repeated", back, 1});
  for (const Case& c : cases) ExpectLockstep(c.name, c.text, c.checkEvery);
}

// A list of n transitions lives in the smallest block class that holds n.
TEST(MatchSuffixAutomaton, ListsTakeTheSmallestBlockClassThatHoldsThem) {
  for (uint32_t count = 2; count <= 256; ++count) {
    const uint32_t blockClass = SamBlocks_ClassOf(count);
    ASSERT_LT(blockClass, kSamBlockClasses) << count;
    EXPECT_GE(SamBlocks_Slots(blockClass), count) << count;
    // Class 0 has no smaller class, and the unsigned subtraction would wrap.
    if (blockClass > 0) {
      EXPECT_LT(SamBlocks_Slots(blockClass - 1), count) << count;
    }
  }
}

}  // namespace
