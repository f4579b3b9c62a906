// The fixed history in front of every data buffer: coders read the bytes before the current
// position without bounds tests, and the first predictions depend on these bytes, so the
// fill rule is part of the archive format.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace yurn {

constexpr uint32_t kHistoryPad = 1781;
constexpr uint32_t kDataSpare = 10000;  // spare bytes behind the data

// Byte i (0 <= i < 1781) = (i mod 256) XOR ((13 * (1781 - i)) mod 256).
inline void FillHistoryPad(uint8_t* bufferStart) {
  for (uint32_t i = 0; i < kHistoryPad; ++i)
    bufferStart[i] = static_cast<uint8_t>((i & 0xFF) ^ ((13 * (kHistoryPad - i)) & 0xFF));
}

// The two context words of position p: the four bytes before it and the four before those,
// most recent byte lowest.
inline uint32_t ContextWord(const uint8_t* p) {
  // One load of the four bytes, turned big-endian: the compiler does not merge byte loads.
  uint32_t word;
  std::memcpy(&word, p - 4, 4);
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap32(word);
  return word;
}
inline uint32_t Cntx1Of(const uint8_t* p) { return ContextWord(p); }
inline uint32_t Cntx2Of(const uint8_t* p) { return ContextWord(p - 4); }

}  // namespace yurn
