/*
 * Writes and verifies the record that closes a framed stream. A StreamCheck gathers a running
 * CRC-32 over the headers; both functions take it by value and extend their copy over the record's
 * first 20 bytes, so the caller's check stays as it was.
 */
#include "frames/end_record.h"

#include "frames/block_crc.h"
#include "frames/frame_words.h"
#include "yurn.h"

namespace yurn {

namespace {

constexpr size_t kFrameCountAt = 4;
constexpr size_t kTotalLengthAt = 12;
constexpr size_t kCheckAt = 20;

}  // namespace

void StreamCheck::Add(const uint8_t* bytes, size_t n) { value_ = BlockCrc_Extend(value_, bytes, n); }

void EndRecord_Store(const EndRecord& record, StreamCheck check, uint8_t* out) {
  StoreLE32(out, 0);
  StoreLE64(out + kFrameCountAt, record.frameCount);
  StoreLE64(out + kTotalLengthAt, record.totalLength);
  check.Add(out, kCheckAt);
  StoreLE32(out + kCheckAt, check.Value());
}

int EndRecord_Parse(const uint8_t* data, StreamCheck check, uint64_t frameCount, uint64_t totalLength,
                    const char** problem) {
  check.Add(data, kCheckAt);
  *problem = nullptr;
  // Tested before the counts, so a mismatch below comes from a record whose bytes pass the check
  // but disagree with the frames walked.
  if (LoadLE32(data + kCheckAt) != check.Value()) {
    *problem = "the stream check fails: the end record is damaged, or a frame is missing, repeated or moved";
    return YURN_DAMAGED_ARCHIVE;
  }
  if (LoadLE64(data + kFrameCountAt) != frameCount || LoadLE64(data + kTotalLengthAt) != totalLength) {
    *problem = "the end record does not count the frames the stream holds";
    return YURN_DAMAGED_ARCHIVE;
  }
  return YURN_OK;
}

}  // namespace yurn
