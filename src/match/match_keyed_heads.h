// Heads of lists found by a 64-bit key (never 0): open addressing with linear probing, kept at
// most half full. A key stays once made, even when its list empties, so the probe sequences of
// the keys after it stay whole.
#pragma once

#include <cstdint>

#include "support/mem_pool.h"

struct KeyedHeads {
  uint64_t* keys;     // 0 = free slot
  PoolHandle* heads;
  uint32_t bits;      // capacity 1 << bits, 0 before the first key
  uint32_t count;
};

// The head of a key's list, or null when the key was never made.
PoolHandle* KeyedHeads_Find(const KeyedHeads* table, uint64_t key);
// The head of a key's list, made (empty) when missing; null when memory ran out.
PoolHandle* KeyedHeads_Make(KeyedHeads* table, uint64_t key);
void KeyedHeads_Free(KeyedHeads* table);
uint64_t KeyedHeads_BytesReserved(const KeyedHeads* table);
