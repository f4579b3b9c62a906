/*
 * Looks up the 12 bytes before a position and codes how far the data repeats what followed their
 * first occurrence. Encoder and decoder both take the steps find, code the length, update the
 * counters, in that order, so that their records and models stay equal. The first visit to a
 * context only records it and codes nothing. Records point into the data buffer, which must stay
 * in place and unchanged behind the current position. A failed allocation is kept in the state for
 * the driver to poll.
 */
#include "lzp/lzp_o12.h"

#include <cstring>

#include "lzp/lzp_length_coder.h"
#include "support/alloc.h"
#include "support/history_pad.h"

namespace yurn {

namespace {

constexpr uint32_t kInitialIndexSlots = 1024;

uint16_t* NewCountTable(uint16_t start) {
  auto* table = static_cast<uint16_t*>(AllocClear(kLZPLengthModels * sizeof(uint16_t), 0));
  if (table != nullptr) {
    for (uint32_t i = 0; i < kLZPLengthModels; ++i) table[i] = start;
  }
  return table;
}

void ReleaseState(LZPo12* state) {
  if (state == nullptr) return;
  HandleIndex_Free(&state->bucketIndex);
  HandleIndex_Free(&state->contextIndex);
  MemPool_Destroy(state->contextPool);
  MemPool_Destroy(state->bucketPool);
  FreeMem(state->noMatchCount);
  FreeMem(state->totalCount);
  FreeMem(state);
}

void ReportStatistics(const LZPo12* state, const ReportSink* report) {
  Report_Line(report, "=============");
  // A model index is the success class times four plus two bits of the previous byte, so each line
  // sums one class over its four byte variants. A class never used prints 4004 / 4008, or
  // 0.999002.
  for (uint32_t g = 0; g < kLZPLengthModels / 4; ++g) {
    uint32_t noMatch = 0;
    uint32_t total = 0;
    for (uint32_t k = 4 * g; k < 4 * g + 4; ++k) {
      noMatch += state->noMatchCount[k];
      total += state->totalCount[k];
    }
    Report_TableF(report, "%d : %f\n", static_cast<int>(g),
                  static_cast<double>(noMatch) / static_cast<double>(total));
  }
  Report_Line(report, "====== LZPo12 Stats =======");
  Report_StatusF(report, "numMatches      : %ld\n", static_cast<long>(state->numMatches));
  Report_StatusF(report, "numZeroMatches  : %ld\n", static_cast<long>(state->numZeroMatches));
  Report_StatusF(report, "totMatchLen     : %ld\n", static_cast<long>(state->totMatchLen));
  Report_StatusF(report, "longMatchLen    : %ld\n", static_cast<long>(state->longMatchLen));
  Report_StatusF(report, "cntxLongMatchLen: %ld\n", static_cast<long>(state->cntxLongMatchLen));
  Report_Line(report, "=============");
}

// Agreement of the bytes from p with those from q (q < p), counted forward so that an
// overlapping prediction (q + L past p) repeats what it has just matched; stops at end.
uint32_t MatchLength(const uint8_t* p, const uint8_t* q, const uint8_t* end) {
  const uint8_t* s = p;
  // Whole words first: every byte compared is input data, so reading ahead through the
  // overlap gives the same answer as the byte-by-byte walk.
  while (end - s >= 8) {
    uint64_t a;
    uint64_t b;
    std::memcpy(&a, s, 8);
    std::memcpy(&b, q, 8);
    // The byte loop below finds the exact end within a differing word, and also covers a tail
    // under 8 bytes. With 75 bytes left and 70 agreeing, eight words give 64 and the loop adds 6.
    if (a != b) break;
    s += 8;
    q += 8;
  }
  while (s < end && *s == *q) {
    ++s;
    ++q;
  }
  return static_cast<uint32_t>(s - p);
}

// Must run after the length is coded, because the model index is taken from the counters as they
// were before the visit. After six matches and one miss, visits is 9 and noMatchVisits 2, giving
// class (9 - 2 - 1) / 2 = 3.
void UpdateContext(LZPContext* context, uint32_t length) {
  context->totalLength += length;
  context->visits += 1;
  if (length == 0) context->noMatchVisits += 1;
}

}  // namespace

LZPo12* LZPo12_Init(FastArith* arith) {
  auto* state = static_cast<LZPo12*>(AllocClear(sizeof(LZPo12), kAllocClearFlag));
  if (state == nullptr) return nullptr;
  state->arith = arith;
  state->contextPool = MemPool_Create(sizeof(LZPContext), kPoolBlockItems, kPoolBlockItems);
  state->bucketPool = MemPool_Create(sizeof(LZPBucket), kPoolBlockItems, kPoolBlockItems);
  state->noMatchCount = NewCountTable(kLZPNoMatchStart);
  state->totalCount = NewCountTable(kLZPTotalStart);
  // The second index is not set up if the first fails, so ReleaseState must accept a partly built
  // state.
  const bool indexed = HandleIndex_Init(&state->bucketIndex, kInitialIndexSlots) &&
                       HandleIndex_Init(&state->contextIndex, kInitialIndexSlots);
  if (!indexed || state->contextPool == nullptr || state->bucketPool == nullptr || state->noMatchCount == nullptr ||
      state->totalCount == nullptr) {
    ReleaseState(state);
    return nullptr;
  }
  return state;
}

uint64_t LZPo12_BytesReserved(const LZPo12* state) {
  if (state == nullptr) return 0;
  return sizeof(LZPo12) + MemPool_BytesReserved(state->contextPool) + MemPool_BytesReserved(state->bucketPool) +
         HandleIndex_BytesReserved(&state->bucketIndex) + HandleIndex_BytesReserved(&state->contextIndex);
}

// Needs a state that LZPo12_Init returned, since the pools are read without a null check.
bool LZPo12_OutOfMemory(const LZPo12* state) {
  return state->errorCode == kLZPErrorAllocation || state->contextPool->allocationFailed ||
         state->bucketPool->allocationFailed || state->bucketIndex.growthFailed || state->contextIndex.growthFailed;
}

void LZPo12_Free(LZPo12* state, const ReportSink* report) {
  if (state == nullptr) return;
  // Only LZPo12_EncodeAt raises these counters, so a decoder's state is released without a
  // printout.
  if (state->numMatches + state->numZeroMatches != 0) ReportStatistics(state, report);
  ReleaseState(state);
}

void LZPo12_Discard(LZPo12* state) { ReleaseState(state); }

LZPContextKey LZPo12_KeyOf(const uint8_t* p) {
  LZPContextKey key;
  // At the first data byte these reads fall before the data, so the bytes there must exist and be
  // the same for both sides.
  key.w1 = ContextWord(p);
  key.w2 = ContextWord(p - 4);
  key.w3 = ContextWord(p - 8);
  // The w2 terms rotate it by 17; the w3 terms are deliberately not a rotation.
  key.hash = key.w1 ^ (key.w2 << 17) ^ (key.w2 >> 15) ^ (key.w3 << 17) ^ (key.w3 >> 25);
  // Folds the high half into the low one to get a chain number from 0 to 65535: hash 0x12345678
  // gives 0x1234 ^ 0x5678 = 0x444C.
  key.bucketIndex = ((key.hash >> 16) ^ key.hash) & 0xFFFF;
  return key;
}

namespace {

// Multiplying w3 first keeps equal w2 and w3 from cancelling to zero, as a plain XOR would on
// repetitive data.
uint32_t ContextHash(uint32_t w1, uint32_t w2, uint32_t w3) { return HandleIndex_Hash(w1, w2 ^ (w3 * 0x9E3779B1u)); }
uint32_t BucketHash(uint32_t hash) { return HandleIndex_Hash(hash, 0x27D4EB2Fu); }

// Takes a bucket for the hash value and links it at the head of its chain; null when the
// pool or the index has no room.
LZPBucket* AddBucket(LZPo12* state, const LZPContextKey& key) {
  // The index stores handles, so the callback recomputes a stored record's hash. It must agree
  // with the hash used for inserting and finding.
  const bool room = HandleIndex_Reserve(&state->bucketIndex, [&](PoolHandle h) {
    return BucketHash(MemPool_Item<LZPBucket>(state->bucketPool, h)->hash);
  });
  // Index room is reserved first, so no record is taken from the pool that could not be indexed.
  const PoolHandle h = room ? MemPool_Alloc(state->bucketPool, true) : kNoItem;
  if (h == kNoItem) return nullptr;
  LZPBucket* bucket = MemPool_Item<LZPBucket>(state->bucketPool, h);
  PoolHandle* head = &state->hashTable[key.bucketIndex];
  bucket->contexts = kNoItem;
  bucket->next = *head;
  bucket->hash = key.hash;
  *head = h;
  HandleIndex_Insert(&state->bucketIndex, BucketHash(key.hash), h);
  return bucket;
}

bool AddContext(LZPo12* state, LZPBucket* bucket, const LZPContextKey& key, const uint8_t* p) {
  const bool room = HandleIndex_Reserve(&state->contextIndex, [&](PoolHandle h) {
    const LZPContext* context = MemPool_Item<LZPContext>(state->contextPool, h);
    // The words come from the buffer again, which works only because the 12 bytes before a
    // recorded position no longer change.
    const LZPContextKey stored = LZPo12_KeyOf(context->firstPosition);
    return ContextHash(stored.w1, stored.w2, stored.w3);
  });
  const PoolHandle h = room ? MemPool_Alloc(state->contextPool, true) : kNoItem;
  if (h == kNoItem) return false;
  LZPContext* context = MemPool_Item<LZPContext>(state->contextPool, h);
  context->next = bucket->contexts;
  context->firstPosition = p;
  // Starting at 1 and 2 keeps the divisor in LZPo12_LengthModelIndex above zero and puts the next
  // visit in class (2 - 1 - 1) / 1 = 0.
  context->noMatchVisits = 1;
  context->visits = 2;
  context->totalLength = 0;
  bucket->contexts = h;
  HandleIndex_Insert(&state->contextIndex, ContextHash(key.w1, key.w2, key.w3), h);
  return true;
}

}  // namespace

LZPContext* LZPo12_Find(LZPo12* state, const uint8_t* p) {
  const LZPContextKey key = LZPo12_KeyOf(p);
  const PoolHandle known = HandleIndex_Find(&state->contextIndex, ContextHash(key.w1, key.w2, key.w3), [&](PoolHandle h) {
    const LZPContext* context = MemPool_Item<LZPContext>(state->contextPool, h);
    // Comparing the bytes themselves rules out a false hit when two contexts share a hash.
    return std::memcmp(context->firstPosition - 12, p - 12, 12) == 0;
  });
  if (known != kNoItem) return MemPool_Item<LZPContext>(state->contextPool, known);

  const PoolHandle b = HandleIndex_Find(&state->bucketIndex, BucketHash(key.hash), [&](PoolHandle h) {
    return MemPool_Item<LZPBucket>(state->bucketPool, h)->hash == key.hash;
  });
  LZPBucket* bucket = b != kNoItem ? MemPool_Item<LZPBucket>(state->bucketPool, b) : AddBucket(state, key);
  // The caller gets null for a new context and for a failed one alike; errorCode tells them apart.
  if (bucket == nullptr || !AddContext(state, bucket, key, p)) state->errorCode = kLZPErrorAllocation;
  return nullptr;
}

uint32_t LZPo12_EncodeAt(LZPo12* state, const uint8_t* p, const uint8_t* end) {
  LZPContext* context = LZPo12_Find(state, p);
  if (context == nullptr) return 0;
  uint32_t length = MatchLength(p, context->firstPosition, end);
  // A shorter agreement is coded as a no-match, so 63 equal bytes count as a miss and the caller
  // codes a literal.
  if (length < kLZPMinMatch) length = 0;
  LZPo12_EncodeLength(state, length, LZPo12_LengthModelIndex(context, p));
  UpdateContext(context, length);
  if (length > 0) {
    state->numMatches += 1;
  } else {
    state->numZeroMatches += 1;
  }
  state->totMatchLen += length;
  if (length > state->longMatchLen) state->longMatchLen = length;
  if (context->totalLength > state->cntxLongMatchLen) state->cntxLongMatchLen = context->totalLength;
  return length;
}

uint32_t LZPo12_DecodeAt(LZPo12* state, uint8_t* p, const uint8_t* end) {
  LZPContext* context = LZPo12_Find(state, p);
  if (context == nullptr) return 0;
  const uint32_t room = static_cast<uint32_t>(end - p);
  const uint32_t length = LZPo12_DecodeLength(state, LZPo12_LengthModelIndex(context, p), room);
  UpdateContext(context, length);
  // An overlong result leaves before anything is written, and the caller detects it by comparing
  // it with the room left.
  if (length == 0 || length > room) return length;
  // The result must be that of a forward byte copy, where a prediction that overlaps the
  // output repeats the bytes just written: p[i] = q[i mod d] with d = p - q. So after the
  // first d bytes the written part can be copied onto itself in doubling chunks.
  const uint8_t* q = context->firstPosition;
  // With an overlap this address lies inside the match being written, so it may be read only after
  // the copy is done.
  state->matchFollow = q + length;
  const uint64_t distance = static_cast<uint64_t>(p - q);
  uint32_t written = distance < length ? static_cast<uint32_t>(distance) : length;
  std::memcpy(p, q, written);
  while (written < length) {
    // A chunk never exceeds what is already written, so source and target cannot overlap, as
    // memcpy demands. For distance 5 and length 64, the first copy writes 5 bytes and the chunks
    // are 5, 10, 20 and 24.
    const uint32_t chunk = written < length - written ? written : length - written;
    std::memcpy(p + written, p, chunk);
    written += chunk;
  }
  return length;
}

}  // namespace yurn
