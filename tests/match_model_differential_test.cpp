// The fast match search against the plain walk: over generated repetitive inputs and the
// corpus, every lookup must choose the same entry at the same length and see the same
// longest match (hence the same minLen), with predictions scored by the real next byte.
// A failure names the first position where the two differ.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "match/match_model.h"
#include "match/match_model_impl.h"
#include "helpers/match_model_reference.h"
#include "match/match_suffix_automaton.h"
#include "support/history_pad.h"

using namespace yurn;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kBudget = 0xFFFFFFFFu;  // let the model switch by its own work budget

struct Outcome {
  bool same = true;
  std::string where;
  uint32_t lookups = 0;
  bool switched = false;
};

// Runs both models over `data`, looking up the positions where `query` is set. The model
// under test switches to the fast search after `switchAfter` lookups.
Outcome Compare(const Bytes& data, const std::vector<bool>& query, uint32_t switchAfter) {
  Bytes buffer(kHistoryPad + data.size() + kDataSpare, 0);
  FillHistoryPad(buffer.data());
  std::memcpy(buffer.data() + kHistoryPad, data.data(), data.size());
  const uint8_t* start = buffer.data();
  MatchModelReference* reference = MatchModelReference_Create(start);
  MatchModel* model = MatchModel_Create(nullptr, start);
  if (switchAfter != kBudget) MatchModel_SwitchAfter(model, switchAfter);
  Outcome out;
  for (size_t i = 0; i < data.size() && out.same; ++i) {
    if (!query[i]) continue;
    const uint8_t* p = start + kHistoryPad + i;
    const MatchLookup want = MatchModelReference_Find(reference, p);
    const MatchFound got = MatchModel_FindFull(model, p);
    out.lookups++;
    // The model names an entry by its position.
    const uint32_t wantPos = want.entry == 0 ? 0 : MatchModelReference_Entry(reference, want.entry)->pos;
    if (wantPos != got.entry || want.length != got.length || want.maxLen != got.maxLen) {
      out.same = false;
      out.where = "position " + std::to_string(i) + " (lookup " + std::to_string(out.lookups) + "): plain walk entry at " +
                  std::to_string(wantPos) + " length " + std::to_string(want.length) + " maxLen " +
                  std::to_string(want.maxLen) + ", fast entry at " + std::to_string(got.entry) + " length " +
                  std::to_string(got.length) + " maxLen " + std::to_string(got.maxLen) +
                  (MatchModel_UsesFastSearch(model) ? " (fast search)" : " (plain walk)");
      break;
    }
    if (want.entry == 0) continue;
    MatchReferenceEntry* e = MatchModelReference_Entry(reference, want.entry);
    if (start[e->pos] == *p) {
      e->hits++;
      MatchModel_NoteRight(model, got.entry);
    } else {
      e->minLen = static_cast<uint16_t>(want.length + kMatchWrongPenalty);
      MatchModel_NoteWrong(model, got.entry, got.length);
    }
  }
  out.switched = MatchModel_UsesFastSearch(model);
  MatchModel_Free(model);
  MatchModelReference_Free(reference);
  return out;
}

// --- generated inputs ---------------------------------------------------------------------

Bytes RandomAlphabet(size_t n, int symbols, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& c : b) c = static_cast<uint8_t>('a' + rng() % symbols);
  return b;
}

// A random pattern of the given period, repeated, with a mutation every `gap` bytes on average.
Bytes Periodic(size_t n, size_t period, size_t gap, int symbols, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes pattern(period);
  for (auto& c : pattern) c = static_cast<uint8_t>('a' + rng() % symbols);
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = pattern[i % period];
  if (gap != 0)
    for (size_t i = 0; i < n; ++i)
      if (rng() % gap == 0) b[i] = static_cast<uint8_t>('a' + rng() % (symbols + 1));
  return b;
}

Bytes Log(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  static const char* const kLevels[] = {"INFO", "WARN", "DEBUG"};
  std::string s;
  for (unsigned counter = 0; s.size() < n; ++counter) {
    s += "12:" + std::to_string(10 + counter / 60 % 50) + ":" + std::to_string(10 + counter % 60) + " [" +
         kLevels[rng() % 3] + "] request " + std::to_string(counter) + " took " + std::to_string(rng() % 90) +
         " ms\n";
  }
  s.resize(n);
  return Bytes(s.begin(), s.end());
}

// A random block copied again and again, each copy with a few edits.
Bytes BlockCopies(size_t n, size_t block, int edits, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b = RandomAlphabet(block, 20, seed + 1);
  while (b.size() < n) {
    Bytes copy(b.end() - static_cast<std::ptrdiff_t>(block), b.end());
    for (int e = 0; e < edits; ++e) copy[rng() % block] = static_cast<uint8_t>('A' + rng() % 26);
    b.insert(b.end(), copy.begin(), copy.end());
  }
  b.resize(n);
  return b;
}

std::vector<bool> Every(size_t n, size_t step, size_t offset = 0) {
  std::vector<bool> q(n, false);
  for (size_t i = offset; i < n; i += step) q[i] = true;
  return q;
}

// Literal positions of a long-match front end: runs of 64 bytes and more are skipped now and
// then, single literals and short stretches stay.
std::vector<bool> LiteralPositions(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<bool> q(n, true);
  for (size_t i = 0; i < n;) {
    if (rng() % 8 == 0) {
      const size_t skip = 64 + rng() % 400;
      for (size_t j = i; j < i + skip && j < n; ++j) q[j] = false;
      i += skip;
    } else {
      i += 1 + rng() % 3;
    }
  }
  return q;
}

struct Case {
  std::string name;
  Bytes data;
  std::vector<bool> query;
};

void ExpectSameEverywhere(const Case& c, const std::vector<uint32_t>& switches) {
  for (uint32_t s : switches) {
    const Outcome out = Compare(c.data, c.query, s);
    EXPECT_TRUE(out.same) << c.name << ", switch after " << (s == kBudget ? std::string("budget") : std::to_string(s))
                          << ": first difference at " << out.where;
  }
}

TEST(MatchSuffixAutomaton, CommonSuffixIsTheDepthOfTheLowestCommonAncestor) {
  for (int symbols : {1, 2, 3}) {
    const Bytes s = RandomAlphabet(300, symbols, 7 + symbols);
    SuffixAutomaton* sam = SuffixAutomaton_Create(s.data());
    std::vector<SamHandle> prefix = {sam->root};
    for (size_t i = 0; i < s.size(); ++i) {
      SuffixAutomaton_Extend(sam);
      prefix.push_back(sam->last);
    }
    auto depthOf = [&](SamHandle v) {
      int d = 0;
      for (; v != 0; v = Sam_Link(sam, v)) ++d;
      return d;
    };
    for (size_t a = 0; a < prefix.size(); a += 7) {
      for (size_t b = a + 1; b < prefix.size(); b += 3) {
        size_t brute = 0;
        while (brute < a && s[a - 1 - brute] == s[b - 1 - brute]) ++brute;
        SamHandle x = prefix[a], y = prefix[b];
        int dx = depthOf(x), dy = depthOf(y);
        while (dx > dy) x = Sam_Link(sam, x), --dx;
        while (dy > dx) y = Sam_Link(sam, y), --dy;
        while (x != y) x = Sam_Link(sam, x), y = Sam_Link(sam, y);
        ASSERT_EQ(Sam_Len(sam, x), brute) << "prefixes " << a << " and " << b;
      }
    }
    SuffixAutomaton_Free(sam);
  }
}

TEST(MatchModelDifferential, SmallAlphabets) {
  for (int symbols = 2; symbols <= 4; ++symbols) {
    const size_t n = 40000;
    const Bytes data = RandomAlphabet(n, symbols, 100 + symbols);
    ExpectSameEverywhere({"alphabet of " + std::to_string(symbols), data, Every(n, 1)}, {0, 5000, kBudget});
    ExpectSameEverywhere({"alphabet of " + std::to_string(symbols) + ", literals", data, LiteralPositions(n, 3)}, {0});
  }
}

TEST(MatchModelDifferential, PeriodsWithSparseMutations) {
  for (size_t period = 1; period <= 40; ++period) {
    // Shorter inputs for short periods: the plain walk's cost grows with the repeats.
    const size_t n = period < 4 ? 2500 : period < 12 ? 5000 : 9000;
    const Bytes data = Periodic(n, period, 700, 2 + period % 3, static_cast<uint32_t>(period));
    ExpectSameEverywhere({"period " + std::to_string(period), data, Every(n, 1)}, {0, 1000});
    const Bytes clean = Periodic(n, period, 0, 2 + period % 3, static_cast<uint32_t>(period));
    ExpectSameEverywhere({"clean period " + std::to_string(period) + ", literals", clean, LiteralPositions(n, 5)}, {0});
  }
}

TEST(MatchModelDifferential, LogsAndBlockCopies) {
  const Bytes log = Log(60000, 11);
  ExpectSameEverywhere({"log", log, Every(log.size(), 1)}, {0, 20000, kBudget});
  ExpectSameEverywhere({"log, literals", log, LiteralPositions(log.size(), 9)}, {0});
  const Bytes copies = BlockCopies(40000, 3000, 4, 21);
  ExpectSameEverywhere({"block copies", copies, Every(copies.size(), 1)}, {0, 7000});
  ExpectSameEverywhere({"block copies, literals", copies, LiteralPositions(copies.size(), 2)}, {0});
}

// Matches past 65535 and 99999 bytes, where minLen wraps; the lookups are sparse so that
// the plain walk's long comparisons stay affordable.
TEST(MatchModelDifferential, RunsAndPeriodsBeyond64K) {
  {
    Bytes run(240000, 'a');
    run[150000] = 'b';  // a wrong prediction after 99999 matching bytes
    run[190000] = 'c';
    std::vector<bool> q = Every(run.size(), 997);
    for (size_t i = 149990; i < 150400; ++i) q[i] = true;
    for (size_t i = 215000; i < 216000; i += 3) q[i] = true;
    ExpectSameEverywhere({"run of 240000", run, q}, {0, 120});
  }
  {
    const Bytes data = Periodic(230000, 7, 40000, 3, 77);
    ExpectSameEverywhere({"period 7, sparse mutations", data, Every(data.size(), 431, 5)}, {0, 200});
  }
  {
    const Bytes copies = BlockCopies(300000, 70000, 3, 5);
    ExpectSameEverywhere({"70000-byte block copies", copies, Every(copies.size(), 23)}, {0, 3000});
    ExpectSameEverywhere({"70000-byte block copies, literals", copies, LiteralPositions(copies.size(), 8)}, {});
  }
  {
    const Bytes copies = BlockCopies(330000, 110000, 2, 6);
    ExpectSameEverywhere({"110000-byte block copies", copies, Every(copies.size(), 37)}, {0});
  }
}

// Copies of one long random block, each with its own scattered edits: matches far past
// 65535 bytes end at edits (wrong predictions that wrap minLen), and after an edit the
// shorter matches meet entries whose minLen wrapped. Lookups are dense around the edits
// and where matches pass 65535 and 99999 bytes.
struct EditedCopies {
  Bytes data;
  std::vector<bool> query;
};

EditedCopies LongEditedCopies(size_t block, int copies, size_t editGap, int symbols, uint32_t seed) {
  std::mt19937 rng(seed);
  EditedCopies c;
  c.data = RandomAlphabet(block, symbols, seed + 1);
  std::vector<size_t> marks;
  for (int k = 1; k < copies; ++k) {
    const size_t base = c.data.size();
    Bytes copy(c.data.begin(), c.data.begin() + static_cast<std::ptrdiff_t>(block));
    for (size_t at = rng() % editGap; at < block; at += editGap / 2 + rng() % editGap) {
      copy[at] = static_cast<uint8_t>('a' + (copy[at] - 'a' + 1 + rng() % (symbols - 1)) % symbols);
      marks.push_back(base + at);
      marks.push_back(base + at + kAllEligibleLen);
      marks.push_back(base + at + kMatchMaxLen);
    }
    marks.push_back(base + kAllEligibleLen);
    marks.push_back(base + kMatchMaxLen);
    c.data.insert(c.data.end(), copy.begin(), copy.end());
  }
  c.query = Every(c.data.size(), 11);
  for (size_t m : marks)
    for (size_t i = m > 40 ? m - 40 : 0; i < m + 300 && i < c.data.size(); ++i) c.query[i] = true;
  return c;
}

TEST(MatchModelDifferential, LongCopiesWithEdits) {
  struct Shape {
    size_t block;
    int copies;
    size_t editGap;
    int symbols;
  };
  uint32_t seed = 40;
  for (const Shape& s : {Shape{200000, 4, 110000, 4}, Shape{150000, 4, 90000, 2}, Shape{80000, 5, 20000, 3}}) {
    const EditedCopies c = LongEditedCopies(s.block, s.copies, s.editGap, s.symbols, ++seed);
    const std::string name = "copies of " + std::to_string(s.block) + " bytes";
    ExpectSameEverywhere({name, c.data, c.query}, {0, 20000});
    ExpectSameEverywhere({name + ", literals", c.data, LiteralPositions(c.data.size(), seed)}, {0});
  }
  // Entries that share 65535 bytes with the position but not its deepest match: the search
  // passes newer, shorter ones before the older entry that matches longest.
  Bytes block = RandomAlphabet(90000, 5, 99);
  Bytes data = block;
  Bytes second = RandomAlphabet(20000, 5, 98);
  second.insert(second.end(), block.begin() + 20000, block.end());
  Bytes third = RandomAlphabet(5000, 5, 97);
  third.insert(third.end(), block.begin() + 5000, block.end());
  data.insert(data.end(), second.begin(), second.end());
  data.insert(data.end(), third.begin(), third.end());
  std::vector<bool> q = Every(data.size(), 13);
  for (size_t base : {size_t{0}, size_t{90000}, size_t{180000}})
    for (size_t i = base + 85000; i < base + 90000; ++i) q[i] = true;
  ExpectSameEverywhere({"nested long copies", data, q}, {0});
}

// Long repeats mixed with many short fragments of the repeated block: copies of a block of
// more than 64 KB (a random one, or one of period 5), then fragments of it after a foreign
// byte, some followed by a long re-copy. Minimum lengths wrap in the copies, so the fragments
// and re-copies meet many entries whose minLen wrapped, and misses follow long matches.
// Lookups are sparse, and dense where a fragment or a re-copy begins.
EditedCopies LongRepeatsWithFragments(bool periodic, int symbols, int copies, int fragments, uint32_t seed) {
  std::mt19937 rng(seed);
  const size_t n = 70000 + rng() % 5000;
  const Bytes block = periodic ? Periodic(n, 5, 0, symbols, seed + 1) : RandomAlphabet(n, symbols, seed + 1);
  EditedCopies c;
  std::vector<size_t> marks;
  auto append = [&](size_t from, size_t length) {
    marks.push_back(c.data.size());
    c.data.insert(c.data.end(), block.begin() + static_cast<std::ptrdiff_t>(from),
                  block.begin() + static_cast<std::ptrdiff_t>(from + length));
  };
  auto foreign = [&] { c.data.push_back(static_cast<uint8_t>('A' + rng() % 26)); };
  for (int k = 0; k < copies; ++k) {
    const size_t from = k == 0 ? 0 : rng() % 50;
    append(from, n - from);
    marks.push_back(c.data.size() - n + from + kAllEligibleLen);
    foreign();
  }
  for (int f = 0; f < fragments; ++f) {
    const size_t length = 12 + rng() % (rng() % 3 == 0 ? 3000 : 60);
    foreign();
    append(rng() % (n - length), length);
    if (rng() % 4 == 0) {
      const size_t again = 60000 + rng() % (n - 60000);
      append(rng() % (n - again + 1), again);
    }
  }
  c.query = Every(c.data.size(), periodic ? 211 : 17);
  for (size_t m : marks)
    for (size_t i = m; i < m + 120 && i < c.data.size(); ++i) c.query[i] = true;
  return c;
}

TEST(MatchModelDifferential, LongRepeatsWithShortFragments) {
  struct Shape {
    const char* name;
    bool periodic;
    int symbols;
    int copies;
    int fragments;
  };
  uint32_t seed = 60;
  for (const Shape& s : {Shape{"period 5", true, 3, 2, 40}, Shape{"4 letters", false, 4, 3, 60},
                         Shape{"2 letters", false, 2, 3, 40}}) {
    const EditedCopies c = LongRepeatsWithFragments(s.periodic, s.symbols, s.copies, s.fragments, ++seed);
    ExpectSameEverywhere({std::string("long repeats, ") + s.name, c.data, c.query}, {0});
  }
  // Three copies of one block, each followed by another byte than the one before: past the
  // end of the third, the newest entry of the deepest match is followed by the wrong byte and
  // the older one by the right one. Every position is looked up.
  const Bytes block = RandomAlphabet(80000, 4, 77);
  Bytes data;
  for (uint8_t follower : {'X', 'Y', 'X', 'Z'}) {
    data.insert(data.end(), block.begin(), block.end());
    data.insert(data.end(), 300, follower);
  }
  ExpectSameEverywhere({"copies with different followers", data, Every(data.size(), 1)}, {0});
}

// An entry whose minLen wrapped when it was made (a copy matched for more than 65535 bytes)
// predicts wrong at a match of 65530 bytes, so its minLen wraps again, to 4: it is eligible
// at short matches from then on, and must win there over the older entry of the same bytes.
TEST(MatchModelDifferential, MinLenWrappedAgainByAWrongPrediction) {
  const Bytes block = RandomAlphabet(140000, 4, 31);
  constexpr size_t kFirstEdit = 10000;
  constexpr size_t kWrongAt = kFirstEdit + 65531;
  Bytes edited = block;
  edited[kFirstEdit] = edited[kFirstEdit] == 'a' ? 'b' : 'a';
  edited[kWrongAt] = edited[kWrongAt] == 'a' ? 'b' : 'a';
  Bytes data;
  std::vector<size_t> copies;
  for (const Bytes* copy : std::vector<const Bytes*>{&block, &block, &edited}) {
    copies.push_back(data.size());
    data.insert(data.end(), copy->begin(), copy->end());
    data.push_back('Q');
  }
  const size_t fragment = data.size() + 1;
  data.push_back('T');
  data.insert(data.end(), block.begin() + kWrongAt - 100, block.begin() + kWrongAt + 20);
  std::vector<bool> q(data.size(), false);
  for (size_t c : copies)
    for (size_t i = c + kWrongAt - 5; i <= c + kWrongAt + 5; ++i) q[i] = true;
  for (size_t i = fragment; i < data.size(); ++i) q[i] = true;
  ExpectSameEverywhere({"minLen wrapped again", data, q}, {0});
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(MatchModelDifferential, Corpus) {
  const std::string dir = std::string(YURN_SHARED_DIR) + "/corpus/";
  struct File {
    const char* name;
    size_t dense;  // bytes looked up at every position (the rest sparsely)
  };
  for (const File& f : {File{"canterbury/alice29.txt", 200000}, File{"canterbury/lcet10.txt", 500000},
                        File{"canterbury/cp.html", 30000}, File{"canterbury/ptt5", 4000},
                        File{"canterbury/kennedy.xls", 300000}, File{"canterbury/sum", 40000},
                        File{"artificial/alphabet.txt", 2500}, File{"artificial/aaa.txt", 1500},
                        File{"artificial/random.txt", 100000}}) {
    const Bytes data = ReadFile(dir + f.name);
    ASSERT_FALSE(data.empty()) << f.name;
    std::vector<bool> q(data.size(), false);
    for (size_t i = 0; i < data.size(); ++i) q[i] = i < f.dense || i % 1009 == 0;
    ExpectSameEverywhere({f.name, data, q}, {0, kBudget});
  }
}

}  // namespace
