// The first 16 bytes of a framed stream: the magic 89 59 52 46, the format version, three bytes
// of feature flags (none defined: a reader refuses any it does not know), the block size (the
// longest block any frame of the stream holds) and a CRC-32 of the twelve bytes before it.
// See doc/frames.md.
#pragma once

#include <cstddef>
#include <cstdint>

namespace yurn {

constexpr uint8_t kFramesMagic[4] = {0x89, 0x59, 0x52, 0x46};
constexpr uint8_t kFramesVersion = 1;
constexpr size_t kStreamHeaderSize = 16;

struct StreamHeader {
  uint8_t version;
  uint32_t features;   // 24 bits
  uint32_t blockSize;  // 1..0xFFFFFFFF
};

// True when the size bytes at data begin with the magic (all four of them present).
bool StreamHeader_Recognised(const uint8_t* data, size_t size);

// Writes kStreamHeaderSize bytes for a stream of blocks of up to blockSize bytes.
void StreamHeader_Store(uint32_t blockSize, uint8_t* out);

// Reads the header from the size bytes at data, which begin with the magic. Returns YURN_OK,
// YURN_OTHER_VERSION (another version, or feature flags this version does not know),
// YURN_TRUNCATED (fewer than kStreamHeaderSize bytes) or YURN_DAMAGED_ARCHIVE (the check fails,
// or a block size of 0), with *problem saying what is wrong.
int StreamHeader_Parse(const uint8_t* data, size_t size, StreamHeader* header, const char** problem);

}  // namespace yurn
