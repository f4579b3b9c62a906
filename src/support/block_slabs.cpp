#include "support/block_slabs.h"

#include "support/alloc.h"

namespace yurn {

namespace {

// Doubles the table when it is full; on failure the old table and its entries stay as they were.
bool Hold(BlockSlabs* slabs, void* block) {
  if (slabs->heldCount == slabs->heldCap) {
    const uint32_t cap = slabs->heldCap == 0 ? 16 : 2 * slabs->heldCap;
    auto** grown = static_cast<void**>(AllocClear(sizeof(void*) * cap, 0));
    if (grown == nullptr) return false;
    CopyBytes(grown, slabs->held, sizeof(void*) * slabs->heldCount);
    FreeMem(slabs->held);
    slabs->held = grown;
    slabs->heldCap = cap;
  }
  slabs->held[slabs->heldCount++] = block;
  return true;
}

// Ownership passes to the table or the block is freed here, so a null result leaves nothing
// leaked.
void* HeldOrFreed(BlockSlabs* slabs, void* block) {
  if (block != nullptr && !Hold(slabs, block)) {
    FreeMem(block);
    return nullptr;
  }
  return block;
}

// Each slab as large as all before it together, from one huge page up to kLargestSlabBytes.
bool AddSlab(BlockSlabs* slabs, size_t blockSize) {
  // With small blocks the slabs measure 2, 2, 4, 8, 16 and then 16 MiB each.
  size_t bytes = slabs->slabBytes < kHugePageBytes ? kHugePageBytes : static_cast<size_t>(slabs->slabBytes);
  if (bytes > kLargestSlabBytes) bytes = kLargestSlabBytes;
  if (bytes < blockSize) bytes = WholeHugePages(blockSize);
  void* slab = HeldOrFreed(slabs, AllocHugeAligned(bytes));
  if (slab == nullptr) return false;
  slabs->free = static_cast<uint8_t*>(slab);
  slabs->freeBytes = bytes;
  slabs->slabBytes += bytes;
  return true;
}

}  // namespace

void* BlockSlabs_Take(BlockSlabs* slabs, size_t size) {
  // The first slab ends the heap path for good, even for a later block that would still fit under
  // the limit.
  if (slabs->slabBytes == 0 && slabs->heapBytes + size <= kSlabbedFromBytes) {
    void* block = HeldOrFreed(slabs, AllocClear(size, 0));
    if (block != nullptr) slabs->heapBytes += size;
    return block;
  }
  // The rest of a slab too small for the block stays unused: less than a block a slab.
  if (slabs->freeBytes < size && !AddSlab(slabs, size)) return nullptr;
  void* block = slabs->free;
  slabs->free += size;
  slabs->freeBytes -= size;
  return block;
}

void BlockSlabs_Release(BlockSlabs* slabs) {
  for (uint32_t i = 0; i < slabs->heldCount; ++i) FreeMem(slabs->held[i]);
  FreeMem(slabs->held);
  *slabs = BlockSlabs{};
}

}  // namespace yurn
