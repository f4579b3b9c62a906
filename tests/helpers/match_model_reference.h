// The match model's search done the plain way: hash chains of nodes, one per 32-bit hash of
// the twelve bytes before a position, each holding its entries newest first; a lookup walks
// every entry of its node and compares histories backwards. Its cost grows with how often a
// context repeats, so the fast model checks itself against it in tests.
#pragma once

#include <cstdint>

#include "match/match_model_impl.h"
#include "support/mem_pool.h"

namespace yurn {

constexpr uint32_t kMatchBuckets = 65536;
inline uint32_t MatchBucket(uint32_t hash) { return (hash ^ (hash >> 16)) & 0xFFFF; }

struct MatchReferenceNode {
  PoolHandle entries;   // newest entry first
  PoolHandle nextNode;  // next node of the same bucket
  uint32_t key;         // the full hash value
};

// The twelve context bytes and the predicted byte are read from the buffer at pos; nothing
// is ever removed, so no link to the newer entry is needed.
struct MatchReferenceEntry {
  PoolHandle next;      // older entry of the same node
  uint32_t pos;         // position, as an offset from the first byte of the history pad
  uint32_t hits;        // 1 at insertion, plus one per right prediction; never wraps
  uint16_t minLen;      // shortest match length at which the entry predicts, modulo 65536
  uint16_t unused;
};

struct MatchLookup {
  PoolHandle entry;     // chosen entry, 0 = none
  uint32_t length;      // its match length, 0 if none
  uint32_t maxLen;      // longest match over all entries with the same twelve bytes
};

struct MatchModelReference {
  int32_t errorCode;          // 0; 9 once a pool failed to supply an item
  const uint8_t* bufferStart; // first byte of the history pad
  MemPool* entryPool;
  MemPool* nodePool;
  PoolHandle* buckets;        // kMatchBuckets chains of nodes
};

MatchModelReference* MatchModelReference_Create(const uint8_t* bufferStart);
void MatchModelReference_Free(MatchModelReference* model);
// Chooses an entry for position p and inserts p; on a pool failure sets errorCode 9 and
// reports none.
MatchLookup MatchModelReference_Find(MatchModelReference* model, const uint8_t* p);

inline MatchReferenceEntry* MatchModelReference_Entry(const MatchModelReference* model, PoolHandle entry) {
  return MemPool_Item<MatchReferenceEntry>(model->entryPool, entry);
}

// Match length of two positions a < b whose twelve preceding bytes are equal: 12 plus the
// equal pairs further back, up to kMatchMaxLen, never reading before bufferStart.
uint32_t MatchLengthBackward(const uint8_t* bufferStart, const uint8_t* a, const uint8_t* b);

}  // namespace yurn
