/*
 * Checks a run-length transform and its inverse: the first eleven equal bytes of a run stay among
 * the literals, and the rest of the run becomes symbols in a separate packed stream. Transform
 * produces both parts, Symbols decodes the packed one for comparison with expected values, and
 * Restore rebuilds the data from the two with guard bytes behind the output. The tests use these
 * helpers on hand-made, random and run-heavy inputs, then pass Restore wrong lengths, altered
 * literals and arbitrary run data.
 */
#include "runtrans/run_transform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "coding/bit_io.h"
#include "coding/fast_arith.h"
#include "runtrans/fenwick_model.h"

using namespace yurn;

namespace {

using Bytes = std::vector<uint8_t>;

struct Transformed {
  Bytes literals;
  Bytes packed;
  // Counts symbols, not runs: a run with 200 bytes beyond its first eleven adds 4. Symbols needs
  // it to know when to stop decoding, while Restore works without it.
  uint32_t runCount = 0;
};

Transformed Transform(const Bytes& input) {
  Transformed t;
  Bytes work = input;  // transformed in place
  Bytes runs(RunTransform_PackedBound(input.size()));
  uint32_t literalCount = 0;
  uint32_t packedSize = 0;
  // Source and literal output are the same buffer, so every test that goes through here also
  // exercises the in-place use.
  EXPECT_EQ(RunTransform(work.data(), static_cast<uint32_t>(work.size()), work.data(), &literalCount, runs.data(),
                         runs.size(), &t.runCount, &packedSize),
            1);
  EXPECT_LE(packedSize, runs.size());
  t.literals.assign(work.begin(), work.begin() + literalCount);
  t.packed.assign(runs.begin(), runs.begin() + packedSize);
  return t;
}

// The run-length symbols in the packed run data.
std::vector<int32_t> Symbols(const Transformed& t) {
  // t is const, so the reader gets a mutable copy, which has to outlive bitio.
  Bytes packed = t.packed;
  BitIO* bitio = BitIO_Init(packed.data(), packed.size());
  FastArith* arith = FastArithInit(bitio);
  // Reading starts before the arithmetic decoder does, and the model is created on that decoder;
  // the three are freed in reverse order of creation.
  BitIO_StartRead(bitio);
  FastArithDecodeStart(arith);
  FenwickCoder* model = FenwickCoder_Create(arith, kRunSymbols);
  std::vector<int32_t> symbols;
  for (uint32_t i = 0; i < t.runCount; ++i) symbols.push_back(FenwickCoder_Decode(model));
  FenwickCoder_Free(model);
  FastArithFree(arith);
  BitIO_Free(bitio);
  return symbols;
}

Bytes Restore(const Transformed& t, uint32_t length, int* result = nullptr, const char** damage = nullptr) {
  Bytes out(length + 64, 0xEE);  // guard bytes behind the original length
  const char* reason = nullptr;
  const int ok = UnRunTransform(out.data(), length, t.literals.data(), static_cast<uint32_t>(t.literals.size()),
                                t.packed.data(), static_cast<uint32_t>(t.packed.size()), &reason);
  // Checked on every call, whether or not the restore succeeds, so tests with damaged input cover
  // overruns too.
  for (size_t i = length; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "written past the original length";
  // A caller that passes no result pointer doesn't see a failure here and has to compare the
  // returned bytes.
  if (result != nullptr) *result = ok;
  if (damage != nullptr) *damage = reason;
  out.resize(length);
  return out;
}

Bytes Repeat(uint8_t value, size_t count) { return Bytes(count, value); }

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct SymbolCase {
  const char* name;
  Bytes input;
  size_t literalCount;
  std::vector<int32_t> symbols;
};

// googletest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const SymbolCase& c, std::ostream* os) { *os << c.name; }

class RunSymbols : public testing::TestWithParam<SymbolCase> {};

TEST_P(RunSymbols, CodesTheRestOfEveryLongRun) {
  const SymbolCase& c = GetParam();
  const Transformed t = Transform(c.input);
  EXPECT_EQ(t.literals.size(), c.literalCount);
  EXPECT_EQ(t.runCount, c.symbols.size());
  EXPECT_EQ(Symbols(t), c.symbols);
  EXPECT_EQ(Restore(t, static_cast<uint32_t>(c.input.size())), c.input);
}

// The count beyond eleven is split into 64s and a last symbol below 64. So 200 gives 64, 64, 64,
// 8, and exactly 64 gives 64, 0, as a 64 says that more follows. A run of just eleven still costs
// a 0, whereas ten equal bytes cost nothing.
INSTANTIATE_TEST_SUITE_P(
    Examples, RunSymbols,
    testing::Values(SymbolCase{"TenEqual", Repeat('a', 10), 10, {}},
                    SymbolCase{"ElevenThenOther", Join({Repeat('a', 11), Repeat('b', 1)}), 12, {0}},
                    SymbolCase{"EightyFourThenOther", Join({Repeat('a', 11 + 63), Repeat('b', 1)}), 12, {63}},
                    SymbolCase{"SeventyFiveThenOther", Join({Repeat('a', 11 + 64), Repeat('b', 1)}), 12, {64, 0}},
                    SymbolCase{"TwoHundredMoreAtTheEnd", Join({Repeat('x', 11 + 200)}), 11, {64, 64, 64, 8}},
                    SymbolCase{"ElevenAtTheEnd", Join({Repeat('q', 3), Repeat('a', 11)}), 14, {0}},
                    SymbolCase{"Empty", Bytes{}, 0, {}},
                    // The byte that ends a run starts the next streak.
                    SymbolCase{"RunAfterRun", Join({Repeat('a', 20), Repeat('b', 11)}), 22, {9, 0}},
                    SymbolCase{"TenAfterRun", Join({Repeat('a', 11), Repeat('b', 10)}), 21, {0}},
                    SymbolCase{"SameByteAfterBreak", Join({Repeat('a', 12), Repeat('b', 1), Repeat('a', 11)}), 23,
                               {1, 0}}),
    [](const testing::TestParamInfo<SymbolCase>& info) { return std::string(info.param.name); });

TEST(RunTransform, LiteralStreamKeepsTheFirstElevenOfARun) {
  const Transformed t = Transform(Join({Repeat('x', 211), Repeat('y', 2)}));
  EXPECT_EQ(t.literals, Join({Repeat('x', 11), Repeat('y', 2)}));
}

TEST(RunTransform, EmptyDataIsTheFullEndingOfAnEmptyStream) {
  const Transformed t = Transform({});
  EXPECT_EQ(t.packed, (Bytes{0, 0}));
}

// One byte is too little for any input here: even an empty stream packs to two.
TEST(RunTransform, FailsWhenTheRunDataFindsNoRoom) {
  Bytes input = Join({Repeat('a', 100), Repeat('b', 100), Repeat('c', 100)});
  uint8_t runs[1];
  uint32_t literals = 0, runCount = 0, packed = 0;
  EXPECT_EQ(RunTransform(input.data(), 300, input.data(), &literals, runs, sizeof runs, &runCount, &packed), 0);
}

Bytes RandomRuns(uint32_t seed, size_t pieces, uint32_t longest) {
  std::mt19937 random(seed);
  Bytes data;
  for (size_t i = 0; i < pieces; ++i) {
    const uint32_t kind = random() % 4;
    const uint8_t value = static_cast<uint8_t>(random() % 4);
    // Kind 1 gives 11 to 13 bytes and the last two kinds 0 to 11, which crowds lengths around the
    // threshold. Neighbouring pieces may share a value and merge into a longer run. longest must
    // not be 0, being a divisor.
    const size_t length = kind == 0 ? random() % longest : kind == 1 ? 11 + random() % 3 : random() % 12;
    data.insert(data.end(), length, value);
  }
  return data;
}

TEST(RunTransform, RestoresEveryInput) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    const Bytes input = RandomRuns(seed, 2000, seed * 50);
    const Transformed t = Transform(input);
    ASSERT_EQ(Restore(t, static_cast<uint32_t>(input.size())), input) << "seed " << seed;
  }
}

// Bytes none of which equals the one before, so that streaks start and end exactly where the
// cases put them: the restore passes such stretches eight at a time.
Bytes Distinct(size_t count, uint8_t start) {
  Bytes data;
  // The step of 37 is odd, so the values repeat only after 256 bytes.
  for (size_t i = 0; i < count; ++i) data.push_back(static_cast<uint8_t>(start + 37 * i));
  return data;
}

TEST(RunTransform, RestoresStreaksAtEveryOffsetAmidDistinctBytes) {
  // Offsets 0 to 17 cover every position within a step of eight, and streaks of 9 to 13 lie on
  // both sides of eleven. The 201 and 202 streaks touch, so one run also follows another directly.
  for (size_t offset = 0; offset <= 17; ++offset) {
    for (size_t streak = 9; streak <= 13; ++streak) {
      const Bytes input = Join({Distinct(offset, 1), Repeat(200, streak), Distinct(offset + 5, 3), Repeat(201, streak),
                                Repeat(202, streak), Distinct(2 * offset, 5)});
      const Transformed t = Transform(input);
      ASSERT_EQ(Restore(t, static_cast<uint32_t>(input.size())), input) << "offset " << offset << " streak " << streak;
    }
  }
}

TEST(RunTransform, PackedBoundHoldsForRunHeavyData) {
  // Tens of thousands of short runs make the model halve, and every run costs a symbol.
  std::mt19937 random(3);
  Bytes input;
  while (input.size() < 900000) {
    const uint32_t extra = random() % 8 == 0 ? random() % 200 : random() % 3;
    input.insert(input.end(), 11 + extra, static_cast<uint8_t>(random() % 2));
    // The separator differs from both run values, 0 and 1, so neighbouring runs can't merge and
    // each one yields at least one symbol.
    input.push_back(2);
  }
  const Transformed t = Transform(input);
  EXPECT_GT(t.runCount, 32256u);
  EXPECT_LE(t.packed.size(), RunTransform_PackedBound(input.size()));
  EXPECT_EQ(Restore(t, static_cast<uint32_t>(input.size())), input);
}

TEST(UnRunTransform, StopsAtTheOriginalLengthAndTheLiterals) {
  // These 135 bytes become 11 + 5 + 11 = 27 literals and the symbols 19, 64 and 25. With a length
  // of 134, the final 25 would run from 110 to 135, one byte too far.
  const Bytes input = Join({Repeat('a', 30), Repeat('b', 5), Repeat('c', 100)});
  const Transformed t = Transform(input);
  int ok = 1;
  const char* damage = nullptr;

  // A shorter original length: the last run would reach past it.
  Restore(t, static_cast<uint32_t>(input.size() - 1), &ok, &damage);
  EXPECT_EQ(ok, 0);
  EXPECT_STREQ(damage, "the run data reaches past the original length");

  // A longer one: the literals run out.
  Restore(t, static_cast<uint32_t>(input.size() + 1), &ok, &damage);
  EXPECT_EQ(ok, 0);
  EXPECT_STREQ(damage, "the literal stream ends before the original length");

  // Fewer literals than the data needs.
  Transformed cut = t;
  // Only ten of the c bytes remain, one short of a run, so the literals give out long before the
  // original length.
  cut.literals.pop_back();
  Restore(cut, static_cast<uint32_t>(input.size()), &ok, &damage);
  EXPECT_EQ(ok, 0);
  EXPECT_NE(damage, nullptr);

  // More literals than the data uses.
  Transformed extra = Transform(Join({Repeat('a', 5), Repeat('b', 5)}));
  extra.literals.push_back('z');
  Restore(extra, 10, &ok, &damage);
  EXPECT_EQ(ok, 0);
  EXPECT_STREQ(damage, "literals are left over after the original length");

  // The unaltered parts still restore, which ties the failures above to the changed arguments.
  Restore(t, static_cast<uint32_t>(input.size()), &ok, &damage);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(damage, nullptr);
}

TEST(UnRunTransform, ArbitraryRunDataNeverWritesOutside) {
  std::mt19937 random(11);
  for (int trial = 0; trial < 300; ++trial) {
    Transformed t;
    t.literals = RandomRuns(static_cast<uint32_t>(trial), 40, 30);
    t.packed.resize(random() % 40);
    for (uint8_t& byte : t.packed) byte = static_cast<uint8_t>(random());
    const uint32_t length = static_cast<uint32_t>(random() % 4000);
    int ok = 0;
    // Either result is accepted, since random run data may happen to fit; ok is passed but not
    // examined.
    Restore(t, length, &ok);  // the guard bytes are checked inside
  }
}

}  // namespace
