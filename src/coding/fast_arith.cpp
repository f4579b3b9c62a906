#include "coding/fast_arith.h"

#include "support/alloc.h"

namespace yurn {

FastArith* FastArithInit(BitIO* bitio) {
  auto* arith = static_cast<FastArith*>(AllocClear(sizeof(FastArith), kAllocClearFlag));
  if (arith == nullptr) return nullptr;
  arith->half = kArithHalf;
  arith->maxTotal = kArithMaxTotal;
  arith->bitio = bitio;
  return arith;
}

void FastArithFree(FastArith* arith) { FreeMem(arith); }

void FastArithEncodeStart(FastArith* arith) {
  arith->low = 0;
  arith->pending = 0;
  arith->range = 0x10000;
}

uint32_t FastArith_MinimalEndValue(uint32_t low, uint32_t top) {
  // Clear as many low bits of top as possible while staying inside [low, top].
  uint32_t v = top;
  for (uint32_t bit = 0; bit < 16; ++bit) {
    const uint32_t cleared = top & ~((2u << bit) - 1);
    if (cleared < low) break;
    v = cleared;
  }
  return v;
}

void FastArithEncodeDone(FastArith* arith) {
  const uint32_t low = arith->low;
  const uint32_t top = low + arith->range - 1;
  if (top >= 0x10000) {
    // The interval holds the carry point: a single 1 names it, the zeros after it are implied.
    BitIO_PutBit(arith->bitio, 1);
    return;
  }
  FastArith_PutPending(arith);
  if (low == 0) return;
  const uint32_t v = FastArith_MinimalEndValue(low, top);
  // Write v from bit 15 down to its lowest 1 bit.
  for (int32_t bit = 15; bit >= 0; --bit) {
    BitIO_PutBit(arith->bitio, (v >> bit) & 1);
    if ((v & ((1u << bit) - 1)) == 0) break;
  }
}

void FastArithEncodeDoneFull(FastArith* arith) {
  FastArith_PutPending(arith);
  for (int32_t bit = 15; bit >= 0; --bit) BitIO_PutBit(arith->bitio, (arith->low >> bit) & 1u);
}

void FastArithDecodeStart(FastArith* arith) {
  uint32_t low = 0;
  arith->range = 0x10000;
  for (int i = 0; i < 16; ++i) low = 2 * low + BitIO_GetBit(arith->bitio);
  arith->low = static_cast<uint16_t>(low);
}

}  // namespace yurn
