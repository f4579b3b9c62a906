// The archive's integrity value: the reflected CRC-32 (polynomial 0xEDB88320, register
// started at and finished with 0xFFFFFFFF) over whole 16-byte blocks only. The last n mod 16
// bytes are left out, so every input shorter than 16 bytes has the value 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace yurn {

uint32_t Crc32(const uint8_t* data, uint32_t n);

// The common CRC-32 register after all n bytes, from reg, without the starting and finishing
// XOR: the core of values that cover every byte, such as the frames' block checks.
uint32_t Crc32_Advance(uint32_t reg, const uint8_t* data, size_t n);

}  // namespace yurn
