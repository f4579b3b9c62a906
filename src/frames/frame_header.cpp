/*
 * Turns a frame's header into bytes and back, at fixed offsets and in little-endian words. Storing
 * and parsing compute the check with one shared helper, so the two sides agree as long as they
 * count frames alike. Parsing fills the caller's struct before it judges anything, so the fields
 * can be relied on only after YURN_OK.
 */
#include "frames/frame_header.h"

#include "driver/archive_header.h"
#include "frames/block_crc.h"
#include "frames/frame_words.h"
#include "runtrans/run_transform.h"
#include "yurn.h"

namespace yurn {

namespace {

constexpr size_t kCrcAt = 4;
constexpr size_t kArchiveLengthAt = 8;
constexpr size_t kArchiveCrcAt = 16;
constexpr size_t kCheckAt = 20;

uint32_t HeaderCheck(const uint8_t* header, uint64_t index) {
  // The index is not stored in the header: writer and reader each supply it from their own count
  // of frames.
  uint8_t indexBytes[8];
  StoreLE64(indexBytes, index);
  return BlockCrc_Extend(BlockCrc(indexBytes, sizeof indexBytes), header, kCheckAt);
}

}  // namespace

uint64_t FrameHeader_ArchiveBound(uint64_t n) { return kLongestHeader + n + RunTransform_PackedBound(n); }

void FrameHeader_Store(const FrameHeader& header, uint64_t index, uint8_t* out) {
  StoreLE32(out, header.blockLength);
  StoreLE32(out + kCrcAt, header.blockCrc);
  StoreLE64(out + kArchiveLengthAt, header.archiveLength);
  StoreLE32(out + kArchiveCrcAt, header.archiveCrc);
  // Comes last, because the check is computed over the twenty bytes just written to out.
  StoreLE32(out + kCheckAt, HeaderCheck(out, index));
}

bool FrameHeader_IsEndRecord(const uint8_t* data) { return LoadLE32(data) == 0; }

int FrameHeader_Parse(const uint8_t* data, uint64_t index, uint32_t blockSize, FrameHeader* header,
                      const char** problem) {
  header->blockLength = LoadLE32(data);
  header->blockCrc = LoadLE32(data + kCrcAt);
  header->archiveLength = LoadLE64(data + kArchiveLengthAt);
  header->archiveCrc = LoadLE32(data + kArchiveCrcAt);
  *problem = nullptr;
  // The check is compared before the lengths are judged. A block length of 0 passes these tests,
  // so callers ask FrameHeader_IsEndRecord first.
  if (LoadLE32(data + kCheckAt) != HeaderCheck(data, index)) {
    *problem = "the frame header is damaged, or the frame is not in its place";
  } else if (header->blockLength > blockSize) {
    *problem = "the frame holds a longer block than the stream header allows";
  } else if (header->archiveLength < kShortestArchive ||
             header->archiveLength > FrameHeader_ArchiveBound(header->blockLength)) {
    *problem = "the frame's archive length does not fit its block";
  }
  return *problem == nullptr ? YURN_OK : YURN_DAMAGED_ARCHIVE;
}

}  // namespace yurn
