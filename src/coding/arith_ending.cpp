#include "coding/arith_ending.h"

#include <bit>

namespace yurn {

namespace {

constexpr uint32_t kCarryPoint = 0x10000;

// count (at most 16) bits of the stream from bit index first on, first bit highest; bits past
// the end read as zero, as the decoder reads them.
uint32_t BitsAt(const uint8_t* stream, uint64_t length, uint64_t first, uint32_t count) {
  uint32_t value = 0;
  for (uint64_t i = first; i < first + count; ++i) {
    const uint64_t byte = i / 8;
    const uint32_t bit = byte < length ? (stream[byte] >> (7 - i % 8)) & 1u : 0u;
    value = 2 * value + bit;
  }
  return value;
}

bool ZeroFrom(const uint8_t* stream, uint64_t length, uint64_t first) {
  for (uint64_t i = first; i < 8 * length; ++i) {
    if (((stream[i / 8] >> (7 - i % 8)) & 1u) != 0) return false;
  }
  return true;
}

uint64_t BytesFor(uint64_t bits) { return (bits + 7) / 8; }

// Bits the encoder had shifted out of its window: the decoder has taken 16 more.
uint64_t ShiftedBits(const FastArith* arith) { return BitIO_BitsTaken(arith->bitio) - 16; }

}  // namespace

bool ArithEnding_ReadTooFar(const FastArith* arith) {
  const uint32_t allowed = kArithLookAheadBytes + (arith->low != 0 ? kArithCarryTailBits / 8 : 0);
  return arith->bitio->overrun > allowed;
}

// The code value C is the bits read, the encoder's interval bottom B = C - low. Either B's
// window (C's last 16 bits minus low) is below the carry point and the encoder wrote all its
// shifted bits and the shortest value v in the interval, which must be C's window; or the
// subtraction borrows, the interval held the carry point and the encoder ended its held-back
// run with a single 1: the stream's last 1 bit, lying before the window.
bool ArithEnding_MatchesMinimal(const FastArith* arith, const uint8_t* stream, uint64_t length) {
  const uint64_t shifted = ShiftedBits(arith);
  const uint32_t window = BitsAt(stream, length, shifted, 16);
  const uint32_t offset = arith->low;
  if (window >= offset) {
    const uint32_t low = window - offset;
    const uint32_t top = low + arith->range - 1;
    if (top >= kCarryPoint) return false;
    const uint32_t v = low == 0 ? 0 : FastArith_MinimalEndValue(low, top);
    if (window != v) return false;
    const uint64_t endBits = shifted + (v == 0 ? 0 : 16 - static_cast<uint32_t>(std::countr_zero(v)));
    return length == BytesFor(endBits) && ZeroFrom(stream, length, shifted + 16);
  }
  if (length == 0 || stream[length - 1] == 0) return false;
  const uint64_t lastOne = 8 * (length - 1) + 7 - static_cast<uint64_t>(std::countr_zero(stream[length - 1]));
  return lastOne < shifted;
}

// The full ending writes the whole window: the bits read are the interval bottom itself.
bool ArithEnding_MatchesFull(const FastArith* arith, const uint8_t* stream, uint64_t length) {
  const uint64_t endBits = ShiftedBits(arith) + 16;
  return arith->low == 0 && length == BytesFor(endBits) && ZeroFrom(stream, length, endBits);
}

}  // namespace yurn
