// The suffix automaton in its straightforward layout: every state a record of len, link and
// a first transition, further transitions in linked records (indexed by (state, byte) past a
// few). Tests run the match model's compact automaton in lockstep with it, state by state.
#pragma once

#include <cstdint>

#include "support/mem_pool.h"

namespace yurn {

using PlainSamHandle = uint32_t;  // pool handle of a state; 0 = none

struct PlainSamState {
  uint32_t len;         // length of the longest string of the state
  PlainSamHandle link;       // suffix link: parent in the tree of reversed prefixes
  PlainSamHandle firstNext;  // target of the state's first transition (most states have one)
  uint32_t firstByte;
  PoolHandle trans;     // records of the other transitions (none for the root)
};

struct PlainSamTransition {
  PlainSamHandle target;
  PoolHandle next;    // next transition of the same state
  uint32_t byte;
};

struct PlainSamExtension {
  PlainSamHandle leaf;     // the state of the new prefix
  PlainSamHandle clone;    // 0, or a clone split off from `split`
  PlainSamHandle split;
};

struct PlainSam {
  MemPool* states;
  MemPool* transitions;
  PlainSamHandle root;
  PlainSamHandle last;     // state of the whole prefix read so far
  uint32_t length;    // bytes read so far
  int32_t failed;     // 1 once a pool could not supply a record
  // States with more than a few transitions also index their records here, by (state, byte).
  uint64_t* wideKeys;
  PoolHandle* wideRecords;
  uint32_t wideBits;  // capacity 1 << wideBits, 0 before the first wide state
  uint32_t wideCount;
  PlainSamHandle rootTrans[256];
};

PlainSam* PlainSam_Create();
void PlainSam_Free(PlainSam* sam);
PlainSamExtension PlainSam_Extend(PlainSam* sam, uint32_t byte);
PlainSamHandle PlainSam_Next(const PlainSam* sam, PlainSamHandle state, uint32_t byte);
uint64_t PlainSam_BytesReserved(const PlainSam* sam);

inline PlainSamState* PlainSamAt(const PlainSam* sam, PlainSamHandle state) {
  return MemPool_Item<PlainSamState>(sam->states, state);
}

}  // namespace yurn
