// The match model's search over the buffer's suffix automaton. Every state knows the oldest
// entry below it in the tree of reversed prefixes; below 65535 only that entry can be
// eligible at the state, so failed states are skipped for good. Entries whose minLen wrapped
// are listed by the bytes they need (match_window_index.h), or per context when a wrong
// prediction wrapped it, and checked one by one; at 65535 bytes and more every entry is
// eligible and the newest of the deepest match wins, found per 65535- and 99999-byte suffix.
#pragma once

#include <cstdint>

#include "match/match_common_length.h"
#include "support/keyed_words.h"
#include "match/match_model_impl.h"
#include "match/match_suffix_automaton.h"
#include "match/match_window_index.h"

namespace yurn {

struct MatchFastSearch {
  const uint8_t* bufferStart;
  SuffixAutomaton* sam;
  SamTracker cluster;     // state of the 65535 bytes before the position
  SamTracker capped;      // state of the 99999 bytes before it
  MatchWindowIndex windows;      // entries irregular from the start
  PoolHandle unlistedFrom;       // the oldest of them not listed yet, 0 if none
  KeyedWords relisted;           // newest relisted entry by context hash and minLen class
  KeyedWords relistedClasses;    // by relisted entry, the minLen class it is listed under
  uint32_t relistedClassMask;    // a bit per minLen class that any entry was relisted under
  int32_t failed;
  MatchCommonLengths lengths;    // common lengths measured lately
  // Per entry from clusterBase + 1 on, the older entry with the same 65535 preceding bytes
  // (0 for the entries before: none of them had one). Carved from the first entry that has
  // one, so inputs without repeats of 65535 bytes need none.
  MemPool* clusterLinks;
  PoolHandle clusterBase;
  // The last lookup: its offset, deepest match and, when that was 65535 bytes or more (below
  // 99999), the entry chosen; and the first offset of the run of lookups at consecutive
  // offsets that ends with it (every offset of the run has an entry).
  uint32_t lastOffset;
  uint32_t lastDeepest;
  PoolHandle lastNewestOfDeepest;
  uint32_t consecutiveFrom;
};

MatchFastSearch* MatchFastSearch_Create(const uint8_t* bufferStart);
void MatchFastSearch_Free(MatchFastSearch* fast);
// Takes in the entries at positions before endPos, as if each had been found in turn.
void MatchFastSearch_Build(MatchFastSearch* fast, MatchModelImpl* impl, uint32_t endPos);
// Chooses for position p and inserts the (already allocated) entry `fresh` for it.
MatchFound MatchFastSearch_Find(MatchFastSearch* fast, MatchModelImpl* impl, const uint8_t* p, PoolHandle fresh);
// A regular entry's minLen wrapped after a wrong prediction.
void MatchFastSearch_NoteIrregular(MatchFastSearch* fast, MatchModelImpl* impl, PoolHandle entry);
// The minLen of an entry already irregular changed after a wrong prediction (`wrapped`: it is
// below the length the prediction was made at).
void MatchFastSearch_NoteMinLen(MatchFastSearch* fast, MatchModelImpl* impl, PoolHandle entry, bool wrapped);
uint64_t MatchFastSearch_BytesReserved(const MatchFastSearch* fast);

}  // namespace yurn
