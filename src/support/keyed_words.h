// A 32-bit word per 64-bit key (never 0): open addressing with linear probing, kept at most
// half full. A key stays once made, even when its word returns to 0 (an emptied list head), so
// the probe sequences of the keys after it stay whole.
#pragma once

#include <cstdint>

namespace yurn {

struct KeyedWords {
  uint64_t* keys;     // 0 = free slot
  uint32_t* words;
  uint32_t bits;      // capacity 1 << bits, 0 before the first key
  uint32_t count;
};

// The word of a key, or null when the key was never made.
uint32_t* KeyedWords_Find(const KeyedWords* table, uint64_t key);
// The word of a key, made (0) when missing; null when memory ran out.
uint32_t* KeyedWords_Make(KeyedWords* table, uint64_t key);
void KeyedWords_Free(KeyedWords* table);
uint64_t KeyedWords_BytesReserved(const KeyedWords* table);

}  // namespace yurn
