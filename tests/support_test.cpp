#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "support/alloc.h"
#include "support/block_slabs.h"
#include "support/chunked_array.h"
#include "support/history_pad.h"
#include "support/ilog2.h"
#include "support/mem_pool.h"
#include "support/tagged_index.h"

using namespace yurn;

namespace {

struct LogCase {
  uint32_t x;
  uint32_t expected;
};

TEST(ILog2, FloorExamples) {
  const LogCase cases[] = {{0, 0}, {1, 0}, {2, 1}, {255, 7}, {256, 8}, {4095, 11}, {4096, 12},
                           {65535, 15}, {65536, 16}, {0xFFFFFFFFu, 31}};
  for (const auto& c : cases) EXPECT_EQ(ILog2Floor(c.x), c.expected) << c.x;
}

TEST(ILog2, RoundExamplesLookAtTheHighestByteOnly) {
  const LogCase cases[] = {{0, 0},   {1, 0},   {2, 1},   {3, 2},   {5, 2},      {6, 3},
                           {12, 4},  {22, 4},  {23, 5},  {45, 5},  {46, 6},     {90, 6},
                           {91, 7},  {181, 7}, {182, 8}, {255, 8}, {256, 8},    {511, 8},
                           {0xB600, 16}, {0xFFFFFFFFu, 32}};
  for (const auto& c : cases) EXPECT_EQ(ILog2Round(c.x), c.expected) << c.x;
}

TEST(MemPool, ItemSizesRoundUpToWords) {
  MemPool* seven = MemPool_Create(7, 1024, 1024);
  MemPool* twentyEight = MemPool_Create(28, 1024, 1024);
  MemPool* zero = MemPool_Create(0, 1024, 1024);
  ASSERT_NE(seven, nullptr);
  EXPECT_EQ(seven->itemSize, 8);
  EXPECT_EQ(twentyEight->itemSize, 28);
  EXPECT_EQ(zero->itemSize, 4);
  MemPool_Destroy(seven);
  MemPool_Destroy(twentyEight);
  MemPool_Destroy(zero);
  MemPool_Destroy(nullptr);
}

TEST(MemPool, SecondBlockArrivesWithThe1025thItem) {
  MemPool* pool = MemPool_Create(8, 1024, 1024);
  for (int i = 0; i < 1024; ++i) ASSERT_NE(MemPool_Alloc(pool, true), kNoItem);
  EXPECT_EQ(pool->numBlocks, 1u);
  EXPECT_EQ(MemPool_Alloc(pool, false), kNoItem) << "no growth allowed";
  EXPECT_NE(MemPool_Alloc(pool, true), kNoItem);
  EXPECT_EQ(pool->numBlocks, 2u);
  EXPECT_EQ(pool->inUse, 1025);
  MemPool_Destroy(pool);
}

TEST(MemPool, FreedItemsComeBackLastFirstWithTheirContents) {
  MemPool* pool = MemPool_Create(8, 1024, 1024);
  std::vector<PoolHandle> items;
  for (int i = 0; i < 17; ++i) {
    const PoolHandle item = MemPool_Alloc(pool, true);
    auto* words = MemPool_Item<uint32_t>(pool, item);
    EXPECT_EQ(words[0], 0u) << "fresh items are cleared";
    words[0] = 1000u + static_cast<uint32_t>(i);
    items.push_back(item);
  }
  for (const PoolHandle item : items) ASSERT_EQ(MemPool_Free(pool, item), 1);
  EXPECT_EQ(pool->freeCap, 32);
  for (int i = 16; i >= 0; --i) {
    const PoolHandle item = MemPool_Alloc(pool, true);
    EXPECT_EQ(item, items[static_cast<size_t>(i)]);
    EXPECT_EQ(MemPool_Item<uint32_t>(pool, item)[0], 1000u + static_cast<uint32_t>(i));
  }
  MemPool_Destroy(pool);
}

// Blocks of mixed sizes, taken well past the heap's share into several slabs, are word-aligned,
// never overlap and keep what was written in them; a slab's rest too small for a block is skipped.
TEST(BlockSlabs, BlocksPastTheHeapShareAreDistinctAndKeepTheirBytes) {
  BlockSlabs slabs{};
  const size_t sizes[] = {4, 92160, 16384, 40, 262144, 4096, 1536004};
  std::vector<std::pair<uint8_t*, size_t>> blocks;
  uint64_t taken = 0;
  for (uint32_t i = 0; taken < kSlabbedFromBytes + 3 * kLargestSlabBytes; ++i) {
    const size_t size = sizes[i % std::size(sizes)];
    auto* block = static_cast<uint8_t*>(BlockSlabs_Take(&slabs, size));
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % 4, 0u);
    std::memset(block, static_cast<int>(i & 0xFF), size);
    blocks.emplace_back(block, size);
    taken += size;
  }
  EXPECT_GT(slabs.slabBytes, 0u);
  for (size_t i = 0; i < blocks.size(); ++i) {
    const auto [block, size] = blocks[i];
    ASSERT_EQ(block[0], static_cast<uint8_t>(i & 0xFF)) << i;
    ASSERT_EQ(block[size - 1], static_cast<uint8_t>(i & 0xFF)) << i;
  }
  std::sort(blocks.begin(), blocks.end());
  for (size_t i = 1; i < blocks.size(); ++i) ASSERT_LE(blocks[i - 1].first + blocks[i - 1].second, blocks[i].first);
  BlockSlabs_Release(&slabs);
  EXPECT_EQ(slabs.heldCount, 0u);
}

// Pools that share one source interleave their blocks in it; their items stay apart and intact,
// and a pool destroyed before the source is released leaves the source's blocks alone.
TEST(BlockSlabs, PoolsSharingASourceKeepTheirItemsApart) {
  BlockSlabs shared{};
  MemPool* a = MemPool_Create(64, 1024, 1024, &shared);
  MemPool* b = MemPool_Create(256, 1024, 1024, &shared);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  std::vector<PoolHandle> itemsA;
  std::vector<PoolHandle> itemsB;
  // Together twice the heap's share, so that both pools carve blocks from the slabs.
  const uint32_t count = static_cast<uint32_t>(kSlabbedFromBytes / 64);
  for (uint32_t i = 0; i < count; ++i) {
    itemsA.push_back(MemPool_Alloc(a, true));
    if (i % 4 == 0) itemsB.push_back(MemPool_Alloc(b, true));
    *MemPool_Item<uint32_t>(a, itemsA.back()) = i;
    if (i % 4 == 0) *MemPool_Item<uint32_t>(b, itemsB.back()) = ~i;
  }
  EXPECT_GT(shared.slabBytes, 0u);
  for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(*MemPool_Item<uint32_t>(a, itemsA[i]), i);
  MemPool_Destroy(a);
  for (uint32_t i = 0; i < itemsB.size(); ++i) ASSERT_EQ(*MemPool_Item<uint32_t>(b, itemsB[i]), ~(4 * i));
  MemPool_Destroy(b);
  BlockSlabs_Release(&shared);
}

// A chunked array that grows into slabs keeps every item and clears each new chunk.
TEST(ChunkedArray, ItemsSurviveGrowthIntoSlabsAndNewChunksAreClear) {
  ChunkedArray<uint64_t> array{};
  const uint32_t count = static_cast<uint32_t>(3 * kSlabbedFromBytes / sizeof(uint64_t));
  for (uint32_t i = 0; i < count; ++i) {
    ASSERT_TRUE(ChunkedArray_Reserve(&array, i + 1));
    uint64_t* item = ChunkedArray_At(&array, i);
    ASSERT_EQ(*item, 0u) << i;
    *item = i * 0x9E3779B97F4A7C15u;
  }
  for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(*ChunkedArray_At(&array, i), i * 0x9E3779B97F4A7C15u) << i;
  ChunkedArray_Free(&array);
}

// Records that share a home slot, with tags equal and unequal, are told apart by their keys
// through growth; a probe skips foreign records by their tags without asking for them.
TEST(TaggedIndex, FindsEveryHandleThroughGrowthAndTestsOnlyRecordsOfItsTag) {
  TaggedIndex index;
  ASSERT_TRUE(HandleIndex_Init(&index, 8));
  std::vector<uint32_t> hashes(1, 0);  // hashes[h] of handle h; key of h is h itself
  auto hashOf = [&](PoolHandle h) { return hashes[h]; };
  for (PoolHandle h = 1; h <= 40; ++h) {
    // Every fifth shares home 3 and tag with the one before; the rest share home 3 only.
    const uint32_t hash = h % 5 == 0 ? hashes[h - 1] : (h << 20) | 3;
    ASSERT_TRUE(TaggedIndex_Reserve(&index, hashOf));
    hashes.push_back(hash);
    TaggedIndex_Insert(&index, hash, h);
    ASSERT_LT(h, index.mask + 1);
  }
  EXPECT_EQ(index.count, 40u);
  EXPECT_EQ(index.mask + 1, 64u);
  for (PoolHandle h = 1; h <= 40; ++h) {
    int asked = 0;
    const PoolHandle found = TaggedIndex_Find(&index, hashes[h], [&](PoolHandle c) {
      ++asked;
      EXPECT_EQ(hashes[c] & ~index.mask, hashes[h] & ~index.mask);
      return c == h;
    });
    EXPECT_EQ(found, h);
    EXPECT_LE(asked, 2);
  }
  EXPECT_EQ(TaggedIndex_Find(&index, (41u << 20) | 3, [](PoolHandle) { return true; }), kNoItem);
  HandleIndex_Free(&index);
}

TEST(AllocClear, ClearsWholeWords) {
  auto* block = static_cast<uint8_t*>(AllocClear(5, kAllocClearFlag));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(block[i], 0);
  FreeMem(block);
  FreeMem(AllocClear(0, kAllocClearFlag));
}

TEST(HistoryPad, FirstAndLastBytesAndContextWords) {
  std::vector<uint8_t> pad(kHistoryPad);
  FillHistoryPad(pad.data());
  const uint8_t first[] = {0x71, 0x65, 0x55, 0x49, 0x39, 0x35, 0x25, 0x11};
  const uint8_t last[] = {0x85, 0xB5, 0xA1, 0xB1, 0xC5, 0xD5, 0xE9, 0xF9};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(pad[static_cast<size_t>(i)], first[i]);
    EXPECT_EQ(pad[kHistoryPad - 8 + static_cast<size_t>(i)], last[i]);
  }
  const uint8_t* data = pad.data() + kHistoryPad;
  EXPECT_EQ(Cntx1Of(data), 0xC5D5E9F9u);
  EXPECT_EQ(Cntx2Of(data), 0x85B5A1B1u);
}

}  // namespace
