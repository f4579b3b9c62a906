#include "match/match_context_slots.h"

#include <cstring>

#include "support/alloc.h"

namespace yurn {

namespace {

constexpr uint32_t kContextBytes = 12;
constexpr uint32_t kSlotBitsAtStart = 12;
constexpr uint32_t kLineBytes = 64;
constexpr uint32_t kSlotsPerLineBits = 4;  // 16 words of 4 bytes
constexpr uint32_t kLastByteShift = 24;    // of the little-endian word of the last four bytes
constexpr uint32_t kRehashAhead = 8;

// The hash of a context's first eleven bytes: `older` the first eight, the low three bytes of
// `recent` the other three (as read little-endian from the last four, whose top byte is the
// context's last).
uint64_t LineHash(uint64_t older, uint32_t recent) {
  const uint32_t three = recent & ((1u << kLastByteShift) - 1);
  const uint64_t h = older * 0x9E3779B97F4A7C15ull ^ (three + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
  return h ^ (h >> 29);
}

// Where a context's probes start and the tag of its positions.
struct ContextHash {
  uint64_t line;
  uint64_t full;
};

ContextHash HashOf(const uint8_t* p) {
  uint64_t older;
  uint32_t recent;
  std::memcpy(&older, p - kContextBytes, 8);
  std::memcpy(&recent, p - 4, 4);
  const uint64_t line = LineHash(older, recent);
  return ContextHash{line, (line ^ (recent >> kLastByteShift)) * 0xD6E8FEB86659FD93ull};
}

// The line from the top bits of the eleven bytes' hash, the slot in it from the twelve bytes'.
uint32_t LineOf(uint64_t lineHash, uint32_t bits) {
  return static_cast<uint32_t>(lineHash >> (64 - (bits - kSlotsPerLineBits))) << kSlotsPerLineBits;
}
uint32_t HomeOf(const ContextHash& hash, uint32_t bits) {
  return LineOf(hash.line, bits) | static_cast<uint32_t>(hash.full >> (64 - kSlotsPerLineBits));
}
uint32_t TagOf(const ContextHash& hash) { return static_cast<uint32_t>(hash.full >> 16); }

uint32_t LowMask(uint32_t bits) { return bits >= 32 ? UINT32_MAX : (1u << bits) - 1; }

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
  uint32_t j = HomeOf(HashOf(p), slots->bits);
  while (slots->words[j] != 0) j = (j + 1) & mask;
  return &slots->words[j];
}

// Doubles the table; every word (position and tag) moves unchanged.
bool Grow(MatchContextSlots* slots, const uint8_t* bufferStart) {
  void* oldBlock = slots->block;
  const uint32_t* old = slots->words;
  const uint32_t oldCapacity = 1u << slots->bits;
  if (!Allocate(slots, slots->bits + 1)) return false;
  const uint32_t positionMask = LowMask(slots->positionBits);
  for (uint32_t i = 0; i < oldCapacity; ++i) {
    // The context bytes of a word a few slots on are asked for while this one moves.
    const uint32_t ahead = i + kRehashAhead < oldCapacity ? old[i + kRehashAhead] : 0;
    if (ahead != 0) __builtin_prefetch(bufferStart + (ahead & positionMask) - kContextBytes);
    if (old[i] != 0) *FirstFreeSlot(slots, bufferStart + (old[i] & positionMask)) = old[i];
  }
  FreeMem(oldBlock);
  return true;
}

// Gives the positions `positionBits` bits: the tag bits below that are cleared. A position is
// never 0, so no word in use becomes 0.
void WidenPositions(MatchContextSlots* slots, uint32_t positionBits) {
  const uint32_t kept = ~LowMask(positionBits) | LowMask(slots->positionBits);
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
  if ((pos & ~LowMask(slots->positionBits)) != 0)
    WidenPositions(slots, 32 - static_cast<uint32_t>(__builtin_clz(pos)));
  return true;
}

MatchContextSlot MatchContextSlots_Find(const MatchContextSlots* slots, const uint8_t* bufferStart, const uint8_t* p) {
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

void MatchContextSlots_Set(MatchContextSlots* slots, const MatchContextSlot& slot, uint32_t pos) {
  if (slot.newest == 0) slots->count++;
  *slot.word = pos | slot.tag;
}

void MatchContextSlots_PrefetchNext(const MatchContextSlots* slots, const uint8_t* p) {
  // The first eleven bytes of the next context are the last eleven before p.
  uint64_t older;
  uint32_t recent;
  std::memcpy(&older, p - (kContextBytes - 1), 8);
  std::memcpy(&recent, p - 4, 4);
  __builtin_prefetch(&slots->words[LineOf(LineHash(older, recent >> 8), slots->bits)]);
}

}  // namespace yurn
