/*
 * Allocates, releases and measures the slot array that the header's probing, growth and insertion
 * work on.
 */
#include "support/handle_index.h"

#include "support/alloc.h"

namespace yurn {

bool HandleIndex_Init(HandleIndex* index, uint32_t capacity) {
  index->slots = static_cast<PoolHandle*>(AllocClear(sizeof(PoolHandle) * static_cast<size_t>(capacity), kAllocClearFlag));
  index->mask = capacity - 1;
  index->count = 0;
  index->growthFailed = false;
  return index->slots != nullptr;
}

void HandleIndex_Free(HandleIndex* index) {
  FreeMem(index->slots);
  index->slots = nullptr;
}

uint64_t HandleIndex_BytesReserved(const HandleIndex* index) {
  // Widened before the 1 is added, so a mask of 0xFFFFFFFF counts 2^32 slots instead of wrapping
  // to 0.
  return index->slots == nullptr ? 0 : sizeof(PoolHandle) * (static_cast<uint64_t>(index->mask) + 1);
}

}  // namespace yurn
