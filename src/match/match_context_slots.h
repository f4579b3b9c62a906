// The plain walk's index of twelve-byte contexts: for each context met, the position of its
// newest entry, in an open-addressed table by a hash of the twelve bytes. A context's first
// eleven bytes choose the cache line its probes start in, so the line of the next position's
// context is known, and asked for, a byte ahead. A slot's word holds the position in its low
// bits and, in the bits above every position stored so far, a tag from the context's hash: a
// slot whose tag differs belongs to another context and is passed without reading the buffer.
#pragma once

#include <cstdint>
#include <cstring>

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
// The probes, inline: the plain walk makes them at every position.
namespace match_slots {

constexpr uint32_t kContextBytes = 12;
constexpr uint32_t kSlotsPerLineBits = 4;  // 16 words of 4 bytes
constexpr uint32_t kLastByteShift = 24;    // of the little-endian word of the last four bytes

// The hash of a context's first eleven bytes: `older` the first eight, the low three bytes of
// `recent` the other three (as read little-endian from the last four, whose top byte is the
// context's last).
inline uint64_t LineHash(uint64_t older, uint32_t recent) {
  const uint32_t three = recent & ((1u << kLastByteShift) - 1);
  const uint64_t h = older * 0x9E3779B97F4A7C15ull ^ (three + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
  return h ^ (h >> 29);
}

// Where a context's probes start and the tag of its positions.
struct ContextHash {
  uint64_t line;
  uint64_t full;
};

inline ContextHash HashOf(const uint8_t* p) {
  uint64_t older;
  uint32_t recent;
  std::memcpy(&older, p - kContextBytes, 8);
  std::memcpy(&recent, p - 4, 4);
  const uint64_t line = LineHash(older, recent);
  return ContextHash{line, (line ^ (recent >> kLastByteShift)) * 0xD6E8FEB86659FD93ull};
}

// The line from the top bits of the eleven bytes' hash, the slot in it from the twelve bytes'.
inline uint32_t LineOf(uint64_t lineHash, uint32_t bits) {
  return static_cast<uint32_t>(lineHash >> (64 - (bits - kSlotsPerLineBits))) << kSlotsPerLineBits;
}
inline uint32_t HomeOf(const ContextHash& hash, uint32_t bits) {
  return LineOf(hash.line, bits) | static_cast<uint32_t>(hash.full >> (64 - kSlotsPerLineBits));
}
inline uint32_t TagOf(const ContextHash& hash) { return static_cast<uint32_t>(hash.full >> 16); }

inline uint32_t LowMask(uint32_t bits) { return bits >= 32 ? UINT32_MAX : (1u << bits) - 1; }

}  // namespace match_slots

// The slot of the twelve bytes before p, or the empty slot where they would go.
inline MatchContextSlot MatchContextSlots_Find(const MatchContextSlots* slots, const uint8_t* bufferStart,
                                               const uint8_t* p) {
  using namespace match_slots;
  const ContextHash hash = HashOf(p);
  const uint32_t mask = (1u << slots->bits) - 1;
  const uint32_t positionMask = LowMask(slots->positionBits);
  const uint32_t tag = TagOf(hash) & ~positionMask;
  for (uint32_t j = HomeOf(hash, slots->bits);; j = (j + 1) & mask) {
    uint32_t* word = &slots->words[j];
    if (*word == 0) return MatchContextSlot{word, 0, tag};
    if ((*word & ~positionMask) != tag) continue;
    const uint32_t newest = *word & positionMask;
    if (std::memcmp(bufferStart + newest - kContextBytes, p - kContextBytes, kContextBytes) == 0)
      return MatchContextSlot{word, newest, tag};
  }
}

// Makes `pos` (which MatchContextSlots_Reserve allowed) the newest entry of the slot's context.
inline void MatchContextSlots_Set(MatchContextSlots* slots, const MatchContextSlot& slot, uint32_t pos) {
  if (slot.newest == 0) slots->count++;
  *slot.word = pos | slot.tag;
}

// Asks the memory system for the line where the probes for the context of p + 1 start.
inline void MatchContextSlots_PrefetchNext(const MatchContextSlots* slots, const uint8_t* p) {
  using namespace match_slots;
  // The first eleven bytes of the next context are the last eleven before p.
  uint64_t older;
  uint32_t recent;
  std::memcpy(&older, p - (kContextBytes - 1), 8);
  std::memcpy(&recent, p - 4, 4);
  __builtin_prefetch(&slots->words[LineOf(LineHash(older, recent >> 8), slots->bits)]);
}

}  // namespace yurn
