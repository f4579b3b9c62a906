#include "ppm/order0_model.h"

#include <algorithm>

#include "support/alloc.h"

namespace yurn {

namespace {

constexpr int32_t kOrder0Limit = 8000;
constexpr int32_t kOrder0DamagedStream = 3;
constexpr uint32_t kSearchBlock = 16;  // symbols the decoder's search passes at a time

// A first occurrence adds an escape, a second takes one back: until the first halving the
// escape count is one more than the number of symbols seen once.
void CountSymbol(Order0Model* model, uint32_t symbol) {
  int32_t& count = model->counts[symbol];
  if (count == 0) {
    model->escapeCount++;
  } else if (count == 1 && model->escapeCount > 1) {
    model->escapeCount--;
  }
  count++;
}

void CountEvent(Order0Model* model) {
  if (++model->countSum <= model->countLimit) return;
  int32_t sum = 0;
  for (int32_t i = 0; i < model->numSymbols; ++i) {
    model->counts[i] >>= 1;
    sum += model->counts[i];
  }
  model->countSum = sum;
  model->escapeCount = std::max(model->escapeCount / 2, 1);
}

// The counts of the symbols from..to-1 that are not excluded; absent symbols count 0. A pass
// without branches, which the compiler vectorises.
uint32_t AllowedCountSum(const int32_t* counts, const ExclusionSet* exclusion, uint32_t from, uint32_t to) {
  const uint8_t* marks = exclusion->entries;
  const uint8_t stamp = static_cast<uint8_t>(exclusion->stamp);
  uint32_t sum = 0;
  for (uint32_t i = from; i < to; ++i) {
    const uint32_t allowedMask = 0u - static_cast<uint32_t>(marks[i] != stamp);  // all ones or 0
    sum += static_cast<uint32_t>(counts[i]) & allowedMask;
  }
  return sum;
}

}  // namespace

Order0Model* Order0Model_Create(FastArith* coder, int32_t numSymbols) {
  auto* model = static_cast<Order0Model*>(AllocClear(sizeof(Order0Model), kAllocClearFlag));
  if (model == nullptr) return nullptr;
  model->counts = static_cast<int32_t*>(AllocClear(sizeof(int32_t) * static_cast<size_t>(numSymbols), kAllocClearFlag));
  if (model->counts == nullptr) {
    FreeMem(model);
    return nullptr;
  }
  model->coder = coder;
  model->numSymbols = numSymbols;
  model->countLimit = std::min(kOrder0Limit, static_cast<int32_t>(coder->maxTotal));
  model->countSum = 0;
  model->escapeCount = 1;
  model->errorCode = 0;
  return model;
}

void Order0Model_Free(Order0Model* model) {
  if (model == nullptr) return;
  FreeMem(model->counts);
  FreeMem(model);
}

void Order0Model_Encode(Order0Model* model, uint32_t symbol, ExclusionSet* exclusion) {
  const int32_t* counts = model->counts;
  const uint32_t n = static_cast<uint32_t>(model->numSymbols);
  const uint32_t escapeCount = static_cast<uint32_t>(model->escapeCount);
  const bool escape = counts[symbol] == 0;
  const uint32_t sumBelow = AllowedCountSum(counts, exclusion, 0, symbol);
  const uint32_t total = escapeCount + sumBelow + static_cast<uint32_t>(counts[symbol]) +
                         AllowedCountSum(counts, exclusion, symbol + 1, n);
  if (escape) {
    FastArithEncode(model->coder, 0, escapeCount, total);
    // Order -1: flat over the symbols neither excluded nor known here; the coded one is among them.
    uint32_t below = 0;
    uint32_t allowed = 0;
    for (uint32_t i = 0; i < n; ++i) {
      if (counts[i] == 0 && !ExclusionSet_Contains(exclusion, i)) {
        if (i < symbol) below++;
        allowed++;
      }
    }
    FastArithEncode(model->coder, below, below + 1, allowed);
  } else {
    const uint32_t lo = escapeCount + sumBelow;
    FastArithEncode(model->coder, lo, lo + static_cast<uint32_t>(counts[symbol]), total);
  }
  CountSymbol(model, symbol);
  CountEvent(model);
}

uint32_t Order0Model_Decode(Order0Model* model, ExclusionSet* exclusion) {
  const int32_t* counts = model->counts;
  const uint32_t n = static_cast<uint32_t>(model->numSymbols);
  const uint32_t escapeCount = static_cast<uint32_t>(model->escapeCount);
  const uint32_t total = escapeCount + AllowedCountSum(counts, exclusion, 0, n);
  const uint32_t target = FastArithGetTarget(model->coder, total);
  uint32_t symbol = n;
  if (target < escapeCount) {
    FastArithDecode(model->coder, 0, escapeCount, total);
    uint32_t allowed = 0;
    for (uint32_t i = 0; i < n; ++i) {
      if (counts[i] > 0) ExclusionSet_Add(exclusion, i);
      if (!ExclusionSet_Contains(exclusion, i)) allowed++;
    }
    // Only a damaged stream escapes with nothing left to code (allowed = 0) or names a
    // place past the last allowed symbol.
    if (allowed == 0) {
      model->errorCode = kOrder0DamagedStream;
      return 0;
    }
    const uint32_t flat = FastArithGetTarget(model->coder, allowed);
    uint32_t below = 0;
    for (uint32_t i = 0; i < n; ++i) {
      if (ExclusionSet_Contains(exclusion, i)) continue;
      if (below == flat) {
        symbol = i;
        break;
      }
      below++;
    }
    if (symbol == n) {
      model->errorCode = kOrder0DamagedStream;
      return 0;
    }
    FastArithDecode(model->coder, flat, flat + 1, allowed);
  } else {
    // Whole blocks that end at or below the target are passed by their sums.
    uint32_t cum = escapeCount;
    uint32_t i = 0;
    for (; i + kSearchBlock <= n; i += kSearchBlock) {
      const uint32_t blockSum = AllowedCountSum(counts, exclusion, i, i + kSearchBlock);
      if (target < cum + blockSum) break;
      cum += blockSum;
    }
    for (; i < n; ++i) {
      if (counts[i] <= 0 || ExclusionSet_Contains(exclusion, i)) continue;
      const uint32_t next = cum + static_cast<uint32_t>(counts[i]);
      if (target < next) {
        symbol = i;
        break;
      }
      cum = next;
    }
    if (symbol == n) {
      model->errorCode = kOrder0DamagedStream;
      return 0;
    }
    FastArithDecode(model->coder, cum, cum + static_cast<uint32_t>(counts[symbol]), total);
  }
  CountSymbol(model, symbol);
  CountEvent(model);
  return symbol;
}

}  // namespace yurn
