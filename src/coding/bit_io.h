// Bit-level output and input over a caller-owned byte buffer, most significant bit first.
// The buffer end is a hard bound: a writer that reaches it stops storing and raises
// `overflowed` (the caller then stores its data uncoded), and a reader past it reads zero
// bytes, so damaged or truncated streams can never move either side outside the buffer; it
// counts those bytes, which tells a decoder how far it has read past the stream's end.
#pragma once

#include <cstdint>

namespace yurn {

struct BitIO {
  int32_t byteReg;   // writing: bits of the byte being assembled; reading: the byte being consumed
  int32_t bitCount;  // bit positions still free (writing) or bits not yet taken (reading), 8..1
  uint8_t* bufStart;
  uint8_t* bufPos;   // writing: where the next byte goes; reading: the next byte to load
  uint8_t* bufEnd;   // one past the last usable byte
  bool overflowed;   // a finished byte found no room
  uint32_t overrun;  // reading: zero bytes loaded past bufEnd
};

BitIO* BitIO_Init(uint8_t* buffer, uint64_t capacity);
void BitIO_Free(BitIO* bitio);
uint32_t BitIO_Flush(BitIO* bitio);
void BitIO_StartRead(BitIO* bitio);

inline uint32_t BitIO_BytesWritten(const BitIO* bitio) {
  return static_cast<uint32_t>(bitio->bufPos - bitio->bufStart);
}

inline void BitIO_StoreByte(BitIO* bitio, uint32_t byte) {
  if (bitio->bufPos < bitio->bufEnd) {
    *bitio->bufPos++ = static_cast<uint8_t>(byte);
  } else {
    bitio->overflowed = true;
  }
}

inline void BitIO_PutBit(BitIO* bitio, uint32_t bit) {
  bitio->byteReg = 2 * bitio->byteReg + static_cast<int32_t>(bit);
  if (--bitio->bitCount == 0) {
    BitIO_StoreByte(bitio, static_cast<uint32_t>(bitio->byteReg));
    bitio->bitCount = 8;
    bitio->byteReg = 0;
  }
}

inline uint32_t BitIO_LoadByte(BitIO* bitio) {
  if (bitio->bufPos < bitio->bufEnd) return *bitio->bufPos++;
  // Saturates rather than wraps: a count that came back to 0 would hide the overrun.
  if (bitio->overrun != UINT32_MAX) bitio->overrun++;
  return 0;
}

// Reading: bits taken since BitIO_StartRead (the byte it loaded holds the first eight).
inline uint64_t BitIO_BitsTaken(const BitIO* bitio) {
  const uint64_t loaded = static_cast<uint64_t>(bitio->bufPos - bitio->bufStart) + bitio->overrun;
  return 8 * (loaded - 1) + static_cast<uint64_t>(8 - bitio->bitCount);
}

inline uint32_t BitIO_GetBit(BitIO* bitio) {
  const uint32_t bit = (static_cast<uint32_t>(bitio->byteReg) >> 7) & 1;
  bitio->byteReg = 2 * bitio->byteReg;
  if (--bitio->bitCount == 0) {
    bitio->byteReg = static_cast<int32_t>(BitIO_LoadByte(bitio));
    bitio->bitCount = 8;
  }
  return bit;
}

}  // namespace yurn
