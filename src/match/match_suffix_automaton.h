// Online suffix automaton of the data buffer, read from the first byte of the history pad.
// Its suffix links form the tree of reversed prefixes: the state of prefix S[0..i) is a
// node, and the longest common suffix of two prefixes is the len of their lowest common
// ancestor. Extending by one byte adds one such leaf and sometimes one clone that splits a
// link. The per-state fields beyond len, link and transitions belong to the match search.
#pragma once

#include <cstdint>

#include "support/mem_pool.h"

using SamHandle = uint32_t;  // pool handle of a state; 0 = none

struct SamState {
  uint32_t len;         // length of the longest string of the state
  SamHandle link;       // suffix link: parent in the tree of reversed prefixes
  SamHandle firstNext;  // target of the state's first transition (most states have one)
  uint32_t firstByte;
  PoolHandle trans;     // records of the other transitions (none for the root)
  uint32_t entries;     // match search: oldest entry below, or a skip mark
  uint32_t newest;      // match search: newest entry below, kept where a 65535- or 99999-byte suffix lies
};

struct SamTransition {
  SamHandle target;
  PoolHandle next;    // next transition of the same state
  uint32_t byte;
};

struct SamExtension {
  SamHandle leaf;     // the state of the new prefix
  SamHandle clone;    // 0, or a clone split off from `split`
  SamHandle split;
};

struct SuffixAutomaton {
  MemPool* states;
  MemPool* transitions;
  SamHandle root;
  SamHandle last;     // state of the whole prefix read so far
  uint32_t length;    // bytes read so far
  int32_t failed;     // 1 once a pool could not supply a record
  // States with more than a few transitions also index their records here, by (state, byte).
  uint64_t* wideKeys;
  PoolHandle* wideRecords;
  uint32_t wideBits;  // capacity 1 << wideBits, 0 before the first wide state
  uint32_t wideCount;
  SamHandle rootTrans[256];
};

SuffixAutomaton* SuffixAutomaton_Create();
void SuffixAutomaton_Free(SuffixAutomaton* sam);
SamExtension SuffixAutomaton_Extend(SuffixAutomaton* sam, uint32_t byte);
SamHandle SuffixAutomaton_Next(const SuffixAutomaton* sam, SamHandle state, uint32_t byte);
uint64_t SuffixAutomaton_BytesReserved(const SuffixAutomaton* sam);

inline SamState* SamAt(const SuffixAutomaton* sam, SamHandle state) {
  return MemPool_Item<SamState>(sam->states, state);
}

// Follows the state holding the suffix of a fixed length D of the prefix read so far, one
// byte at a time. A clone can take that string over from the state it splits.
struct SamTracker {
  uint32_t depth;
  SamHandle state;    // 0 while fewer than depth bytes were read
};

inline void SamTracker_NoteClone(SamTracker* tracker, const SuffixAutomaton* sam, const SamExtension& step) {
  if (step.clone != 0 && tracker->state == step.split && SamAt(sam, step.clone)->len >= tracker->depth)
    tracker->state = step.clone;
}
// After the extension by `byte` (and SamTracker_NoteClone).
void SamTracker_Advance(SamTracker* tracker, const SuffixAutomaton* sam, uint32_t byte);
