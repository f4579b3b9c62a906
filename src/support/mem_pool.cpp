/*
 * Hands out fixed-size items by handle, taking a returned item first and carving a fresh one only
 * when the free stack is empty. MemPool_Create adds the first block, and MemPool_Alloc adds
 * another when the carved count reaches the end of the last one. MemPool_Free just pushes the
 * handle, so returning items never shrinks the pool.
 */
#include "support/mem_pool.h"

#include <cstdlib>
#include <cstring>

#include "support/alloc.h"

namespace yurn {

namespace {

constexpr int32_t kInitialFreeCap = 16;

bool IsPowerOfTwo(uint32_t x) { return x != 0 && (x & (x - 1)) == 0; }

uint32_t Log2Exact(uint32_t x) {
  uint32_t shift = 0;
  while ((1u << shift) < x) ++shift;
  return shift;
}

uint32_t ItemsPerBlock(const MemPool* pool) { return 1u << pool->blockShift; }

bool AddBlock(MemPool* pool) {
  if (pool->numBlocks == pool->blockCap) {
    const uint32_t newCap = pool->blockCap == 0 ? 16 : pool->blockCap * 2;
    auto** grown = static_cast<uint8_t**>(std::realloc(pool->blocks, sizeof(uint8_t*) * newCap));
    if (grown == nullptr) return false;
    // realloc has already given up the old table, so the new one is stored at once, even though
    // the block itself may still fail to come.
    pool->blocks = grown;
    pool->blockCap = newCap;
  }
  // Uncleared storage: each item is cleared when it is carved.
  auto* storage = static_cast<uint8_t*>(BlockSlabs_Take(
      pool->source, static_cast<size_t>(ItemsPerBlock(pool)) * static_cast<uint32_t>(pool->itemSize)));
  if (storage == nullptr) return false;
  pool->blocks[pool->numBlocks++] = storage;
  return true;
}

}  // namespace

MemPool* MemPool_Create(int32_t itemSize, uint32_t firstItems, uint32_t growItems, BlockSlabs* source) {
  if (firstItems != growItems || !IsPowerOfTwo(growItems)) return nullptr;
  auto* pool = static_cast<MemPool*>(AllocClear(sizeof(MemPool), kAllocClearFlag));
  if (pool == nullptr) return nullptr;
  pool->source = source != nullptr ? source : &pool->own;
  // Rounds up to whole words: 13 gives 12 / 4 * 4 + 4 = 16, while 12 gives 11 / 4 * 4 + 4 = 12.
  pool->itemSize = (itemSize - 1) / 4 * 4 + 4;
  pool->blockShift = Log2Exact(growItems);
  pool->growItems = growItems;
  pool->freeCap = kInitialFreeCap;
  pool->freeStack = static_cast<PoolHandle*>(std::malloc(sizeof(PoolHandle) * kInitialFreeCap));
  if (pool->freeStack == nullptr || !AddBlock(pool)) {
    // A half-built pool can be destroyed because the fields not yet set are still zero from
    // AllocClear.
    MemPool_Destroy(pool);
    return nullptr;
  }
  return pool;
}

PoolHandle MemPool_Alloc(MemPool* pool, bool growthAllowed) {
  if (pool->freeTop > 0) {
    pool->inUse++;
    return pool->freeStack[--pool->freeTop];
  }
  if (pool->numBlocks == 0) return kNoItem;
  if (pool->carved == pool->numBlocks * ItemsPerBlock(pool)) {
    // Keeps the carved count within 32 bits. With 1024 items per block, growth is still allowed at
    // 2^32 - 2048 carved items but refused at 2^32 - 1024, where one more block would wrap the
    // total to 0.
    if (!growthAllowed || pool->carved > UINT32_MAX - ItemsPerBlock(pool) - 1) return kNoItem;
    if (!AddBlock(pool)) {
      pool->allocationFailed = true;
      return kNoItem;
    }
  }
  const PoolHandle item = ++pool->carved;
  std::memset(MemPool_At(pool, item), 0, static_cast<uint32_t>(pool->itemSize));
  pool->inUse++;
  return item;
}

int MemPool_Free(MemPool* pool, PoolHandle item) {
  if (pool->freeTop >= pool->freeCap) {
    const int32_t newCap = pool->freeCap * 2;
    auto* grown = static_cast<PoolHandle*>(std::malloc(sizeof(PoolHandle) * newCap));
    if (grown == nullptr) {
      pool->allocationFailed = true;
      return 0;
    }
    CopyWords(grown, pool->freeStack, static_cast<size_t>(pool->freeCap));
    std::free(pool->freeStack);
    pool->freeStack = grown;
    pool->freeCap = newCap;
  }
  pool->freeStack[pool->freeTop++] = item;
  pool->inUse--;
  return 1;
}

void MemPool_Destroy(MemPool* pool) {
  if (pool == nullptr) return;
  BlockSlabs_Release(&pool->own);
  std::free(pool->blocks);
  std::free(pool->freeStack);
  FreeMem(pool);
}

uint64_t MemPool_BytesReserved(const MemPool* pool) {
  if (pool == nullptr) return 0;
  // Widened before multiplying, so the size of a pool above 4 GiB is not cut to 32 bits.
  return static_cast<uint64_t>(pool->numBlocks) * ItemsPerBlock(pool) * static_cast<uint32_t>(pool->itemSize) +
         static_cast<uint64_t>(pool->freeCap) * sizeof(PoolHandle);
}

}  // namespace yurn
