// Storage for the blocks of one growing structure, released all together. A structure's first
// kSlabbedFromBytes come from the heap a block at a time; beyond that, blocks are carved in turn
// from ever larger slabs offered huge pages, so a large model's scattered reads miss far fewer
// address translations. A slab's pages cost memory only once written, so a structure spends at
// most one partly filled huge page more than its blocks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace yurn {

constexpr uint64_t kSlabbedFromBytes = uint64_t{16} << 20;
constexpr size_t kLargestSlabBytes = size_t{16} << 20;

struct BlockSlabs {
  uint8_t* free;       // the unused rest of the newest slab
  size_t freeBytes;
  uint64_t heapBytes;  // blocks taken from the heap one at a time
  uint64_t slabBytes;  // slabs allocated so far
  void** held;         // every heap block and slab, for the release
  uint32_t heldCount;
  uint32_t heldCap;
};

// An uncleared block of `size` bytes (a multiple of 4), or null when memory ran out.
void* BlockSlabs_Take(BlockSlabs* slabs, size_t size);
void BlockSlabs_Release(BlockSlabs* slabs);

}  // namespace yurn
