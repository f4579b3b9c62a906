// The check of a frame's block: the common CRC-32 (reflected, polynomial 0xEDB88320, register
// started at and finished with 0xFFFFFFFF) of every one of its bytes, unlike the single
// archive's value, which leaves the last n mod 16 bytes out. BlockCrc_Extend continues a value
// over further bytes, so the value of pieces taken in turn is the value of the whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/crc32.h"

namespace yurn {

inline uint32_t BlockCrc_Extend(uint32_t crc, const uint8_t* data, size_t n) {
  return Crc32_Advance(crc ^ 0xFFFFFFFFu, data, n) ^ 0xFFFFFFFFu;
}

inline uint32_t BlockCrc(const uint8_t* data, size_t n) { return BlockCrc_Extend(0, data, n); }

}  // namespace yurn
