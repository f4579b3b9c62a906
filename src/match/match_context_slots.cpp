#include "match/match_context_slots.h"

#include <cstring>

#include "support/alloc.h"

namespace yurn {

namespace {

constexpr uint32_t kSlotBitsAtStart = 12;
constexpr uint32_t kLineBytes = 64;
constexpr uint32_t kRehashAhead = 8;

// A cleared table of 1 << bits words starting on a cache line.
bool Allocate(MatchContextSlots* slots, uint32_t bits) {
  void* block = AllocClear((sizeof(uint32_t) << bits) + kLineBytes, kAllocClearFlag);
  if (block == nullptr) return false;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kLineBytes - 1) & ~uintptr_t{kLineBytes - 1};
  slots->block = block;
  slots->words = reinterpret_cast<uint32_t*>(start);
  slots->bits = bits;
  return true;
}

// The first empty slot from the home of p's context on.
uint32_t* FirstFreeSlot(const MatchContextSlots* slots, const uint8_t* p) {
  const uint32_t mask = (1u << slots->bits) - 1;
  uint32_t j = match_slots::HomeOf(match_slots::HashOf(p), slots->bits);
  while (slots->words[j] != 0) j = (j + 1) & mask;
  return &slots->words[j];
}

// Doubles the table; every word (position and tag) moves unchanged.
bool Grow(MatchContextSlots* slots, const uint8_t* bufferStart) {
  void* oldBlock = slots->block;
  const uint32_t* old = slots->words;
  const uint32_t oldCapacity = 1u << slots->bits;
  if (!Allocate(slots, slots->bits + 1)) return false;
  const uint32_t positionMask = match_slots::LowMask(slots->positionBits);
  for (uint32_t i = 0; i < oldCapacity; ++i) {
    // The context bytes of a word a few slots on are asked for while this one moves.
    const uint32_t ahead = i + kRehashAhead < oldCapacity ? old[i + kRehashAhead] : 0;
    if (ahead != 0) __builtin_prefetch(bufferStart + (ahead & positionMask) - match_slots::kContextBytes);
    if (old[i] != 0) *FirstFreeSlot(slots, bufferStart + (old[i] & positionMask)) = old[i];
  }
  FreeMem(oldBlock);
  return true;
}

// Gives the positions `positionBits` bits: the tag bits below that are cleared. A position is
// never 0, so no word in use becomes 0.
void WidenPositions(MatchContextSlots* slots, uint32_t positionBits) {
  const uint32_t kept = ~match_slots::LowMask(positionBits) | match_slots::LowMask(slots->positionBits);
  const uint32_t capacity = 1u << slots->bits;
  for (uint32_t i = 0; i < capacity; ++i) slots->words[i] &= kept;
  slots->positionBits = positionBits;
}

}  // namespace

bool MatchContextSlots_Init(MatchContextSlots* slots) {
  *slots = MatchContextSlots{};
  return Allocate(slots, kSlotBitsAtStart);
}

void MatchContextSlots_Free(MatchContextSlots* slots) {
  FreeMem(slots->block);
  *slots = MatchContextSlots{};
}

uint64_t MatchContextSlots_BytesReserved(const MatchContextSlots* slots) {
  return slots->block == nullptr ? 0 : (sizeof(uint32_t) << slots->bits) + kLineBytes;
}

bool MatchContextSlots_MakeRoom(MatchContextSlots* slots, const uint8_t* bufferStart, uint32_t pos) {
  // Grown past three quarters full: the probes stay short at that load.
  if (4 * (static_cast<uint64_t>(slots->count) + 1) > (3ull << slots->bits) && !Grow(slots, bufferStart))
    return false;
  if ((pos & ~match_slots::LowMask(slots->positionBits)) != 0)
    WidenPositions(slots, 32 - static_cast<uint32_t>(__builtin_clz(pos)));
  return true;
}

}  // namespace yurn
