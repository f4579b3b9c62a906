/*
 * Maps 64-bit keys to 32-bit words through two parallel arrays that share a slot number.
 * KeyedWords_Make looks the key up first, grows the table if one more key would pass half full,
 * then claims a free slot. A growth replaces both arrays, so a word pointer obtained earlier must
 * not be used after a Make that grows.
 */
#include "support/keyed_words.h"

#include "support/alloc.h"

namespace yurn {

namespace {

constexpr uint32_t kFirstBits = 10;

uint32_t SlotOf(uint64_t key, uint32_t bits) {
  // The top bits of the product pick the slot. With bits 0 the shift would be 64, which is
  // undefined, so an empty table must be handled before this call.
  return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

uint32_t FreeSlotFor(const uint64_t* keys, uint32_t bits, uint64_t key) {
  const uint32_t mask = (1u << bits) - 1;
  uint32_t j = SlotOf(key, bits);
  while (keys[j] != 0) j = (j + 1) & mask;
  return j;
}

bool Grow(KeyedWords* table) {
  const uint32_t bits = table->bits == 0 ? kFirstBits : table->bits + 1;
  auto* keys = static_cast<uint64_t*>(AllocClear(sizeof(uint64_t) << bits, kAllocClearFlag));
  auto* words = static_cast<uint32_t*>(AllocClear(sizeof(uint32_t) << bits, kAllocClearFlag));
  // Both arrays must be there before the table is touched, so a failure leaves the old contents
  // usable.
  if (keys == nullptr || words == nullptr) {
    FreeMem(keys);
    FreeMem(words);
    return false;
  }
  for (uint32_t i = 0; table->bits != 0 && i < (1u << table->bits); ++i) {
    if (table->keys[i] == 0) continue;
    const uint32_t j = FreeSlotFor(keys, bits, table->keys[i]);
    keys[j] = table->keys[i];
    words[j] = table->words[i];
  }
  FreeMem(table->keys);
  FreeMem(table->words);
  table->keys = keys;
  table->words = words;
  table->bits = bits;
  return true;
}

}  // namespace

uint32_t* KeyedWords_Find(const KeyedWords* table, uint64_t key) {
  if (table->bits == 0) return nullptr;
  const uint32_t mask = (1u << table->bits) - 1;
  for (uint32_t j = SlotOf(key, table->bits);; j = (j + 1) & mask) {
    if (table->keys[j] == key) return &table->words[j];
    if (table->keys[j] == 0) return nullptr;
  }
}

uint32_t* KeyedWords_Make(KeyedWords* table, uint64_t key) {
  uint32_t* head = KeyedWords_Find(table, key);
  if (head != nullptr) return head;
  const uint64_t capacity = table->bits == 0 ? 0 : uint64_t{1} << table->bits;
  // With 1024 slots the 512th key gives 2 * 512 = 1024 and fits, while the 513th gives 1026 and
  // grows. Capacity 0 makes the first key grow too.
  if (2 * (static_cast<uint64_t>(table->count) + 1) > capacity && !Grow(table)) return nullptr;
  const uint32_t j = FreeSlotFor(table->keys, table->bits, key);
  table->keys[j] = key;
  table->count++;
  return &table->words[j];
}

void KeyedWords_Free(KeyedWords* table) {
  FreeMem(table->keys);
  FreeMem(table->words);
  *table = KeyedWords{};
}

uint64_t KeyedWords_BytesReserved(const KeyedWords* table) {
  return table->bits == 0 ? 0 : (uint64_t{sizeof(uint64_t) + sizeof(uint32_t)} << table->bits);
}

}  // namespace yurn
