// The archive's integrity value: the reflected CRC-32 (polynomial 0xEDB88320, register
// started at and finished with 0xFFFFFFFF) over whole 16-byte blocks only. The last n mod 16
// bytes are left out, so every input shorter than 16 bytes has the value 0.
#pragma once

#include <cstdint>

namespace yurn {

uint32_t Crc32(const uint8_t* data, uint32_t n);

}  // namespace yurn
