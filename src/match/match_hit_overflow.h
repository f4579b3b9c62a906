// Hit counts of the match model's entries past 32767 right predictions, which their 16-bit
// field cannot hold: open addressing by the entry's position, grown past three quarters full.
// Few entries ever get there.
#pragma once

#include <cstdint>

struct MatchHitOverflow {
  uint32_t* positions;  // 0 = free slot
  uint32_t* counts;
  uint32_t mask;        // capacity - 1, 0 before the first count
  uint32_t count;
};

// The count of the entry at `pos` (which must be there).
uint32_t* MatchHitOverflow_Find(const MatchHitOverflow* overflow, uint32_t pos);
// A new count for the entry at `pos`; null when memory ran out.
uint32_t* MatchHitOverflow_Add(MatchHitOverflow* overflow, uint32_t pos);
void MatchHitOverflow_Free(MatchHitOverflow* overflow);
uint64_t MatchHitOverflow_BytesReserved(const MatchHitOverflow* overflow);
