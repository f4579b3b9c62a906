/*
 * Writes and checks the fixed header that opens a framed stream. Parsing does not test the magic,
 * so StreamHeader_Recognised has to come first. The checks run from version to length, checksum,
 * features and block size, and the first to fail decides the status and the text.
 */
#include "frames/stream_header.h"

#include <cstring>

#include "frames/block_crc.h"
#include "frames/frame_words.h"
#include "yurn.h"

namespace yurn {

namespace {

constexpr size_t kVersionAt = 4;
constexpr size_t kFeaturesAt = 5;
constexpr size_t kBlockSizeAt = 8;
constexpr size_t kCheckAt = 12;

}  // namespace

bool StreamHeader_Recognised(const uint8_t* data, size_t size) {
  return size >= sizeof kFramesMagic && std::memcmp(data, kFramesMagic, sizeof kFramesMagic) == 0;
}

void StreamHeader_Store(uint32_t blockSize, uint8_t* out) {
  std::memcpy(out, kFramesMagic, sizeof kFramesMagic);
  out[kVersionAt] = kFramesVersion;
  out[kFeaturesAt] = out[kFeaturesAt + 1] = out[kFeaturesAt + 2] = 0;
  StoreLE32(out + kBlockSizeAt, blockSize);
  StoreLE32(out + kCheckAt, BlockCrc(out, kCheckAt));
}

int StreamHeader_Parse(const uint8_t* data, size_t size, StreamHeader* header, const char** problem) {
  *header = {};
  *problem = nullptr;
  // The version comes first: another version may lay out the rest of its header differently.
  if (size > kVersionAt) header->version = data[kVersionAt];
  // Five bytes of another version are reported as that, not as truncated; with four or fewer, the
  // length test below answers.
  if (size > kVersionAt && header->version != kFramesVersion) {
    *problem = "the stream is of another version of the frames format";
    return YURN_OTHER_VERSION;
  }
  if (size < kStreamHeaderSize) {
    *problem = "the stream ends inside its header";
    return YURN_TRUNCATED;
  }
  // Low byte first: bytes 01 02 00 give 0x000201.
  header->features = data[kFeaturesAt] | data[kFeaturesAt + 1] << 8 | data[kFeaturesAt + 2] << 16;
  header->blockSize = LoadLE32(data + kBlockSizeAt);
  // Tested before the features and block size are judged, so that a flipped bit in them counts as
  // damage, not as a later version.
  if (LoadLE32(data + kCheckAt) != BlockCrc(data, kCheckAt)) {
    *problem = "the stream header is damaged";
    return YURN_DAMAGED_ARCHIVE;
  }
  if (header->features != 0) {
    *problem = "the stream uses features of a later version of the frames format";
    return YURN_OTHER_VERSION;
  }
  if (header->blockSize == 0) {
    *problem = "the stream header names blocks of 0 bytes";
    return YURN_DAMAGED_ARCHIVE;
  }
  return YURN_OK;
}

}  // namespace yurn
