/*
 * Maps entry positions to 32-bit counts in a hash table of two parallel arrays, probed linearly.
 * An add first makes sure of room, rehashing into arrays twice as large when the load would pass
 * three quarters, so its probe always meets a free slot. Position 0 marks a free slot and
 * therefore cannot be stored.
 */
#include "match/match_hit_overflow.h"

#include "support/alloc.h"

namespace {

constexpr uint32_t kFirstCapacity = 64;

uint32_t SlotOf(uint32_t pos, uint32_t mask) { return (pos * 0x9E3779B1u >> 7) & mask; }

uint32_t FreeSlot(const MatchHitOverflow* overflow, uint32_t pos) {
  uint32_t j = SlotOf(pos, overflow->mask);
  while (overflow->positions[j] != 0) j = (j + 1) & overflow->mask;
  return j;
}

// The new arrays are complete before the old ones are released, so a failed allocation leaves the
// table as it was. Counts move here: a pointer from Find or Add is good only until an Add that
// grows.
bool Grow(MatchHitOverflow* overflow) {
  const uint32_t capacity = overflow->positions == nullptr ? kFirstCapacity : 2 * (overflow->mask + 1);
  MatchHitOverflow grown = {static_cast<uint32_t*>(AllocClear(sizeof(uint32_t) * capacity, kAllocClearFlag)),
                            static_cast<uint32_t*>(AllocClear(sizeof(uint32_t) * capacity, kAllocClearFlag)),
                            capacity - 1, overflow->count};
  if (grown.positions == nullptr || grown.counts == nullptr) {
    MatchHitOverflow_Free(&grown);
    return false;
  }
  for (uint32_t i = 0; overflow->positions != nullptr && i <= overflow->mask; ++i) {
    if (overflow->positions[i] == 0) continue;
    const uint32_t j = FreeSlot(&grown, overflow->positions[i]);
    grown.positions[j] = overflow->positions[i];
    grown.counts[j] = overflow->counts[i];
  }
  MatchHitOverflow_Free(overflow);
  *overflow = grown;
  return true;
}

}  // namespace

uint32_t* MatchHitOverflow_Find(const MatchHitOverflow* overflow, uint32_t pos) {
  uint32_t j = SlotOf(pos, overflow->mask);
  while (overflow->positions[j] != pos) j = (j + 1) & overflow->mask;
  return &overflow->counts[j];
}

uint32_t* MatchHitOverflow_Add(MatchHitOverflow* overflow, uint32_t pos) {
  // With 64 slots the 48th entry still fits (4 * 48 = 3 * 64); the 49th doubles the table to 128.
  if ((overflow->positions == nullptr || 4 * (overflow->count + 1) > 3 * (overflow->mask + 1)) && !Grow(overflow))
    return nullptr;
  // Nothing checks for an existing entry, so pos must not be in the table yet.
  const uint32_t j = FreeSlot(overflow, pos);
  overflow->positions[j] = pos;
  overflow->count++;
  return &overflow->counts[j];
}

void MatchHitOverflow_Free(MatchHitOverflow* overflow) {
  FreeMem(overflow->positions);
  FreeMem(overflow->counts);
  *overflow = MatchHitOverflow{nullptr, nullptr, 0, 0};
}

uint64_t MatchHitOverflow_BytesReserved(const MatchHitOverflow* overflow) {
  return overflow->positions == nullptr ? 0 : 8 * (static_cast<uint64_t>(overflow->mask) + 1);
}
