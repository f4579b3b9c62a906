#include "match/match_transition_blocks.h"

namespace yurn {

namespace {

constexpr uint32_t kBytesPerPoolBlock = 1u << 15;

// Label bytes are rounded up to whole 4-byte words, keeping the size a multiple of a target's: 6
// slots take 24 + 8 = 32 bytes.
uint32_t BlockBytes(uint32_t blockClass) { return 4 * kSamClassSlots[blockClass] + (kSamClassSlots[blockClass] + 3) / 4 * 4; }

// A power of two near 32 KB worth of blocks per pool block.
uint32_t BlocksPerPoolBlock(uint32_t blockClass) {
  uint32_t items = 1;
  while (2 * items * BlockBytes(blockClass) <= kBytesPerPoolBlock) items *= 2;
  return items;
}

}  // namespace

PoolHandle SamBlocks_Alloc(SamTransitionBlocks* blocks, uint32_t blockClass) {
  MemPool*& pool = blocks->pools[blockClass];
  if (pool == nullptr) {
    const uint32_t items = BlocksPerPoolBlock(blockClass);
    pool = MemPool_Create(static_cast<int32_t>(BlockBytes(blockClass)), items, items, blocks->source);
    // The class's pointer stays null, so a later call tries again.
    if (pool == nullptr) return kNoItem;
  }
  return MemPool_Alloc(pool, true);
}

void SamBlocks_Release(SamTransitionBlocks* blocks, uint32_t blockClass, PoolHandle block) {
  // A block the free stack cannot take stays unused: the lists are unaffected.
  MemPool_Free(blocks->pools[blockClass], block);
}

void SamBlocks_Free(SamTransitionBlocks* blocks) {
  for (MemPool*& pool : blocks->pools) {
    if (pool != nullptr) MemPool_Destroy(pool);
    pool = nullptr;
  }
}

uint64_t SamBlocks_BytesReserved(const SamTransitionBlocks* blocks) {
  uint64_t bytes = 0;
  for (const MemPool* pool : blocks->pools)
    if (pool != nullptr) bytes += MemPool_BytesReserved(pool);
  return bytes;
}

}  // namespace yurn
