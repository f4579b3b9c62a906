// The 24 bytes in front of every frame's embedded single archive: the block's length (never 0,
// which marks the end record instead), the CRC-32 of every byte of the block, the archive's
// length and the CRC-32 of every byte of the archive, and a check over the frame's index in its
// stream and the twenty bytes before it, so that a frame out of its place fails its own
// header's check. See doc/frames.md.
#pragma once

#include <cstddef>
#include <cstdint>

namespace yurn {

constexpr size_t kFrameHeaderSize = 24;
constexpr uint64_t kShortestArchive = 16;  // a single archive's shortest header

struct FrameHeader {
  uint32_t blockLength;   // 1..the stream's block size
  uint32_t blockCrc;      // BlockCrc of the block
  uint64_t archiveLength; // bytes of the single archive behind the header
  uint32_t archiveCrc;    // BlockCrc of the archive
};

// The longest single archive of a block of n bytes: its longest header, the stored data and
// the packed run data's bound.
uint64_t FrameHeader_ArchiveBound(uint64_t n);

// Writes kFrameHeaderSize bytes for the frame of this index (0 for a stream's first).
void FrameHeader_Store(const FrameHeader& header, uint64_t index, uint8_t* out);

// True when the four bytes at data, where a frame header or the end record begins, begin the
// end record.
bool FrameHeader_IsEndRecord(const uint8_t* data);

// Reads the kFrameHeaderSize bytes at data as the header of frame index of a stream of blocks of
// up to blockSize bytes. Returns YURN_OK or YURN_DAMAGED_ARCHIVE with *problem set.
int FrameHeader_Parse(const uint8_t* data, uint64_t index, uint32_t blockSize, FrameHeader* header,
                      const char** problem);

}  // namespace yurn
