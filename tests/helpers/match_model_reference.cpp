/*
 * Finds, for a position in a buffer, the earlier position with the longest matching history that
 * is allowed to predict, then records the new position for later lookups. A hash of the preceding
 * context leads through a bucket to a node, whose entries are walked and compared backwards.
 * Positions must be given in rising order, each with a full context before it in the buffer,
 * because the length limit is taken from the older one.
 */
#include "helpers/match_model_reference.h"

#include <cstring>

#include "support/alloc.h"

namespace yurn {

uint32_t MatchLengthBackward(const uint8_t* bufferStart, const uint8_t* a, const uint8_t* b) {
  // The pairs further back are a - 13 / b - 13, a - 14 / b - 14, ...; a is the older position,
  // so its history reaches the pad start first. The pad's first byte may still be compared.
  const uint32_t older = static_cast<uint32_t>(a - bufferStart);
  if (older <= kMatchContextBytes) return kMatchContextBytes;
  uint32_t limit = older - kMatchContextBytes;
  if (limit > kMatchMaxLen - kMatchContextBytes) limit = kMatchMaxLen - kMatchContextBytes;
  const uint8_t* x = a - kMatchContextBytes;
  const uint8_t* y = b - kMatchContextBytes;
  uint32_t extra = 0;
  // With the older position at offset 20, limit is 8 and a single word compare covers offsets 0 to
  // 7, never reading before the buffer.
  while (extra + 8 <= limit) {
    uint64_t wx;
    uint64_t wy;
    std::memcpy(&wx, x - extra - 8, 8);
    std::memcpy(&wy, y - extra - 8, 8);
    // A differing word may still hold equal bytes at its near end; the byte loop below counts
    // them.
    if (wx != wy) break;
    extra += 8;
  }
  while (extra < limit && x[-1 - static_cast<int64_t>(extra)] == y[-1 - static_cast<int64_t>(extra)]) ++extra;
  return kMatchContextBytes + extra;
}

MatchModelReference* MatchModelReference_Create(const uint8_t* bufferStart) {
  auto* model = static_cast<MatchModelReference*>(AllocClear(sizeof(MatchModelReference), kAllocClearFlag));
  if (model == nullptr) return nullptr;
  model->bufferStart = bufferStart;
  model->entryPool = MemPool_Create(sizeof(MatchReferenceEntry), kPoolBlockItems, kPoolBlockItems);
  model->nodePool = MemPool_Create(sizeof(MatchReferenceNode), kPoolBlockItems, kPoolBlockItems);
  // Cleared memory serves as empty chains, since handle 0 means none.
  model->buckets = static_cast<PoolHandle*>(AllocClear(sizeof(PoolHandle) * kMatchBuckets, kAllocClearFlag));
  if (model->entryPool == nullptr || model->nodePool == nullptr || model->buckets == nullptr) {
    MatchModelReference_Free(model);
    return nullptr;
  }
  return model;
}

void MatchModelReference_Free(MatchModelReference* model) {
  if (model == nullptr) return;
  if (model->entryPool != nullptr) MemPool_Destroy(model->entryPool);
  if (model->nodePool != nullptr) MemPool_Destroy(model->nodePool);
  FreeMem(model->buckets);
  FreeMem(model);
}

namespace {

PoolHandle FindOrAddNode(MatchModelReference* model, uint32_t hash) {
  PoolHandle* head = &model->buckets[MatchBucket(hash)];
  // The bucket number keeps only 16 bits, so the full hash is compared: hashes 0x00000001 and
  // 0x00010000 both fall in bucket 1 but get separate nodes.
  for (PoolHandle n = *head; n != kNoItem;) {
    const MatchReferenceNode* node = MemPool_Item<MatchReferenceNode>(model->nodePool, n);
    if (node->key == hash) return n;
    n = node->nextNode;
  }
  const PoolHandle n = MemPool_Alloc(model->nodePool, true);
  if (n == kNoItem) return kNoItem;
  MatchReferenceNode* node = MemPool_Item<MatchReferenceNode>(model->nodePool, n);
  node->key = hash;
  node->entries = kNoItem;
  node->nextNode = *head;
  *head = n;
  return n;
}

}  // namespace

MatchLookup MatchModelReference_Find(MatchModelReference* model, const uint8_t* p) {
  MatchLookup found = {kNoItem, 0, 0};
  const PoolHandle n = FindOrAddNode(model, MatchHash(p));
  if (n == kNoItem) {
    model->errorCode = 9;
    return found;
  }
  const uint8_t* bufferStart = model->bufferStart;
  for (PoolHandle e = MemPool_Item<MatchReferenceNode>(model->nodePool, n)->entries; e != kNoItem;) {
    const MatchReferenceEntry* entry = MatchModelReference_Entry(model, e);
    const uint8_t* q = bufferStart + entry->pos;
    // Different contexts can share a hash and so a node; this compare drops them before the
    // lengths are measured.
    if (std::memcmp(q - kMatchContextBytes, p - kMatchContextBytes, kMatchContextBytes) == 0) {
      const uint32_t length = MatchLengthBackward(bufferStart, q, p);
      if (length > found.maxLen) found.maxLen = length;
      // Strictly greater: among equal lengths the newest, met first, stays chosen.
      if (length >= entry->minLen && length > found.length) {
        found.entry = e;
        found.length = length;
      }
    }
    e = entry->next;
  }
  // The new entry is made after the walk, so a position cannot match itself.
  const PoolHandle e = MemPool_Alloc(model->entryPool, true);
  if (e == kNoItem) {
    model->errorCode = 9;
    // Even if the walk chose an entry, none is reported, and the position is not inserted.
    return MatchLookup{kNoItem, 0, found.maxLen};
  }
  MatchReferenceNode* node = MemPool_Item<MatchReferenceNode>(model->nodePool, n);
  MatchReferenceEntry* entry = MatchModelReference_Entry(model, e);
  entry->pos = static_cast<uint32_t>(p - bufferStart);
  // The new entry predicts only for matches longer than any found now: after a longest match of 15
  // it needs 16, and for a context not met before it needs just 1.
  entry->minLen = static_cast<uint16_t>(found.maxLen + 1);
  entry->hits = 1;
  entry->next = node->entries;
  // Adding at the head keeps the list newest first, which the choice among equal lengths relies
  // on.
  node->entries = e;
  return found;
}

}  // namespace yurn
