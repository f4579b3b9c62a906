#include <cstring>

#include "match/match_model_impl.h"

namespace yurn {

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
  const PoolHandle fresh = static_cast<uint32_t>(p - bufferStart);
  if (!MatchContextSlots_Reserve(&impl->contexts, bufferStart, fresh)) {
    *errorCode = kPoolErrorCode;
    return true;
  }
  // The next lookup's first line is asked for now, to arrive while the coders work on this byte.
  MatchContextSlots_PrefetchNext(&impl->contexts, p);
  const MatchContextSlot slot = MatchContextSlots_Find(&impl->contexts, bufferStart, p);
  uint64_t work = impl->work;
  for (PoolHandle e = slot.newest; e != kNoItem;) {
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
  if (!MatchModel_ReserveEntry(impl, fresh) || !MatchModel_ReserveNext(impl, fresh)) {
    *errorCode = kPoolErrorCode;
    *found = MatchFound{kNoItem, 0, found->maxLen};
    return true;
  }
  MatchEntry* entry = MatchModel_EntryAt(impl, fresh);
  entry->minLen = static_cast<uint16_t>(found->maxLen + 1);
  entry->hits = MatchEntry_FirstHits(found->maxLen);
  MatchModel_EntryNext(impl, fresh) = slot.newest;
  MatchContextSlots_Set(&impl->contexts, slot, fresh);
  return true;
}

}  // namespace yurn
