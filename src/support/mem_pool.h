// Pools of fixed-size items carved in order from blocks, with a stack of returned items that
// is reused last-in first-out. Items are named by 32-bit handles (1-based, 0 = none) so that
// model records can link each other with 4-byte fields; MemPool_At turns a handle into an
// address. All blocks of a pool hold the same power-of-two number of items (1024 in every
// use), which keeps that lookup a shift and a mask. Destroying a pool releases every item; the
// blocks of a pool that draws from a shared source go back with that source.
#pragma once

#include <cstdint>

#include "support/block_slabs.h"

namespace yurn {

using PoolHandle = uint32_t;
constexpr PoolHandle kNoItem = 0;
constexpr uint32_t kPoolBlockItems = 1024;
// The error code a model component keeps when a pool (or another allocation of its) could not
// supply or take back an item.
constexpr int32_t kPoolErrorCode = 9;

struct MemPool {
  int32_t itemSize;       // bytes per item, a multiple of 4
  uint32_t blockShift;    // items per block = 1 << blockShift
  uint32_t growItems;     // items in every block added after the first
  uint32_t carved;        // items handed out from blocks so far; the next fresh handle is carved + 1
  uint32_t numBlocks;
  uint32_t blockCap;      // capacity of the block table
  uint8_t** blocks;       // block storage, oldest first; block b holds handles b * items + 1 ...
  int32_t freeTop;        // entries on the free stack
  int32_t freeCap;        // capacity of the free stack; 16 at creation, doubled as needed
  PoolHandle* freeStack;  // returned items, reused last first
  int32_t inUse;          // items handed out minus items returned
  BlockSlabs* source;     // where the blocks come from: `own`, or slabs shared with other pools
  BlockSlabs own;
  bool allocationFailed;  // once a block, the block table or the free stack could not be had
};

// Returns null when memory runs out or the block sizes are not one power of two. The blocks come
// from `source` when given (its owner releases them, after the pool), else from the pool's own.
MemPool* MemPool_Create(int32_t itemSize, uint32_t firstItems, uint32_t growItems, BlockSlabs* source = nullptr);
// An item fresh from a block is all zero bytes; a reused item keeps its old contents. kNoItem
// when no block could be added (allocationFailed is then set for good), growth is not allowed
// or the handles are used up.
PoolHandle MemPool_Alloc(MemPool* pool, bool growthAllowed);
// Returns 1, or 0 when the free stack cannot grow (the item is not taken back and
// allocationFailed is set for good).
int MemPool_Free(MemPool* pool, PoolHandle item);
void MemPool_Destroy(MemPool* pool);
// Bytes of all blocks and the free stack, for memory reports.
uint64_t MemPool_BytesReserved(const MemPool* pool);

inline void* MemPool_At(const MemPool* pool, PoolHandle item) {
  const uint32_t index = item - 1;
  const uint32_t mask = (1u << pool->blockShift) - 1;
  return pool->blocks[index >> pool->blockShift] +
         static_cast<uint64_t>(index & mask) * static_cast<uint32_t>(pool->itemSize);
}

// Typed access for pools created with sizeof(T) (a multiple of 4) as the item size.
template <class T>
inline T* MemPool_Item(const MemPool* pool, PoolHandle item) {
  static_assert(sizeof(T) % 4 == 0, "pool records are whole words");
  const uint32_t index = item - 1;
  const uint32_t mask = (1u << pool->blockShift) - 1;
  return reinterpret_cast<T*>(pool->blocks[index >> pool->blockShift]) + (index & mask);
}

// The same for a pool whose blocks hold kPoolBlockItems items: the block size is a constant
// here, not read from the pool.
template <class T>
inline T* MemPool_StandardItem(const MemPool* pool, PoolHandle item) {
  static_assert(sizeof(T) % 4 == 0, "pool records are whole words");
  const uint32_t index = item - 1;
  return reinterpret_cast<T*>(pool->blocks[index / kPoolBlockItems]) + index % kPoolBlockItems;
}

// MemPool_Alloc for a pool created with sizeof(T) as the item size. The common cases, an item on
// the free stack or one left in the last block, take no call; a fresh item is cleared as a T.
template <class T>
inline PoolHandle MemPool_AllocItem(MemPool* pool, bool growthAllowed) {
  if (pool->freeTop > 0) {
    pool->inUse++;
    return pool->freeStack[--pool->freeTop];
  }
  if (pool->carved < (pool->numBlocks << pool->blockShift)) {
    const PoolHandle item = ++pool->carved;
    *MemPool_Item<T>(pool, item) = T{};
    pool->inUse++;
    return item;
  }
  return MemPool_Alloc(pool, growthAllowed);
}

}  // namespace yurn
