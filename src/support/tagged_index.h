// A HandleIndex over the records of one pool that only it names, with tags: it is at most
// three quarters full, so every handle is below the capacity, and each slot keeps the handle in
// its low bits and the hash bits above them (handle | (hash & ~mask)). A probe loads only the
// records whose tag agrees. Created, freed and measured as a HandleIndex.
#pragma once

#include <cstdint>

#include "support/handle_index.h"
#include "support/mem_pool.h"

namespace yurn {

using TaggedIndex = HandleIndex;

template <class Matches>
inline PoolHandle TaggedIndex_Find(const TaggedIndex* index, uint32_t hash, Matches matches) {
  const uint32_t tag = hash & ~index->mask;
  for (uint32_t i = hash & index->mask;; i = (i + 1) & index->mask) {
    const uint32_t slot = index->slots[i];
    if (slot == 0) return kNoItem;
    if ((slot & ~index->mask) == tag && matches(slot & index->mask)) return slot & index->mask;
  }
}

inline void TaggedIndex_Place(TaggedIndex* index, uint32_t hash, PoolHandle handle) {
  uint32_t i = hash & index->mask;
  while (index->slots[i] != 0) i = (i + 1) & index->mask;
  index->slots[i] = handle | (hash & ~index->mask);
}

// Doubles the capacity; hashOf gives the hash of a stored handle. askFor(handle) may ask for
// what hashOf will read of it: it is called some slots ahead, so that those reads overlap.
// False (index unchanged but for growthFailed) when the new slots cannot be allocated.
template <class HashOf, class AskFor>
bool TaggedIndex_Grow(TaggedIndex* index, HashOf hashOf, AskFor askFor) {
  constexpr uint32_t kAhead = 16;
  TaggedIndex grown;
  if (!HandleIndex_Init(&grown, 2 * (index->mask + 1))) {
    index->growthFailed = true;
    return false;
  }
  for (uint32_t i = 0; i <= index->mask; ++i) {
    const uint32_t ahead = i + kAhead <= index->mask ? index->slots[i + kAhead] : 0;
    if (ahead != 0) askFor(ahead & index->mask);
    const uint32_t slot = index->slots[i];
    if (slot == 0) continue;
    const PoolHandle h = slot & index->mask;
    TaggedIndex_Place(&grown, hashOf(h), h);
  }
  grown.count = index->count;
  grown.growthFailed = index->growthFailed;
  HandleIndex_Free(index);
  *index = grown;
  return true;
}

// Makes room for one more handle, growing when the index would pass three quarters full. The
// next handle may then be as large as the new count. False when the index is too full to take
// one and cannot grow.
template <class HashOf, class AskFor>
bool TaggedIndex_Reserve(TaggedIndex* index, HashOf hashOf, AskFor askFor) {
  if (4 * (index->count + 1) <= 3 * (index->mask + 1)) return true;
  return TaggedIndex_Grow(index, hashOf, askFor) || index->count + 1 < index->mask + 1;
}
template <class HashOf>
bool TaggedIndex_Reserve(TaggedIndex* index, HashOf hashOf) {
  return TaggedIndex_Reserve(index, hashOf, [](PoolHandle) {});
}

// Adds a handle (1 .. count + 1 after a successful TaggedIndex_Reserve) whose key is absent.
// The second takes the empty slot at which a probe for the key ended.
inline void TaggedIndex_PlaceAt(TaggedIndex* index, uint32_t position, uint32_t hash, PoolHandle handle) {
  index->slots[position] = handle | (hash & ~index->mask);
  index->count++;
}
inline void TaggedIndex_Insert(TaggedIndex* index, uint32_t hash, PoolHandle handle) {
  TaggedIndex_Place(index, hash, handle);
  index->count++;
}

}  // namespace yurn
