#include <cstring>

#include "match/match_model_impl.h"
#include "support/alloc.h"

namespace {

// Bytes that agree going backwards from a and b, at most `count`.
inline uint32_t AgreeingBackwards(const uint8_t* a, const uint8_t* b, uint32_t count) {
  uint32_t n = 0;
  while (n + 8 <= count) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a - n - 8, 8);
    std::memcpy(&y, b - n - 8, 8);
    const uint64_t diff = x ^ y;
    // The byte nearest to a is the most significant one of the little-endian word.
    if (diff != 0) return n + static_cast<uint32_t>(__builtin_clzll(diff)) / 8;
    n += 8;
  }
  while (n < count && a[-1 - static_cast<int64_t>(n)] == b[-1 - static_cast<int64_t>(n)]) ++n;
  return n;
}

uint32_t ContextSlotHash(const uint8_t* p, uint32_t bits) {
  uint64_t older;
  uint32_t recent;
  std::memcpy(&older, p - 12, 8);
  std::memcpy(&recent, p - 4, 4);
  uint64_t h = older * 0x9E3779B97F4A7C15ull ^ (recent + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
  h ^= h >> 29;
  return static_cast<uint32_t>(h >> (64 - bits));
}

// The slot of p's twelve-byte context: its newest entry, or an empty slot for it.
PoolHandle* ContextSlot(const MatchModelImpl* impl, const uint8_t* bufferStart, const uint8_t* p) {
  const uint32_t mask = (1u << impl->contextBits) - 1;
  for (uint32_t j = ContextSlotHash(p, impl->contextBits);; j = (j + 1) & mask) {
    const PoolHandle head = impl->contexts[j];
    if (head == kNoItem) return &impl->contexts[j];
    const uint8_t* q = bufferStart + head;
    if (std::memcmp(q - kMatchContextBytes, p - kMatchContextBytes, kMatchContextBytes) == 0) return &impl->contexts[j];
  }
}

bool GrowContexts(MatchModelImpl* impl, const uint8_t* bufferStart) {
  const uint32_t oldBits = impl->contextBits;
  PoolHandle* old = impl->contexts;
  auto* grown = static_cast<PoolHandle*>(AllocClear(sizeof(PoolHandle) << (oldBits + 1), kAllocClearFlag));
  if (grown == nullptr) return false;
  impl->contexts = grown;
  impl->contextBits = oldBits + 1;
  for (uint32_t i = 0; i < (1u << oldBits); ++i) {
    if (old[i] == kNoItem) continue;
    *ContextSlot(impl, bufferStart, bufferStart + old[i]) = old[i];
  }
  FreeMem(old);
  return true;
}

}  // namespace

uint32_t MatchCommonLengthFrom(const uint8_t* bufferStart, const uint8_t* a, const uint8_t* b, uint32_t known,
                               uint32_t limit) {
  const uint32_t history = static_cast<uint32_t>(a - bufferStart);
  if (limit > history) limit = history;
  if (known >= limit) return limit;
  return known + AgreeingBackwards(a - known, b - known, limit - known);
}

uint32_t MatchCommonLength(const uint8_t* bufferStart, const uint8_t* a, const uint8_t* b, uint32_t limit) {
  return MatchCommonLengthFrom(bufferStart, a, b, 0, limit);
}

bool MatchPlainWalk_Find(MatchModelImpl* impl, const uint8_t* bufferStart, const uint8_t* p, uint64_t workLimit,
                         int32_t* errorCode, MatchFound* found) {
  *found = MatchFound{kNoItem, 0, 0};
  // Grown past three quarters full: the probes stay short at that load.
  if (4 * (static_cast<uint64_t>(impl->contextCount) + 1) > (3ull << impl->contextBits) && !GrowContexts(impl, bufferStart)) {
    *errorCode = kPoolErrorCode;
    return true;
  }
  PoolHandle* slot = ContextSlot(impl, bufferStart, p);
  uint64_t work = impl->work;
  for (PoolHandle e = *slot; e != kNoItem;) {
    const MatchEntry* entry = MatchModel_EntryAt(impl, e);
    const uint8_t* q = bufferStart + e;
    const uint32_t length = MatchCommonLength(bufferStart, q, p, kMatchMaxLen);
    work += 1 + length / 8;
    if (work > workLimit) return false;
    if (length > found->maxLen) found->maxLen = length;
    // Strictly longer: among equal lengths the newest, met first, stays chosen.
    if (length >= entry->minLen && length > found->length) {
      found->entry = e;
      found->length = length;
    }
    e = MatchModel_EntryNext(impl, e);
  }
  impl->work = work;
  const PoolHandle e = static_cast<uint32_t>(p - bufferStart);
  if (!MatchModel_ReserveEntry(impl, e) || !MatchModel_ReserveNext(impl, e)) {
    *errorCode = kPoolErrorCode;
    *found = MatchFound{kNoItem, 0, found->maxLen};
    return true;
  }
  MatchEntry* entry = MatchModel_EntryAt(impl, e);
  entry->minLen = static_cast<uint16_t>(found->maxLen + 1);
  entry->hits = 1;
  entry->flags = found->maxLen >= kAllEligibleLen ? kEntryIrregular : 0;
  if (*slot == kNoItem) impl->contextCount++;
  MatchModel_EntryNext(impl, e) = *slot;
  *slot = e;
  return true;
}
