/*
 * Manages the bit buffer's own record, from set-up through the final partial byte to release; the
 * byte buffer stays the caller's.
 */
#include "coding/bit_io.h"

#include "support/alloc.h"

namespace yurn {

BitIO* BitIO_Init(uint8_t* buffer, uint64_t capacity) {
  auto* bitio = static_cast<BitIO*>(AllocClear(sizeof(BitIO), kAllocClearFlag));
  if (bitio == nullptr) return nullptr;
  bitio->byteReg = 0;
  bitio->bitCount = 8;
  bitio->bufStart = buffer;
  bitio->bufPos = buffer;
  bitio->bufEnd = buffer + capacity;
  bitio->overflowed = false;
  bitio->overrun = 0;
  return bitio;
}

void BitIO_Free(BitIO* bitio) { FreeMem(bitio); }

uint32_t BitIO_Flush(BitIO* bitio) {
  // A bitCount of 8 means no partial byte; after bits 101 it is 5, and 5 << 5 stores 0xA0,
  // zero-padded.
  if (bitio->bitCount < 8) {
    BitIO_StoreByte(bitio, static_cast<uint32_t>(bitio->byteReg << bitio->bitCount));
    bitio->bitCount = 8;
    bitio->byteReg = 0;
  }
  return BitIO_BytesWritten(bitio);
}

void BitIO_StartRead(BitIO* bitio) { bitio->byteReg = static_cast<int32_t>(BitIO_LoadByte(bitio)); }

}  // namespace yurn
