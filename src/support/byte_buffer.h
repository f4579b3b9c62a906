// Zeroed byte buffers that free themselves, and the data buffer every coder reads: the history
// pad, the data area and spare bytes behind it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "support/history_pad.h"

namespace yurn {

struct FreeBytes {
  void operator()(uint8_t* bytes) const { std::free(bytes); }
};
using ByteBuffer = std::unique_ptr<uint8_t, FreeBytes>;

// size zeroed bytes (at least one), or null when they cannot be had.
inline ByteBuffer ZeroedBytes(uint64_t size) {
  if (size == 0) size = 1;
  if (size > SIZE_MAX) return nullptr;
  return ByteBuffer(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1)));
}

// kHistoryPad + n + kDataSpare bytes with the pad filled; the data area starts kHistoryPad in.
inline ByteBuffer DataBuffer(uint32_t n) {
  ByteBuffer buffer = ZeroedBytes(static_cast<uint64_t>(n) + kHistoryPad + kDataSpare);
  if (buffer != nullptr) FillHistoryPad(buffer.get());
  return buffer;
}

}  // namespace yurn
