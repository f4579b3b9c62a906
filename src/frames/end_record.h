// The 24 bytes that end a framed stream: four zero bytes (where a frame header has its block
// length), the number of frames, the total of their block lengths, and the stream check: a
// CRC-32 over the stream header, every frame header in order and the end record's first 20
// bytes. As every frame header holds its block's CRC-32,
// the stream check covers every byte of the data, so a frame dropped, repeated or moved fails
// it. See doc/frames.md.
#pragma once

#include <cstddef>
#include <cstdint>

namespace yurn {

constexpr size_t kEndRecordSize = 24;

struct EndRecord {
  uint64_t frameCount;
  uint64_t totalLength;
};

// The stream check as the headers go by: the stream header, each frame header, the end record.
class StreamCheck {
 public:
  void Add(const uint8_t* bytes, size_t n);
  uint32_t Value() const { return value_; }

 private:
  uint32_t value_ = 0;
};

// Writes kEndRecordSize bytes; check has taken every header before the end record.
void EndRecord_Store(const EndRecord& record, StreamCheck check, uint8_t* out);

// Reads the kEndRecordSize bytes at data, which end a stream whose headers check has taken, and
// compares them with the frameCount frames of totalLength bytes that the stream held. Returns
// YURN_OK or YURN_DAMAGED_ARCHIVE with *problem set.
int EndRecord_Parse(const uint8_t* data, StreamCheck check, uint64_t frameCount, uint64_t totalLength,
                    const char** problem);

}  // namespace yurn
