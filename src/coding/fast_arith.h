// The arithmetic coder every model codes with: a 16-bit window, events given as [lo, hi) of a
// total of at most maxTotal, carries resolved through a run of held-back bits. Two endings:
// the minimal one writes just enough bits to name a value in the final interval (the decoder
// must then be fed zero bits behind the stream), the full one writes the whole window.
#pragma once

#include <cstdint>

#include "coding/bit_io.h"

namespace yurn {

constexpr uint32_t kArithHalf = 0x8000;
constexpr uint32_t kArithMaxTotal = kArithHalf - 512;  // 32256

struct FastArith {
  uint32_t half;      // 0x8000
  uint32_t maxTotal;  // largest total a model may pass
  BitIO* bitio;       // not owned
  int32_t pending;    // encoder: held-back bits, one 0 followed by pending - 1 ones
  uint16_t low;       // encoder: interval bottom; decoder: code value minus interval bottom
  uint32_t range;     // interval width, 0x8001..0x10000 between calls
};

FastArith* FastArithInit(BitIO* bitio);
void FastArithFree(FastArith* arith);
void FastArithEncodeStart(FastArith* arith);
void FastArithEncodeDone(FastArith* arith);
// The value the minimal ending writes for a final interval [low, top] below the carry point
// (low > 0): top with as many low bits cleared as keeps it at or above low.
uint32_t FastArith_MinimalEndValue(uint32_t low, uint32_t top);
void FastArithEncodeDoneFull(FastArith* arith);
void FastArithDecodeStart(FastArith* arith);
inline void FastArithDecodeDone(FastArith*) {}

inline void FastArith_PutPending(FastArith* arith) {
  if (arith->pending > 0) {
    BitIO_PutBit(arith->bitio, 0);
    for (int32_t i = 1; i < arith->pending; ++i) BitIO_PutBit(arith->bitio, 1);
  }
}

inline void FastArithEncode(FastArith* arith, uint32_t lo, uint32_t hi, uint32_t tot) {
  const uint32_t r = arith->range;
  const uint32_t a = lo * r / tot;
  const uint32_t b = hi * r / tot;
  uint32_t L = arith->low + a;
  uint32_t range = b - a;
  BitIO* bitio = arith->bitio;
  if (L >= 0x10000) {
    // Carry: the held-back 0 becomes 1 and the held-back ones become zeros.
    L -= 0x10000;
    BitIO_PutBit(bitio, 1);
    for (int32_t i = 1; i < arith->pending; ++i) BitIO_PutBit(bitio, 0);
    arith->pending = 0;
  }
  while (range <= 0x8000) {
    if (L >= 0x8000) {
      if (arith->pending > 0) {
        arith->pending++;
      } else {
        BitIO_PutBit(bitio, 1);
      }
      L -= 0x8000;
    } else {
      FastArith_PutPending(arith);
      arith->pending = 1;
    }
    L *= 2;
    range *= 2;
  }
  arith->low = static_cast<uint16_t>(L);
  arith->range = range;
}

inline uint32_t FastArithGetTarget(const FastArith* arith, uint32_t tot) {
  return ((arith->low + 1u) * tot - 1u) / arith->range;
}

inline void FastArithDecode(FastArith* arith, uint32_t lo, uint32_t hi, uint32_t tot) {
  const uint32_t r = arith->range;
  const uint32_t a = lo * r / tot;
  const uint32_t b = hi * r / tot;
  uint32_t low = arith->low - a;
  uint32_t range = b - a;
  while (range <= 0x8000) {
    range *= 2;
    low = 2 * low + BitIO_GetBit(arith->bitio);
  }
  arith->low = static_cast<uint16_t>(low);
  arith->range = range;
}

}  // namespace yurn
