// How many bytes a coded stream of a given length can restore, so that a header claiming more
// is refused before anything is allocated or decoded. An event that is not certain shrinks the
// coder's range by at least range / total (rounded down, at least 1), so between two bits only
// a bounded number of events fit; every literal costs at least one such event of a total up to
// 32256, an LZP match at most 1024 bytes per event of total 1025 (and up to 1087 bytes with the
// flat event that ends it, which costs 7 bits or more), a run-length symbol 64 bytes.
#pragma once

#include <cstdint>

namespace yurn {

// Most events of totals up to maxTotal (at most 0x8000) that fit between two bits the decoder
// takes: from the widest range, 0x10000, shrinking by the least an event can take.
constexpr uint64_t ArithEventsPerBit(uint32_t maxTotal) {
  uint32_t range = 0x10000;
  uint64_t events = 0;
  while (range > 0x8000) {
    range -= range / maxTotal;
    ++events;
  }
  return events;
}

// Most literals that codedBytes of coded stream restore, with or without the LZP front end.
// The stream's bits, a carry run of up to kArithCarryTailBits that the ending leaves unwritten,
// and the events before the first and after the last bit each count.
uint64_t StreamBound_Literals(uint64_t codedBytes, bool lzp);
// Most run-length symbols that packedBytes of packed run data hold.
uint64_t StreamBound_RunSymbols(uint64_t packedBytes);

}  // namespace yurn
