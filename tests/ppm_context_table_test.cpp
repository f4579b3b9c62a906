#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "ppm/context_table.h"
#include "ppm_test_support.h"

using namespace yurn;

namespace {

using SymbolList = std::vector<std::pair<uint32_t, uint32_t>>;  // (symbol, count), list order

// One order table with its own pools, estimator and exclusion set over a given coder.
struct TableRig {
  ContextPools* pools = ContextPools_Create();
  EscapeEstimator* estimator;
  ExclusionSet* exclusion = ExclusionSet_Create(256);
  ContextTable* table;

  TableRig(FastArith* arith, int order)
      : estimator(EscapeEstimator_Create(arith)),
        table(ContextTable_Create(arith, kOrderLimits[order], pools, order, estimator)) {}
  ~TableRig() {
    ContextTable_Free(table);
    EscapeEstimator_Free(estimator);
    ExclusionSet_Free(exclusion);
    ContextPools_Free(pools);
  }

  ContextNode* Context(uint32_t first, uint32_t second = 0) const {
    return const_cast<ContextNode*>(ContextTable_Find(table, first, second));
  }
  SymbolList Symbols(uint32_t first, uint32_t second = 0) const {
    SymbolList list;
    const ContextNode* c = ContextTable_Find(table, first, second);
    if (c == nullptr) return list;
    for (uint32_t k = ContextTable_NumSymbols(table, c); k-- > 0;) {
      const SymbolCount entry = ContextTable_SymbolAt(table, c, k);
      list.push_back({entry.symbol, entry.count});
    }
    return list;
  }
  int Encode(uint32_t symbol, uint32_t first, uint32_t second = 0) {
    ExclusionSet_Clear(exclusion);
    return ContextTable_Encode(table, symbol, first, second, exclusion);
  }
  // Decodes one symbol; an escape is settled at once with `lower`, as a coder would.
  int Decode(uint32_t* symbol, uint32_t lower, uint32_t first, uint32_t second = 0) {
    ExclusionSet_Clear(exclusion);
    const int r = ContextTable_Decode(table, symbol, first, second, exclusion);
    if (r == 0) ContextTable_SetPending(table, lower);
    return r;
  }
  void Teach(const std::vector<uint32_t>& symbols, uint32_t first, uint32_t second = 0) {
    for (uint32_t s : symbols) ContextTable_Update(table, s, first, second);
  }
};

constexpr uint32_t kKey = 0x6162;

TEST(ContextTable, LimitsAreClampedToTheCodersMaximum) {
  ArithEncoder enc;
  for (int order = 1; order <= 8; ++order) {
    TableRig rig(enc.arith(), order);
    const int32_t expected[9] = {0, 8000, 16000, 24000, 32000, 32256, 32256, 32256, 32256};
    EXPECT_EQ(rig.table->limit, expected[order]);
    EXPECT_EQ(rig.table->order, order);
  }
}

TEST(ContextTable, FirstMeetingCreatesTheContextWithoutCoding) {
  ArithEncoder enc;
  TableRig rig(enc.arith(), 2);
  EXPECT_EQ(rig.Encode('x', kKey), 0);
  EXPECT_EQ(enc.Bits(), 0u);
  EXPECT_EQ(enc.arith()->range, 0x10000u);
  const ContextNode* c = rig.Context(kKey);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->total, 2);
  EXPECT_EQ(c->escapeCount, 1);
  EXPECT_EQ(rig.Symbols(kKey), (SymbolList{{'x', 1}}));

  ArithDecoder dec(std::vector<uint8_t>{});
  TableRig side(dec.arith(), 2);
  const uint64_t readBefore = dec.BytesRead();
  uint32_t symbol = 0;
  EXPECT_EQ(side.Decode(&symbol, 'x', kKey), 0);
  EXPECT_EQ(dec.BytesRead(), readBefore);
  EXPECT_EQ(dec.arith()->range, 0x10000u);
  EXPECT_EQ(side.Symbols(kKey), (SymbolList{{'x', 1}}));
  EXPECT_EQ(side.table->pendingContext, nullptr);
  EXPECT_EQ(side.table->errorCode, 0);
}

TEST(ContextTable, HalvingDropsCountsOfOneAndKeepsTheListOrder) {
  ArithEncoder enc;
  TableRig rig(enc.arith(), 3);
  rig.Teach({'c', 'b', 'a'}, kKey);  // list a, b, c
  ContextNode* c = rig.Context(kKey);
  const SymbolList before = rig.Symbols(kKey);
  ASSERT_EQ(before.size(), 3u);
  // Counts 5, 1, 2 in list order under escape count 20.
  ContextTable_SetCount(rig.table, c, 2, 5);
  ContextTable_SetCount(rig.table, c, 1, 1);
  ContextTable_SetCount(rig.table, c, 0, 2);
  c->escapeCount = 20;
  c->total = 28;
  ContextTable_Halve(rig.table, c);
  EXPECT_EQ(c->escapeCount, 11);
  EXPECT_EQ(rig.Symbols(kKey), (SymbolList{{'a', 2}, {'c', 1}}));
  EXPECT_EQ(c->total, 14);
  EXPECT_EQ(ContextTable_MaxCount(rig.table, c), 2u);
  // Halved again, one symbol is left, which the record holds: the list goes back to its pool.
  ContextTable_Halve(rig.table, c);
  EXPECT_EQ(rig.Symbols(kKey), (SymbolList{{'a', 1}}));
  EXPECT_EQ(c->escapeCount, 6);
  EXPECT_EQ(c->total, 7);
  EXPECT_EQ(rig.pools->arrays.classes[0]->inUse, 0);
}

// Keys that agree in many bits (and would share a bucket of a first-key hash) stay separate
// contexts, each with its own symbols; a second key of its own makes yet another one.
TEST(ContextTable, ContextsOfNearbyKeysStaySeparate) {
  ArithEncoder enc;
  TableRig rig(enc.arith(), 4);
  rig.Teach({'p'}, 0);
  rig.Teach({'q'}, 0x4020);
  rig.Teach({'r', 'r'}, 0x4000);
  EXPECT_EQ(rig.Symbols(0), (SymbolList{{'p', 1}}));
  EXPECT_EQ(rig.Symbols(0x4020), (SymbolList{{'q', 1}}));
  EXPECT_EQ(rig.Symbols(0x4000), (SymbolList{{'r', 2}}));
  EXPECT_EQ(ContextTable_Find(rig.table, 0x4020, 1), nullptr);
  EXPECT_EQ(rig.table->contextIndex.count, 3u);
}

// The table remembers its last lookup, a miss too: a context looked up missing and then
// created is found, and every context stays found as the index grows.
TEST(ContextTable, AContextLookedUpMissingIsFoundOnceCreatedAndThroughGrowth) {
  ArithEncoder enc;
  TableRig rig(enc.arith(), 5);
  constexpr uint32_t kContexts = 5000;
  auto firstKey = [](uint32_t k) { return k * 0x9E3779B1u; };
  for (uint32_t k = 0; k < kContexts; ++k) {
    const uint32_t first = firstKey(k), second = k & 7;
    ASSERT_EQ(ContextTable_Find(rig.table, first, second, ContextTable_Hash(first, second)), nullptr) << k;
    rig.Teach({k & 0xFF}, first, second);
    ASSERT_EQ(rig.Symbols(first, second), (SymbolList{{k & 0xFF, 1}})) << k;
  }
  for (uint32_t k = 0; k < kContexts; ++k) {
    const uint32_t first = firstKey(k), second = k & 7;
    const ContextNode* c = ContextTable_Find(rig.table, first, second, ContextTable_Hash(first, second));
    ASSERT_NE(c, nullptr) << k;
    EXPECT_EQ(c->firstKey, first);
    EXPECT_EQ(c->secondKey, second);
    EXPECT_EQ(ContextTable_Find(rig.table, first, second + 8), nullptr) << k;
  }
  EXPECT_EQ(rig.table->contextIndex.count, kContexts);
  EXPECT_EQ(rig.table->errorCode, 0);
}

TEST(ContextTable, OneSymbolContextCodesWithEscapeCountOneAndKeepsItsEscapeCount) {
  ArithEncoder enc;
  TableRig rig(enc.arith(), 5);
  rig.Teach({'t', 't', 't'}, kKey, 9);  // [t:3], total 4, escape 1
  ContextNode* c = rig.Context(kKey, 9);
  c->escapeCount = 4;  // a one-symbol context with a larger escape count, as after halving
  c->total = 7;
  EXPECT_EQ(rig.Encode('t', kKey, 9), 1);
  EXPECT_EQ(c->escapeCount, 4);  // never lowered on this path
  EXPECT_EQ(c->total, 8);
  EXPECT_EQ(rig.Symbols(kKey, 9), (SymbolList{{'t', 4}}));

  // The same decision coded directly: escape count 1, total f + 1 = 4, one candidate.
  ArithEncoder reference;
  EscapeEstimator* shadow = EscapeEstimator_Create(reference.arith());
  EscapeEstimator_Encode(shadow, false, {kKey, 1, 4, 1, 5});
  EscapeEstimator_Encode(shadow, true, {kKey, 1, 5, 1, 5});
  EXPECT_EQ(rig.Encode('u', kKey, 9), 0);
  EXPECT_EQ(ExclusionSet_Contains(rig.exclusion, 't'), 1);
  EXPECT_EQ(c->escapeCount, 5);
  EXPECT_EQ(c->total, 10);  // +1 escape, +1 new symbol
  EXPECT_EQ(rig.Symbols(kKey, 9), (SymbolList{{'u', 1}, {'t', 4}}));
  EXPECT_EQ(enc.Finish(), reference.Finish());
  EscapeEstimator_Free(shadow);
}

TEST(ContextTable, ExcludedOneSymbolContextCodesNothingButStillLearns) {
  ArithEncoder enc;
  TableRig rig(enc.arith(), 2);
  rig.Teach({'t'}, kKey);
  ExclusionSet_Clear(rig.exclusion);
  ExclusionSet_Add(rig.exclusion, 't');
  EXPECT_EQ(ContextTable_Encode(rig.table, 'v', kKey, 0, rig.exclusion), 0);
  EXPECT_EQ(enc.Bits(), 0u);
  EXPECT_EQ(enc.arith()->range, 0x10000u);
  const ContextNode* c = rig.Context(kKey);
  EXPECT_EQ(c->escapeCount, 2);
  EXPECT_EQ(c->total, 4);
  EXPECT_EQ(rig.Symbols(kKey), (SymbolList{{'v', 1}, {'t', 1}}));

  ArithDecoder dec(std::vector<uint8_t>{});
  TableRig side(dec.arith(), 2);
  side.Teach({'t'}, kKey);
  ExclusionSet_Clear(side.exclusion);
  ExclusionSet_Add(side.exclusion, 't');
  const uint64_t readBefore = dec.BytesRead();
  uint32_t symbol = 0;
  EXPECT_EQ(ContextTable_Decode(side.table, &symbol, kKey, 0, side.exclusion), 0);
  EXPECT_EQ(dec.BytesRead(), readBefore);
  EXPECT_EQ(dec.arith()->range, 0x10000u);
  ContextTable_SetPending(side.table, 'v');
  EXPECT_EQ(side.Symbols(kKey), rig.Symbols(kKey));
  EXPECT_EQ(side.Context(kKey)->total, 4);
}

TEST(ContextTable, SecondSightingInALargerContextTakesBackAnEscape) {
  ArithEncoder enc;
  TableRig rig(enc.arith(), 3);
  rig.Teach({'a', 'b', 'c'}, kKey);  // [c:1, b:1, a:1], escape 3, total 6
  const ContextNode* c = rig.Context(kKey);
  ASSERT_EQ(c->escapeCount, 3);
  EXPECT_EQ(rig.Encode('b', kKey), 1);
  EXPECT_EQ(c->escapeCount, 2);
  EXPECT_EQ(c->total, 6);
  EXPECT_EQ(rig.Encode('b', kKey), 1);  // count 2 now: the escape count stays
  EXPECT_EQ(c->escapeCount, 2);
  EXPECT_EQ(c->total, 7);
  EXPECT_EQ(rig.Symbols(kKey), (SymbolList{{'c', 1}, {'b', 3}, {'a', 1}}));
}

// With nothing excluded the candidates' number and sum come from the context's header; an
// exclusion of a symbol the context lacks takes the full walk. Both must code alike, on a
// found symbol and on an escape, and decode back alike.
TEST(ContextTable, NothingExcludedCodesAsAnExclusionForeignToTheContext) {
  const std::vector<uint32_t> taught = {'a', 'b', 'c', 'a', 'd', 'a', 'c', 'e'};
  const std::vector<uint32_t> coded = {'c', 'q', 'a', 'e', 'r'};
  auto encode = [&](bool foreign) {
    ArithEncoder enc;
    TableRig rig(enc.arith(), 3);
    rig.Teach(taught, kKey);
    for (uint32_t symbol : coded) {
      ExclusionSet_Clear(rig.exclusion);
      if (foreign) ExclusionSet_Add(rig.exclusion, 'z');
      const int found = ContextTable_Encode(rig.table, symbol, kKey, 0, rig.exclusion);
      EXPECT_EQ(found, symbol < 'q' ? 1 : 0) << static_cast<char>(symbol);
      if (found == 0) {
        EXPECT_EQ(ExclusionSet_Contains(rig.exclusion, 'a') + ExclusionSet_Contains(rig.exclusion, 'e'), 2);
      }
    }
    return std::make_pair(enc.Finish(), rig.Symbols(kKey));
  };
  const auto plain = encode(false);
  EXPECT_EQ(plain, encode(true));
  for (bool foreign : {false, true}) {
    ArithDecoder dec(plain.first);
    TableRig side(dec.arith(), 3);
    side.Teach(taught, kKey);
    for (uint32_t expected : coded) {
      ExclusionSet_Clear(side.exclusion);
      if (foreign) ExclusionSet_Add(side.exclusion, 'z');
      uint32_t symbol = 0;
      if (ContextTable_Decode(side.table, &symbol, kKey, 0, side.exclusion) == 0) {
        ContextTable_SetPending(side.table, expected);
      } else {
        EXPECT_EQ(symbol, expected);
      }
    }
    EXPECT_EQ(side.Symbols(kKey), plain.second);
    EXPECT_EQ(side.table->errorCode, 0);
  }
}

TEST(ContextTable, SymbolSeenOnceUnderEscapeCountOneRaisesOnlyTheTotal) {
  ArithEncoder enc;
  TableRig rig(enc.arith(), 3);
  rig.Teach({'a', 'b', 'c'}, kKey);
  ContextNode* c = rig.Context(kKey);
  c->escapeCount = 1;
  c->total = 4;
  EXPECT_EQ(rig.Encode('a', kKey), 1);
  EXPECT_EQ(c->escapeCount, 1);
  EXPECT_EQ(c->total, 5);
}

TEST(ContextTable, EscapeRaisesTheTotalByTwoAndHalvesBeforeTheNewSymbol) {
  ArithEncoder enc;
  TableRig rig(enc.arith(), 3);
  rig.Teach({'a', 'b'}, kKey);  // [b:1, a:1], escape 2, total 4
  ContextNode* c = rig.Context(kKey);
  EXPECT_EQ(rig.Encode('c', kKey), 0);
  EXPECT_EQ(c->escapeCount, 3);
  EXPECT_EQ(c->total, 6);
  EXPECT_EQ(ExclusionSet_Contains(rig.exclusion, 'a') + ExclusionSet_Contains(rig.exclusion, 'b'), 2);

  // Escape count 19 -> 20 halves first; the new symbol then joins with count 1.
  rig.Teach({'a', 'a'}, kKey);  // a:3 (the first of these took back one escape)
  c->escapeCount = 19;
  c->total = static_cast<uint16_t>(19 + 1 + 1 + 3);
  EXPECT_EQ(rig.Encode('d', kKey), 0);
  EXPECT_EQ(c->escapeCount, 11);
  EXPECT_EQ(rig.Symbols(kKey), (SymbolList{{'d', 1}, {'a', 1}}));
  EXPECT_EQ(c->total, 13);
}

TEST(ContextTable, TotalReachingTheLimitHalvesAtOnce) {
  ArithEncoder enc;
  TableRig rig(enc.arith(), 1);  // limit 8000
  rig.Teach({'a', 'b'}, kKey & 0xFF);
  ContextNode* c = rig.Context(kKey & 0xFF);
  ContextTable_SetCount(rig.table, c, 1, 7995);  // b
  c->total = 7998;                                                              // 2 + 7995 + 1
  EXPECT_EQ(rig.Encode('b', kKey & 0xFF), 1);
  EXPECT_EQ(c->total, 7999);
  EXPECT_EQ(rig.Encode('b', kKey & 0xFF), 1);  // 8000: halved
  EXPECT_EQ(rig.Symbols(kKey & 0xFF), (SymbolList{{'b', 3998}}));
  EXPECT_EQ(c->escapeCount, 2);
  EXPECT_EQ(c->total, 4000);
}

TEST(ContextTable, OneSymbolEscapeTestsNoLimitAndTheLargeTotalStillCodes) {
  // [t:32254] at order 5 has total 32255; its escape takes the total to 32257 unhalved, and
  // the next symbol is coded once with that total before the context halves.
  auto build = [](TableRig& rig) {
    std::vector<uint32_t> ts(32254, 't');
    rig.Teach(ts, kKey, 1);
  };
  ArithEncoder enc;
  TableRig rig(enc.arith(), 5);
  build(rig);
  const ContextNode* c = rig.Context(kKey, 1);
  ASSERT_EQ(c->total, 32255);
  EXPECT_EQ(rig.Encode('u', kKey, 1), 0);
  EXPECT_EQ(c->total, 32257);
  EXPECT_EQ(c->escapeCount, 2);
  EXPECT_EQ(rig.Encode('t', kKey, 1), 1);
  EXPECT_EQ(c->total, (2 >> 1) + 1 + 32255 / 2);  // halved after reaching 32258
  EXPECT_EQ(rig.Encode('t', kKey, 1), 1);
  const std::vector<uint8_t> stream = enc.Finish();

  ArithDecoder dec(stream);
  TableRig side(dec.arith(), 5);
  build(side);
  uint32_t symbol = 0;
  EXPECT_EQ(side.Decode(&symbol, 'u', kKey, 1), 0);
  EXPECT_EQ(side.Decode(&symbol, 0, kKey, 1), 1);
  EXPECT_EQ(symbol, 't');
  EXPECT_EQ(side.Decode(&symbol, 0, kKey, 1), 1);
  EXPECT_EQ(symbol, 't');
  EXPECT_EQ(side.Symbols(kKey, 1), rig.Symbols(kKey, 1));
}

TEST(ContextTable, UpdateOnlyRules) {
  ArithEncoder enc;
  TableRig rig(enc.arith(), 2);
  EXPECT_EQ(ContextTable_Update(rig.table, 'a', kKey, 0), 0);  // a new context counts as added
  EXPECT_EQ(ContextTable_Update(rig.table, 'a', kKey, 0), 1);
  const ContextNode* c = rig.Context(kKey);
  EXPECT_EQ(c->total, 3);
  EXPECT_EQ(c->escapeCount, 1);
  EXPECT_EQ(ContextTable_Update(rig.table, 'b', kKey, 0), 0);  // one-symbol path: escape + 1
  EXPECT_EQ(c->escapeCount, 2);
  EXPECT_EQ(c->total, 5);
  EXPECT_EQ(enc.Bits(), 0u);
  // Update halves at escape count 11, not 20.
  for (uint32_t s = 'c'; s < 'c' + 8; ++s) ContextTable_Update(rig.table, s, kKey, 0);
  EXPECT_EQ(c->escapeCount, 10);
  EXPECT_EQ(ContextTable_Update(rig.table, 'z', kKey, 0), 0);
  EXPECT_EQ(c->escapeCount, 6);  // 11 >> 1 + 1
  EXPECT_EQ(rig.Symbols(kKey), (SymbolList{{'z', 1}, {'a', 1}}));
  EXPECT_EQ(c->total, 8);
}

TEST(ContextTable, SetPendingWithoutAPendingEntryIsErrorFour) {
  ArithEncoder enc;
  TableRig rig(enc.arith(), 2);
  rig.Teach({'a'}, kKey);
  ContextTable_SetPending(rig.table, 'b');
  EXPECT_EQ(rig.table->errorCode, 4);
  EXPECT_EQ(rig.Symbols(kKey), (SymbolList{{'a', 1}}));
}

TEST(ContextTable, ExhaustedPoolIsErrorNineAndLeavesTheContextAbsent) {
  ArithEncoder enc;
  TableRig rig(enc.arith(), 2);
  // A pool with no blocks to carve from hands out nothing.
  MemPool* contexts = rig.table->contextPool;
  const uint32_t blocks = contexts->numBlocks;
  contexts->numBlocks = 0;
  EXPECT_EQ(rig.Encode('a', kKey), 0);
  contexts->numBlocks = blocks;
  EXPECT_EQ(rig.table->errorCode, 9);
  EXPECT_EQ(ContextTable_Find(rig.table, kKey, 0), nullptr);
  EXPECT_EQ(enc.Bits(), 0u);
}

TEST(ContextTable, FindCreatesNothing) {
  ArithEncoder enc;
  TableRig rig(enc.arith(), 8);
  EXPECT_EQ(ContextTable_Find(rig.table, 1, 2), nullptr);
  EXPECT_EQ(rig.table->contextPool->inUse, 0);
}

}  // namespace
