#include "runtrans/fenwick_model.h"

#include <bit>

#include "support/alloc.h"

namespace yurn {

namespace {

inline int32_t LowBit(int32_t i) { return i & -i; }

inline uint32_t Prefix(const FenwickStats* stats, int32_t i) {
  uint32_t sum = 0;
  for (; i > 0; i &= i - 1) sum += stats->tree[i];
  return sum;
}

inline void Increment(FenwickStats* stats, int32_t i) {
  for (; i < stats->size; i += LowBit(i)) ++stats->tree[i];
}

inline void LimitTotal(FenwickStats* stats) {
  while (stats->total + stats->escapeCount > stats->maxTotal) FenwickStats_Halve(stats);
}

// The count-update half of coding a known symbol, shared by encoder and decoder.
inline void CountKnown(FenwickStats* stats, int32_t s, const FenwickRange& range) {
  if (range.high - range.low == 1 && stats->escapeCount > 1) --stats->escapeCount;
  Increment(stats, s + 1);
  ++stats->total;
  LimitTotal(stats);
}

}  // namespace

FenwickStats* FenwickStats_Create(FastArith* arith, int32_t alphabetSize) {
  auto* stats = static_cast<FenwickStats*>(AllocClear(sizeof(FenwickStats), kAllocClearFlag));
  if (stats == nullptr) return nullptr;
  int32_t size = 1;
  while (size < alphabetSize + 1) size *= 2;
  stats->tree = static_cast<uint16_t*>(AllocClear(sizeof(uint16_t) * static_cast<size_t>(size), kAllocClearFlag));
  if (stats->tree == nullptr) {
    FreeMem(stats);
    return nullptr;
  }
  stats->arith = arith;
  stats->size = size;
  stats->escapeCount = 1;
  stats->total = 0;
  stats->maxTotal = static_cast<int32_t>(arith->maxTotal);
  return stats;
}

void FenwickStats_Free(FenwickStats* stats) {
  if (stats == nullptr) return;
  FreeMem(stats->tree);
  FreeMem(stats);
}

FenwickRange FenwickStats_Range(const FenwickStats* stats, int32_t s) {
  return {Prefix(stats, s), Prefix(stats, s + 1)};
}

int32_t FenwickStats_Encode(FenwickStats* stats, int32_t s) {
  const FenwickRange range = FenwickStats_Range(stats, s);
  const uint32_t total = static_cast<uint32_t>(stats->total);
  const uint32_t all = total + static_cast<uint32_t>(stats->escapeCount);
  if (range.low == range.high) {
    if (stats->escapeCount == 0) {
      stats->cannotCode = true;
      return -1;
    }
    FastArithEncode(stats->arith, total, all, all);
    FenwickStats_AddNovel(stats, s);
    return 0;
  }
  FastArithEncode(stats->arith, range.low, range.high, all);
  CountKnown(stats, s, range);
  return -1;
}

int32_t FenwickStats_Decode(FenwickStats* stats) {
  const uint32_t all = static_cast<uint32_t>(stats->total + stats->escapeCount);
  const uint32_t target = FastArithGetTarget(stats->arith, all);
  if (static_cast<int32_t>(target) >= stats->total) {
    FastArithDecode(stats->arith, static_cast<uint32_t>(stats->total), all, all);
    return -1;
  }
  // Descend to the last index whose prefix is at most target; the symbol is the next one.
  int32_t pos = 0;
  uint32_t rest = target + 1;
  for (int32_t step = stats->size / 2; step >= 1; step /= 2) {
    if (rest > stats->tree[pos + step]) {
      pos += step;
      rest -= stats->tree[pos];
    }
  }
  const int32_t s = pos;
  const FenwickRange range = FenwickStats_Range(stats, s);
  FastArithDecode(stats->arith, range.low, range.high, all);
  CountKnown(stats, s, range);
  return s;
}

void FenwickStats_AddNovel(FenwickStats* stats, int32_t s) {
  Increment(stats, s + 1);
  ++stats->escapeCount;
  ++stats->total;
  LimitTotal(stats);
}

// One pass in increasing index order. The children of index i at level k (its number of
// trailing zero bits) are i - 1, i - 2, ..., i - 2^(k-1): exactly the indices handled last at
// levels 0..k-1, so their old and new entries are kept per level instead of rebuilding.
void FenwickStats_Halve(FenwickStats* stats) {
  int32_t oldAt[32] = {};
  int32_t newAt[32] = {};
  stats->escapeCount = 1;
  for (int32_t i = 1; i < stats->size; ++i) {
    const int level = std::countr_zero(static_cast<uint32_t>(i));
    int32_t oldChildren = 0;
    int32_t newChildren = 0;
    for (int k = 0; k < level; ++k) {
      oldChildren += oldAt[k];
      newChildren += newAt[k];
    }
    oldAt[level] = stats->tree[i];
    int32_t count = stats->tree[i] - oldChildren;
    stats->total -= count / 2;
    count -= count / 2;
    if (count == 1) ++stats->escapeCount;
    stats->tree[i] = static_cast<uint16_t>(count + newChildren);
    newAt[level] = stats->tree[i];
  }
}

FenwickCoder* FenwickCoder_Create(FastArith* arith, int32_t alphabetSize) {
  auto* coder = static_cast<FenwickCoder*>(AllocClear(sizeof(FenwickCoder), kAllocClearFlag));
  if (coder == nullptr) return nullptr;
  coder->stats = FenwickStats_Create(arith, alphabetSize);
  if (coder->stats == nullptr) {
    FreeMem(coder);
    return nullptr;
  }
  coder->arith = arith;
  coder->alphabetSize = alphabetSize;
  return coder;
}

void FenwickCoder_Free(FenwickCoder* coder) {
  if (coder == nullptr) return;
  FenwickStats_Free(coder->stats);
  FreeMem(coder);
}

// The encoder enters a novel symbol before its flat code and the decoder after it; the flat
// code does not depend on the model, so both make the same model changes in step.
void FenwickCoder_Encode(FenwickCoder* coder, int32_t s) {
  if (FenwickStats_Encode(coder->stats, s) == 0) {
    const uint32_t symbol = static_cast<uint32_t>(s);
    FastArithEncode(coder->arith, symbol, symbol + 1, static_cast<uint32_t>(coder->alphabetSize));
  }
}

int32_t FenwickCoder_Decode(FenwickCoder* coder) {
  int32_t s = FenwickStats_Decode(coder->stats);
  if (s == -1) {
    const uint32_t alphabet = static_cast<uint32_t>(coder->alphabetSize);
    const uint32_t symbol = FastArithGetTarget(coder->arith, alphabet);
    FastArithDecode(coder->arith, symbol, symbol + 1, alphabet);
    s = static_cast<int32_t>(symbol);
    FenwickStats_AddNovel(coder->stats, s);
  }
  return s;
}

}  // namespace yurn
