#include "driver/stream_bound.h"

#include "coding/arith_ending.h"
#include "coding/fast_arith.h"

namespace {

constexpr uint32_t kLzpChunk = 1024;           // the longest flat chunk of a match length
constexpr uint64_t kLzpMatchEndBytes = 64 + 1023;  // the least match and the last chunk's rest

// Decoder bits between which events fall, for a stream of bits written: one segment before the
// first bit, one after the last and one for the rounding at the window's bottom.
uint64_t Segments(uint64_t streamBits) { return streamBits + 3; }

}  // namespace

uint64_t ArithEventsPerBit(uint32_t maxTotal) {
  uint32_t range = 0x10000;
  uint64_t events = 0;
  while (range > 0x8000) {
    range -= range / maxTotal;
    ++events;
  }
  return events;
}

uint64_t StreamBound_Literals(uint64_t codedBytes, bool lzp) {
  const uint64_t segments = Segments(8 * codedBytes + kArithCarryTailBits);
  const uint64_t literalsPerSegment = ArithEventsPerBit(kArithMaxTotal);
  // Chunks restore more bytes per unit of range than literals at every range, so a segment of
  // chunks is the worst; one match end may share it.
  const uint64_t lzpPerSegment = kLzpChunk * ArithEventsPerBit(kLzpChunk + 1) + kLzpMatchEndBytes;
  return segments * (lzp ? lzpPerSegment : literalsPerSegment);
}

uint64_t StreamBound_RunSymbols(uint64_t packedBytes) {
  // The full ending writes every bit the decoder takes.
  return Segments(8 * packedBytes) * ArithEventsPerBit(kArithMaxTotal);
}
