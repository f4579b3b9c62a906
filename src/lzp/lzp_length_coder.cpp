#include "lzp/lzp_length_coder.h"

#include <algorithm>

namespace yurn {

namespace {

constexpr uint32_t kFirstChunk = 256;
constexpr uint32_t kLastChunk = 1024;

struct ModelCounts {
  uint32_t noMatch;
  uint32_t total;  // the total the event is coded with, before this visit's increment
};

// Halves a model whose total has reached maxTotal, then books this visit's increment of the
// total; the no-match share gets its own increment only if the event is a no-match.
ModelCounts TakeModel(LZPo12* state, uint32_t index) {
  uint32_t t0 = state->noMatchCount[index];
  uint32_t t = state->totalCount[index];
  const uint32_t maxTotal = state->arith->maxTotal;
  if (t >= maxTotal) {
    while (t >= maxTotal) {
      t >>= 1;
      t0 >>= 1;
    }
    if (t0 == 0) {
      t0 = 1;
      t += 1;
    }
  }
  state->noMatchCount[index] = static_cast<uint16_t>(t0);
  state->totalCount[index] = static_cast<uint16_t>(t + kLZPTotalIncrement);
  return {t0, t};
}

uint32_t Saturate(uint64_t v) { return static_cast<uint32_t>(std::min<uint64_t>(v, UINT32_MAX)); }

}  // namespace

void LZPo12_EncodeLength(LZPo12* state, uint32_t length, uint32_t index) {
  const ModelCounts m = TakeModel(state, index);
  if (length == 0) {
    FastArithEncode(state->arith, 0, m.noMatch, m.total);
    state->noMatchCount[index] = static_cast<uint16_t>(m.noMatch + kLZPNoMatchIncrement);
  } else {
    FastArithEncode(state->arith, m.noMatch, m.total, m.total);
    LZPo12_EncodeExtra(state->arith, length - kLZPMinMatch);
  }
}

uint32_t LZPo12_DecodeLength(LZPo12* state, uint32_t index, uint32_t limit) {
  const ModelCounts m = TakeModel(state, index);
  if (FastArithGetTarget(state->arith, m.total) < m.noMatch) {
    FastArithDecode(state->arith, 0, m.noMatch, m.total);
    state->noMatchCount[index] = static_cast<uint16_t>(m.noMatch + kLZPNoMatchIncrement);
    return 0;
  }
  FastArithDecode(state->arith, m.noMatch, m.total, m.total);
  const uint32_t extraLimit = limit >= kLZPMinMatch ? limit - kLZPMinMatch : 0;
  return Saturate(uint64_t{kLZPMinMatch} + LZPo12_DecodeExtra(state->arith, extraLimit));
}

void LZPo12_EncodeExtra(FastArith* arith, uint32_t v) {
  uint32_t b = kFirstChunk;
  while (v >= b) {
    FastArithEncode(arith, b, b + 1, b + 1);  // escape: the value b of b + 1
    v -= b;
    if (b < kLastChunk) b *= 2;
  }
  FastArithEncode(arith, v, v + 1, b + 1);
}

uint32_t LZPo12_DecodeExtra(FastArith* arith, uint32_t limit) {
  uint32_t b = kFirstChunk;
  uint64_t sum = 0;
  for (;;) {
    const uint32_t x = FastArithGetTarget(arith, b + 1);
    FastArithDecode(arith, x, x + 1, b + 1);
    sum += x;
    if (x != b || sum > limit) return Saturate(sum);
    if (b < kLastChunk) b *= 2;
  }
}

}  // namespace yurn
