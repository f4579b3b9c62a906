// The plain walk's index of twelve-byte contexts: for each context met, the position of its
// newest entry, in an open-addressed table by a hash of the twelve bytes. A context's first
// eleven bytes choose the cache line its probes start in, so the line of the next position's
// context is known, and asked for, a byte ahead. A slot's word holds the position in its low
// bits and, in the bits above every position stored so far, a tag from the context's hash: a
// slot whose tag differs belongs to another context and is passed without reading the buffer.
#pragma once

#include <cstdint>

namespace yurn {

struct MatchContextSlots {
  void* block;            // the allocation, of which `words` is the line-aligned part
  uint32_t* words;        // 0 = empty slot
  uint32_t bits;          // capacity 1 << bits
  uint32_t count;         // slots in use
  uint32_t positionBits;  // every stored position is below 1 << positionBits
};

// A context's place in the table: its slot, the position found there (0 = none yet), and the
// tag a position stored there carries.
struct MatchContextSlot {
  uint32_t* word;
  uint32_t newest;
  uint32_t tag;
};

bool MatchContextSlots_Init(MatchContextSlots* slots);
void MatchContextSlots_Free(MatchContextSlots* slots);
uint64_t MatchContextSlots_BytesReserved(const MatchContextSlots* slots);

// Grows the table or widens the positions, as MatchContextSlots_Reserve needs; false when
// memory ran out.
bool MatchContextSlots_MakeRoom(MatchContextSlots* slots, const uint8_t* bufferStart, uint32_t pos);
// Makes room for one more context (the table is grown past three quarters full) and for the
// position `pos`; false when memory ran out.
inline bool MatchContextSlots_Reserve(MatchContextSlots* slots, const uint8_t* bufferStart, uint32_t pos) {
  const bool room = 4 * (static_cast<uint64_t>(slots->count) + 1) <= (3ull << slots->bits);
  const bool fits = slots->positionBits >= 32 || (pos >> slots->positionBits) == 0;
  return (room && fits) || MatchContextSlots_MakeRoom(slots, bufferStart, pos);
}
// The slot of the twelve bytes before p, or the empty slot where they would go.
MatchContextSlot MatchContextSlots_Find(const MatchContextSlots* slots, const uint8_t* bufferStart, const uint8_t* p);
// Makes `pos` (which MatchContextSlots_Reserve allowed) the newest entry of the slot's context.
void MatchContextSlots_Set(MatchContextSlots* slots, const MatchContextSlot& slot, uint32_t pos);
// Asks the memory system for the line where the probes for the context of p + 1 start.
void MatchContextSlots_PrefetchNext(const MatchContextSlots* slots, const uint8_t* p);

}  // namespace yurn
