#include "driver/stream_bound.h"

#include "coding/arith_ending.h"
#include "coding/fast_arith.h"

namespace yurn {

namespace {

constexpr uint32_t kLzpChunk = 1024;           // the longest flat chunk of a match length
constexpr uint64_t kLzpMatchEndBytes = 64 + 1023;  // the least match and the last chunk's rest

// Decoder bits between which events fall, for a stream of bits written: one segment before the
// first bit, one after the last and one for the rounding at the window's bottom.
uint64_t Segments(uint64_t streamBits) { return streamBits + 3; }

// Computed once, when the program is built.
constexpr uint64_t kLiteralsPerSegment = ArithEventsPerBit(kArithMaxTotal);
constexpr uint64_t kLzpPerSegment = kLzpChunk * ArithEventsPerBit(kLzpChunk + 1) + kLzpMatchEndBytes;

}  // namespace

uint64_t StreamBound_Literals(uint64_t codedBytes, bool lzp) {
  const uint64_t segments = Segments(8 * codedBytes + kArithCarryTailBits);
  // Chunks restore more bytes per unit of range than literals at every range, so a segment of
  // chunks is the worst; one match end may share it.
  return segments * (lzp ? kLzpPerSegment : kLiteralsPerSegment);
}

uint64_t StreamBound_RunSymbols(uint64_t packedBytes) {
  // The full ending writes every bit the decoder takes.
  return Segments(8 * packedBytes) * kLiteralsPerSegment;
}

}  // namespace yurn
