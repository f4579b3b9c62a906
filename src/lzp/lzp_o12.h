// Order-12 LZP model: every 12-byte context met at a step position is remembered with the
// position of its first occurrence; a later visit predicts that the bytes which followed the
// first occurrence follow again. A visit codes a no-match or a match length of at least 64
// through the length models (lzp_length_coder.h). The state owns its pools and records.
#pragma once

#include <cstdint>

#include "coding/fast_arith.h"
#include "support/handle_index.h"
#include "support/mem_pool.h"
#include "support/report_sink.h"

namespace yurn {

constexpr uint32_t kLZPHashHeads = 65536;
constexpr uint32_t kLZPLengthModels = 32;
constexpr uint32_t kLZPMinMatch = 64;
constexpr int32_t kLZPErrorAllocation = kPoolErrorCode;

// One per distinct hash value in use.
struct LZPBucket {
  PoolHandle contexts;  // head of its list of LZPContext records
  PoolHandle next;      // next bucket of the same hash-table chain
  uint32_t hash;
};

// One per distinct 12-byte context; never moved, changed in place by later visits. Its three
// words are not stored: they are the 12 bytes before the first position, which the buffer keeps.
struct LZPContext {
  const uint8_t* firstPosition;
  PoolHandle next;
  // Both visit counters are full words, so they cannot wrap and the success class stays
  // well defined however often a context is visited.
  uint32_t noMatchVisits;  // 1 at creation, +1 per later visit without a match
  uint32_t visits;         // 2 at creation, +1 per later visit
  uint32_t totalLength;    // sum of the match lengths of all later visits
};

struct LZPo12 {
  int32_t errorCode;  // 0, or kLZPErrorAllocation after a record could not be had
  FastArith* arith;   // not owned
  // Decoding: the predicted byte after the last match written. The encoder's matches are as
  // long as the data agrees, so the byte the data has there differs from it.
  const uint8_t* matchFollow;
  MemPool* contextPool;
  MemPool* bucketPool;
  uint16_t* noMatchCount;  // kLZPLengthModels entries, 1001 at start
  uint16_t* totalCount;    // kLZPLengthModels entries, 1002 at start
  PoolHandle hashTable[kLZPHashHeads];
  // Exact-key indexes beside the chains: buckets by hash value and contexts by their three
  // words. Values are unique in their chains, so they find the very records a walk finds; the
  // hash folds many contexts of repetitive data into few chains, which would make walks long.
  HandleIndex bucketIndex;
  HandleIndex contextIndex;
  // Encoder-only statistics, reported by LZPo12_Free.
  uint32_t numMatches;
  uint32_t numZeroMatches;
  uint32_t totMatchLen;
  uint32_t longMatchLen;
  uint32_t cntxLongMatchLen;
};

LZPo12* LZPo12_Init(FastArith* arith);
// Bytes of the state, its pools and indexes, for the memory budget.
uint64_t LZPo12_BytesReserved(const LZPo12* state);
// True once a record, a pool block or an index of the state could not get memory: the two sides
// of a run stay in step only while they succeed in the same allocations.
bool LZPo12_OutOfMemory(const LZPo12* state);
// Reports the statistics when any known context was visited while encoding (the per-group
// miss rates as table text, the rest as status text); null is ignored.
void LZPo12_Free(LZPo12* state, const ReportSink* report);
// Releases the state without any printout (failure paths); null is ignored.
void LZPo12_Discard(LZPo12* state);

// The words of the 12 bytes before p, their hash and the hash-table chain they go to.
struct LZPContextKey {
  uint32_t w1, w2, w3;
  uint32_t hash;
  uint32_t bucketIndex;
};
LZPContextKey LZPo12_KeyOf(const uint8_t* p);

// The context of the 12 bytes before p, or null when it is new (it is then recorded with p as
// its first position) or could not be recorded.
LZPContext* LZPo12_Find(LZPo12* state, const uint8_t* p);

// Success class of a known context (0..7, from its counters before this visit) and the
// previous byte's low two bits.
inline uint32_t LZPo12_LengthModelIndex(const LZPContext* context, const uint8_t* p) {
  uint32_t a = (context->visits - context->noMatchVisits - 1) / context->noMatchVisits;
  if (a > 7) a = 7;
  return (a << 2) + (p[-1] & 3u);
}

// One step at p; end is one past the last data byte. Returns the bytes the step covers: 0 or
// at least 64, never more than end - p.
uint32_t LZPo12_EncodeAt(LZPo12* state, const uint8_t* p, const uint8_t* end);
// The decoder's step: when 0 < L <= end - p the L predicted bytes are written at p. A result
// above end - p comes only from a damaged stream; nothing is written then.
uint32_t LZPo12_DecodeAt(LZPo12* state, uint8_t* p, const uint8_t* end);

}  // namespace yurn
