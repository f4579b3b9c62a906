// The match model's rules on small hand-made histories: which earlier position is chosen,
// at what length, and how minLen and hits change.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "coding/bit_io.h"
#include "coding/fast_arith.h"
#include "match/match_model.h"
#include "match/match_model_impl.h"
#include "helpers/match_model_reference.h"
#include "support/history_pad.h"

using namespace yurn;

namespace {

// A data buffer with the history pad in front and spare bytes behind.
struct Buffer {
  std::vector<uint8_t> bytes;
  explicit Buffer(const std::string& data) : bytes(kHistoryPad + data.size() + kDataSpare, 0) {
    FillHistoryPad(bytes.data());
    std::memcpy(bytes.data() + kHistoryPad, data.data(), data.size());
  }
  const uint8_t* start() const { return bytes.data(); }
  const uint8_t* at(size_t i) const { return bytes.data() + kHistoryPad + i; }
};

// An exclusion set over a local array (cleared by a fresh stamp per byte).
struct Exclusion {
  uint8_t entries[256] = {};
  ExclusionSet set{256, 1, entries};
  void Clear() {
    if (++set.stamp == 256) {
      std::memset(entries, 0, sizeof entries);
      set.stamp = 1;
    }
  }
};

// Every case runs with the plain walk and with the fast search from the first lookup.
class MatchModelRules : public ::testing::TestWithParam<bool> {};

MatchModel* NewModel(FastArith* arith, const uint8_t* start, bool fast) {
  MatchModel* model = MatchModel_Create(arith, start);
  if (model != nullptr) MatchModel_SwitchAfter(model, fast ? 0 : UINT32_MAX);
  return model;
}

// A coder over an output buffer and a match model over a data buffer.
struct Coding {
  std::vector<uint8_t> out;
  BitIO* bitio;
  FastArith* arith;
  MatchModel* model;
  Coding(const Buffer& data, bool decoding, const std::vector<uint8_t>& stream = {}) : out(1 << 16, 0) {
    const bool fast = MatchModelRules::GetParam();
    std::copy(stream.begin(), stream.end(), out.begin());
    bitio = BitIO_Init(out.data(), out.size());
    arith = FastArithInit(bitio);
    if (decoding) {
      BitIO_StartRead(bitio);
      FastArithDecodeStart(arith);
    } else {
      FastArithEncodeStart(arith);
    }
    model = NewModel(arith, data.start(), fast);
  }
  ~Coding() {
    MatchModel_Free(model);
    FastArithFree(arith);
    BitIO_Free(bitio);
  }
};

const std::string kContext = "0123456789AB";

TEST_P(MatchModelRules, FirstOccurrenceIsInsertedWithMinLenOneAndSecondPredicts) {
  // X ctx c ... Y ctx ? ... Z ctx ?: the histories agree on the twelve bytes only.
  const std::string text = "X" + kContext + "c" + "pq" + "Y" + kContext + "c" + "rs" + "Z" + kContext + "?";
  Buffer data(text);
  Coding c(data, false);
  Exclusion x;
  const size_t first = 13, second = first + 16, third = second + 16;
  for (size_t i = 0; i <= third; ++i) {
    x.Clear();
    if (i == second) {
      EXPECT_EQ(MatchModel_Encode(c.model, 'c', data.at(i), &x.set), -1) << "a right prediction codes the byte";
    } else if (i == third) {
      const MatchChoice choice = MatchModel_Find(c.model, data.at(i));
      ASSERT_NE(choice.entry, 0u);
      EXPECT_EQ(choice.pos, data.at(first)) << "the second entry needs 13 bytes, the first only 1";
      EXPECT_EQ(choice.length, 12u);
      EXPECT_EQ(MatchModel_EntryMinLen(c.model, choice.entry), 1u);
      EXPECT_EQ(MatchModel_EntryHits(c.model, choice.entry), 2u);
    } else {
      const MatchChoice choice = MatchModel_Find(c.model, data.at(i));
      if (i <= first) {
        EXPECT_EQ(choice.entry, 0u) << "no earlier context at " << i;
      }
    }
  }
}

// A wrong prediction at length 12 raises minLen to 22: a later history that agrees with
// the entry for L bytes is predicted from it only when L >= 22.
TEST_P(MatchModelRules, WrongPredictionRaisesMinLenByTenAndExcludesTheByte) {
  struct Case {
    size_t agreeing;  // bytes before the context that the third history shares with the first
    bool chosen;
  };
  for (const Case& k : {Case{9, false}, Case{10, true}, Case{20, true}}) {
    const std::string before = "abcdefghijklmnopqrstuvwxyz";
    const std::string tail = before.substr(before.size() - k.agreeing);
    const std::string text = "#" + before + kContext + "c" + "Y" + kContext + "c" + "%" + tail + kContext + "?";
    Buffer data(text);
    Coding c(data, false);
    Exclusion x;
    const size_t first = 1 + before.size() + 12, second = first + 14, third = text.size() - 1;
    for (size_t i = 0; i <= third; ++i) {
      x.Clear();
      if (i == second) {
        EXPECT_EQ(MatchModel_Encode(c.model, 'd', data.at(i), &x.set), 0);
        EXPECT_TRUE(ExclusionSet_Contains(&x.set, 'c')) << "the wrong prediction is excluded";
        EXPECT_FALSE(ExclusionSet_Contains(&x.set, 'd'));
      } else if (i == third) {
        const MatchChoice choice = MatchModel_Find(c.model, data.at(i));
        EXPECT_EQ(choice.entry != 0, k.chosen) << "agreeing " << k.agreeing;
        if (choice.entry != 0) {
          EXPECT_EQ(choice.pos, data.at(first));
          EXPECT_EQ(choice.length, 12 + k.agreeing);
          EXPECT_EQ(MatchModel_EntryMinLen(c.model, choice.entry), 22u);
          EXPECT_EQ(MatchModel_EntryHits(c.model, choice.entry), 1u);
        }
      } else {
        MatchModel_Find(c.model, data.at(i));
      }
    }
  }
}

TEST_P(MatchModelRules, ExcludedPredictionIsNotCodedAndLeavesTheEntry) {
  const std::string text = "X" + kContext + "c" + "Y" + kContext + "c" + "Z" + kContext + "?";
  Buffer data(text);
  Coding c(data, false);
  Exclusion x;
  const size_t first = 13, second = 27, third = 41;
  for (size_t i = 0; i <= third; ++i) {
    x.Clear();
    if (i == second) {
      ExclusionSet_Add(&x.set, 'c');
      const FastArith before = *c.arith;
      EXPECT_EQ(MatchModel_Encode(c.model, 'c', data.at(i), &x.set), 0);
      EXPECT_EQ(c.arith->low, before.low);
      EXPECT_EQ(c.arith->range, before.range);
      EXPECT_EQ(c.arith->pending, before.pending);
      EXPECT_EQ(c.bitio->bufPos, c.out.data());
    } else if (i == third) {
      const MatchChoice choice = MatchModel_Find(c.model, data.at(i));
      ASSERT_NE(choice.entry, 0u);
      EXPECT_EQ(choice.pos, data.at(first));
      EXPECT_EQ(MatchModel_EntryMinLen(c.model, choice.entry), 1u);
      EXPECT_EQ(MatchModel_EntryHits(c.model, choice.entry), 1u);
    } else {
      MatchModel_Find(c.model, data.at(i));
    }
  }
}

// Only a few positions are looked up, so the long comparisons stay cheap.
TEST_P(MatchModelRules, MatchStopsAt99999AndEqualLengthsChooseTheNewer) {
  const std::string text(200100, 'a');
  Buffer data(text);
  Coding c(data, false);
  const size_t a = 100020, b = 100030, q = 200000;
  EXPECT_EQ(MatchModel_Find(c.model, data.at(a)).entry, 0u);
  const MatchChoice atB = MatchModel_Find(c.model, data.at(b));
  ASSERT_NE(atB.entry, 0u);
  EXPECT_EQ(atB.length, kMatchMaxLen);
  const MatchChoice atQ = MatchModel_Find(c.model, data.at(q));
  ASSERT_NE(atQ.entry, 0u);
  EXPECT_EQ(atQ.pos, data.at(b)) << "both match 99999 bytes; the newer wins";
  EXPECT_EQ(atQ.length, kMatchMaxLen);
  EXPECT_EQ(MatchModel_EntryMinLen(c.model, atQ.entry), 34464u) << "100000 modulo 65536";
}

// Twelve-byte contexts with the same 32-bit hash, and with the same bucket only.
TEST_P(MatchModelRules, CollidingContextsAreToldApartByTheirBytes) {
  auto bytesOf = [](uint32_t w2, uint32_t w1, uint32_t w0) {
    std::string s;
    for (uint32_t w : {w2, w1, w0})
      for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((w >> shift) & 0xFF);
    return s;
  };
  const uint32_t w0 = 0x41424344, w1 = 0x45464748, w2 = 0x494A4B4C, d = 0x01020304;
  const std::string original = bytesOf(w2, w1, w0);
  const std::string sameHash = bytesOf(w2, w1 ^ d, w0 ^ RotateLeft32(d, 17));
  const std::string sameBucket = bytesOf(w2, w1, w0 ^ 0x00010001);
  Buffer probe("x" + original + "x" + sameHash + "x" + sameBucket + "x");
  ASSERT_EQ(MatchHash(probe.at(13)), MatchHash(probe.at(26)));
  ASSERT_NE(MatchHash(probe.at(13)), MatchHash(probe.at(39)));
  ASSERT_EQ(MatchBucket(MatchHash(probe.at(13))), MatchBucket(MatchHash(probe.at(39))));

  const std::string text = "x" + original + "c" + "y" + sameHash + "d" + "z" + sameBucket + "e" + "w" + original + "?";
  Buffer data(text);
  Coding c(data, false);
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    const MatchChoice choice = MatchModel_Find(c.model, data.at(i));
    EXPECT_EQ(choice.entry, 0u) << "nothing earlier shares the twelve bytes at " << i;
  }
  const MatchChoice last = MatchModel_Find(c.model, data.at(text.size() - 1));
  ASSERT_NE(last.entry, 0u);
  EXPECT_EQ(*last.pos, 'c');
}

// Hit counts pass their 14 bits in the entry into the overflow table without a seam, and two
// entries there keep their own counts.
TEST_P(MatchModelRules, HitsCountOnPastSixteenBits) {
  const std::string text = "X" + kContext + "c" + "pq" + "Y" + kContext + "c";
  Buffer data(text);
  Coding c(data, false);
  const size_t first = 13, second = first + 16;
  MatchChoice chosen{0, 0, nullptr};
  for (size_t i = 0; i <= second; ++i) chosen = MatchModel_Find(c.model, data.at(i));
  ASSERT_EQ(chosen.pos, data.at(first));
  const uint32_t a = chosen.entry;
  const uint32_t b = static_cast<uint32_t>(data.at(second) - data.start());
  uint32_t rightA = 0, rightB = 0;
  for (uint32_t mark : {16381u, 16382u, 16383u, 16384u, 32767u, 70000u, 200000u}) {
    while (rightA < mark) {
      MatchModel_NoteRight(c.model, a);
      if (++rightA % 3 == 0 && rightB < 60000) {
        MatchModel_NoteRight(c.model, b);
        ++rightB;
      }
    }
    EXPECT_EQ(MatchModel_EntryHits(c.model, a), 1 + mark);
    EXPECT_EQ(MatchModel_EntryHits(c.model, b), 1 + rightB);
  }
  EXPECT_EQ(rightB, 60000u);
  EXPECT_EQ(c.model->errorCode, 0);
}

// The older history runs into the first byte of the pad: that byte is still compared, the
// byte before it never is (it equals the others here, so reading it would lengthen the match).
TEST_P(MatchModelRules, ComparisonStopsAtThePadStart) {
  std::vector<uint8_t> memory(200, 'a');
  const uint8_t* bufferStart = memory.data() + 1;
  for (auto length : {+[](const uint8_t* s, const uint8_t* a, const uint8_t* b) { return MatchLengthBackward(s, a, b); },
                      +[](const uint8_t* s, const uint8_t* a, const uint8_t* b) {
                        return MatchCommonLength(s, a, b, kMatchMaxLen);
                      }}) {
    memory[1] = 'a';
    EXPECT_EQ(length(bufferStart, bufferStart + 20, bufferStart + 50), 20u);
    EXPECT_EQ(length(bufferStart, bufferStart + 12, bufferStart + 50), 12u);
    memory[1] = 'b';
    EXPECT_EQ(length(bufferStart, bufferStart + 20, bufferStart + 50), 19u);
  }

  memory[1] = 'a';
  MatchModel* model = NewModel(nullptr, bufferStart, GetParam());
  ASSERT_NE(model, nullptr);
  MatchModel_Find(model, bufferStart + 20);
  const MatchChoice choice = MatchModel_Find(model, bufferStart + 50);
  EXPECT_EQ(choice.pos, bufferStart + 20);
  EXPECT_EQ(choice.length, 20u);
  MatchModel_Free(model);
}

// The decoder makes the encoder's calls and restores every byte the model coded; both tell
// afterwards whether their last call coded its byte.
TEST_P(MatchModelRules, DecoderFollowsTheEncoder) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "the cat sat on the mat; " + std::to_string(i % 7) + " dogs ran. ";
  Buffer data(text);
  std::vector<int> results;
  std::vector<uint8_t> stream;
  {
    Coding c(data, false);
    Exclusion x;
    for (size_t i = 0; i < text.size(); ++i) {
      x.Clear();
      results.push_back(MatchModel_Encode(c.model, data.at(i)[0], data.at(i), &x.set));
      ASSERT_EQ(MatchModel_CodedLast(c.model), results.back() == -1) << "at byte " << i;
    }
    FastArithEncodeDone(c.arith);
    BitIO_Flush(c.bitio);
    stream.assign(c.out.begin(), c.out.begin() + BitIO_BytesWritten(c.bitio));
  }
  Buffer decoded(std::string(text.size(), '\0'));
  Coding d(decoded, true, stream);
  Exclusion x;
  int coded = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    x.Clear();
    uint32_t symbol = 0;
    const int result = MatchModel_Decode(d.model, &symbol, decoded.at(i), &x.set);
    ASSERT_EQ(result == 1, results[i] == -1) << "at byte " << i;
    ASSERT_EQ(MatchModel_CodedLast(d.model), result == 1) << "at byte " << i;
    if (result == 1) {
      ASSERT_EQ(symbol, static_cast<uint8_t>(text[i])) << "at byte " << i;
      ++coded;
    }
    const_cast<uint8_t*>(decoded.at(i))[0] = static_cast<uint8_t>(text[i]);
  }
  EXPECT_GT(coded, static_cast<int>(text.size()) / 2);
}

INSTANTIATE_TEST_SUITE_P(PlainAndFast, MatchModelRules, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Fast" : "Plain"; });

// The plain walk's budget: work beyond 12 per lookup over a window of lookups switches the
// run to the fast search, even where the average since the start is still far below it
// (200000 cheap lookups, then a run whose lists make about 10^6 work).
TEST(MatchModelBudget, ExpensiveLookupsLateInTheRunSwitchToTheFastSearch) {
  std::mt19937 rng(3);
  std::string text(200000, ' ');
  for (auto& c : text) c = static_cast<char>(rng());
  const size_t cheap = text.size();
  text += std::string(450, 'a');
  Buffer data(text);
  MatchModel* model = MatchModel_Create(nullptr, data.start());
  ASSERT_NE(model, nullptr);
  for (size_t i = 0; i < cheap; ++i) MatchModel_Find(model, data.at(i));
  EXPECT_FALSE(MatchModel_UsesFastSearch(model));
  for (size_t i = cheap; i < text.size(); ++i) MatchModel_Find(model, data.at(i));
  EXPECT_TRUE(MatchModel_UsesFastSearch(model));
  MatchModel_Free(model);
}

}  // namespace
