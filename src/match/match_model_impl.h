// Storage of the match model: its entries (one per position looked up), and the two ways of
// finding the chosen one. The plain walk visits every entry of a twelve-byte context (only
// those: its index is by the twelve bytes, not by their 32-bit hash, whose collisions would
// only add entries that never match); when
// its work outgrows a budget the model switches, once per run, to the search over the
// buffer's suffix automaton (match_model_fast.h), which makes the same choices.
#pragma once

#include <cstdint>

#include "match/match_context_slots.h"
#include "match/match_model.h"
#include "support/chunked_array.h"
#include "support/history_pad.h"
#include "support/keyed_words.h"
#include "support/mem_pool.h"

namespace yurn {

constexpr uint32_t kMatchContextBytes = 12;
// minLen is stored modulo 65536: below this length only the oldest entry of a subtree of
// the reversed-prefix tree can be eligible; at or above it every entry is.
constexpr uint32_t kMinLenRange = 65536;
constexpr uint32_t kAllEligibleLen = kMinLenRange - 1;

constexpr uint32_t kNeverSwitch = UINT32_MAX;

// An entry is named by its position: the offset from the first byte of the history pad
// (never 0, no lookup is kept there). The entries live in an array indexed by it.
struct MatchEntry {
  uint16_t hits;        // the hit count (kHitsCount bits; 0: no entry at the position) and two flags
  uint16_t minLen;      // modulo 65536
};

// The flags in an entry's hits word.
constexpr uint16_t kEntryIrregular = 0x8000;  // minLen wrapped: it may be eligible below its maxLen
constexpr uint16_t kEntryRelisted = 0x4000;   // fast search: listed by context after a wrong prediction

struct MatchFastSearch;

// An entry's hits: 1 at insertion, plus one per right prediction, never wrapping. From 16383
// on the count is kept in the overflow table, and the count bits say so.
constexpr uint16_t kHitsCount = 0x3FFF;
constexpr uint16_t kHitsInOverflow = kHitsCount;

inline bool MatchEntry_Exists(const MatchEntry* e) { return (e->hits & kHitsCount) != 0; }
inline bool MatchEntry_Irregular(const MatchEntry* e) { return (e->hits & kEntryIrregular) != 0; }

struct MatchModelImpl {
  ChunkedArray<MatchEntry> entries;  // by position
  KeyedWords hitOverflow;      // by position: hit counts from 16383 on, which the count bits cannot hold
  // Per entry, the older entry of its list: of its context on the plain walk; of its
  // context's irregular entries in the fast search, made at the first of them.
  ChunkedArray<PoolHandle> entryNext;
  MatchContextSlots contexts;  // plain walk: the newest entry of every twelve-byte context
  MatchFastSearch* fast;      // null until the switch
  uint64_t work;              // plain walk: entries visited plus words compared
  uint64_t workAtWindow;      // plain walk: its work when the current window of lookups began
  uint64_t lookups;
  uint32_t lastPos;           // offset of the latest lookup (0 before the first): positions only move forward
  uint32_t forceFastAfter;    // tests: 1 + lookups done by the plain walk before the switch (0 = by budget)
};

inline MatchEntry* MatchModel_EntryAt(const MatchModelImpl* impl, PoolHandle entry) {
  return ChunkedArray_At(&impl->entries, entry);
}
// The hits of an entry, whose record is `e`.
inline uint32_t MatchModel_HitsAt(const MatchModelImpl* impl, PoolHandle entry, const MatchEntry* e) {
  const uint32_t count = e->hits & kHitsCount;
  return count != kHitsInOverflow ? count : *KeyedWords_Find(&impl->hitOverflow, entry);
}
inline uint32_t MatchModel_Hits(const MatchModelImpl* impl, PoolHandle entry) {
  return MatchModel_HitsAt(impl, entry, MatchModel_EntryAt(impl, entry));
}
// The word a new entry starts with: one hit, and whether its minLen wrapped.
inline uint16_t MatchEntry_FirstHits(uint32_t maxLen) {
  return static_cast<uint16_t>(maxLen >= kAllEligibleLen ? 1 | kEntryIrregular : 1);
}
// Makes room for an entry at position `pos`; false when memory ran out.
inline bool MatchModel_ReserveEntry(MatchModelImpl* impl, uint32_t pos) {
  return ChunkedArray_Reserve(&impl->entries, pos + 1);
}

// The link of an entry for which MatchModel_ReserveNext succeeded.
inline PoolHandle& MatchModel_EntryNext(const MatchModelImpl* impl, PoolHandle entry) {
  return *ChunkedArray_At(&impl->entryNext, entry);
}
inline bool MatchModel_ReserveNext(MatchModelImpl* impl, PoolHandle entry) {
  return ChunkedArray_Reserve(&impl->entryNext, entry + 1);
}

inline uint32_t RotateLeft32(uint32_t x, uint32_t bits) { return (x << bits) | (x >> (32 - bits)); }

inline uint32_t LoadContextWord(const uint8_t* p) { return ContextWord(p); }
// Hash of the twelve bytes before p.
inline uint32_t MatchHash(const uint8_t* p) {
  return LoadContextWord(p) ^ RotateLeft32(LoadContextWord(p - 4), 17) ^ RotateLeft32(LoadContextWord(p - 8), 7);
}

// Longest common suffix of the histories before a and b (a older), counting the twelve
// context bytes, up to `limit`; the comparison may read bufferStart but nothing before it.
uint32_t MatchCommonLength(const uint8_t* bufferStart, const uint8_t* a, const uint8_t* b, uint32_t limit);
// The same, knowing the first `known` bytes are equal.
uint32_t MatchCommonLengthFrom(const uint8_t* bufferStart, const uint8_t* a, const uint8_t* b, uint32_t known,
                               uint32_t limit);

struct MatchFound {
  PoolHandle entry;     // 0 = none
  uint32_t length;      // match length of the chosen entry
  uint32_t maxLen;      // longest match over every entry with the same twelve bytes
};

// The outcome of a prediction, applied to the chosen entry.
void MatchModel_NoteRight(MatchModel* model, uint32_t entry);
void MatchModel_NoteWrong(MatchModel* model, uint32_t entry, uint32_t length);
// Lookup with the longest match reported too (tests compare it with the plain walk).
MatchFound MatchModel_FindFull(MatchModel* model, const uint8_t* p);
// Tests: switch to the fast search after this many lookups, whatever the budget says
// (UINT32_MAX: keep the plain walk for good).
void MatchModel_SwitchAfter(MatchModel* model, uint32_t lookups);
bool MatchModel_UsesFastSearch(const MatchModel* model);

// The plain walk; returns false (nothing inserted) when its work would pass `workLimit`.
bool MatchPlainWalk_Find(MatchModelImpl* impl, const uint8_t* bufferStart, const uint8_t* p, uint64_t workLimit,
                         int32_t* errorCode, MatchFound* found);

}  // namespace yurn
