// Exact-key index of pool records: open addressing with linear probing over 32-bit handles,
// kept at most three quarters full. The keys live in the records, so a slot is just the handle; the
// caller supplies the hash and the key test. Lets a table locate a record in O(1) beside the
// chains whose order the format fixes.
#pragma once

#include <cstdint>

#include "support/mem_pool.h"

namespace yurn {

struct HandleIndex {
  PoolHandle* slots;  // kNoItem = empty
  uint32_t mask;      // capacity - 1, capacity a power of two
  uint32_t count;
  bool growthFailed;  // once the slots of a growth could not be had: the index fills up instead
};

// A well-mixed 32-bit hash of two key words.
inline uint32_t HandleIndex_Hash(uint32_t a, uint32_t b) {
  uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

bool HandleIndex_Init(HandleIndex* index, uint32_t capacity);
void HandleIndex_Free(HandleIndex* index);
uint64_t HandleIndex_BytesReserved(const HandleIndex* index);

template <class Matches>
inline PoolHandle HandleIndex_Find(const HandleIndex* index, uint32_t hash, Matches matches) {
  for (uint32_t i = hash & index->mask;; i = (i + 1) & index->mask) {
    const PoolHandle h = index->slots[i];
    if (h == kNoItem || matches(h)) return h;
  }
}

// Grows to twice the capacity; hashOf gives the hash of a stored handle. Returns false (index
// unchanged but for growthFailed) when the new slots cannot be allocated.
template <class HashOf>
bool HandleIndex_Grow(HandleIndex* index, HashOf hashOf) {
  HandleIndex grown;
  if (!HandleIndex_Init(&grown, 2 * (index->mask + 1))) {
    index->growthFailed = true;
    return false;
  }
  for (uint32_t i = 0; i <= index->mask; ++i) {
    const PoolHandle h = index->slots[i];
    if (h == kNoItem) continue;
    uint32_t j = hashOf(h) & grown.mask;
    while (grown.slots[j] != kNoItem) j = (j + 1) & grown.mask;
    grown.slots[j] = h;
  }
  grown.count = index->count;
  grown.growthFailed = index->growthFailed;
  HandleIndex_Free(index);
  *index = grown;
  return true;
}

// Makes room for one more handle: grows when the index would pass three quarters full. Returns false
// when it is too full to take one and cannot grow.
template <class HashOf>
bool HandleIndex_Reserve(HandleIndex* index, HashOf hashOf) {
  if (4 * (index->count + 1) <= 3 * (index->mask + 1)) return true;
  return HandleIndex_Grow(index, hashOf) || index->count + 1 < index->mask + 1;
}

// Adds a handle whose key is not yet present, after a successful HandleIndex_Reserve.
inline void HandleIndex_Insert(HandleIndex* index, uint32_t hash, PoolHandle handle) {
  uint32_t i = hash & index->mask;
  while (index->slots[i] != kNoItem) i = (i + 1) & index->mask;
  index->slots[i] = handle;
  index->count++;
}

}  // namespace yurn
