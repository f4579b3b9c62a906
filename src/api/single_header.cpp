#include "api/single_header.h"

#include "api/api_call.h"
#include "driver/coder_table.h"

namespace yurn {

namespace {

constexpr uint64_t kSignatureAndVersionBytes = 5;
constexpr uint64_t kCheckedBlock = 16;  // the CRC32 covers whole blocks of this many bytes

bool KnownCoder(uint8_t coder) { return coder < kNumCoders || coder == kStoredCoder; }

}  // namespace

// A header cut short reads its missing bytes as 255: that is reported before its version,
// coder or flags can mislead.
int SingleHeader_Check(const ArchiveHeader& header, uint64_t size, const char** problem) {
  *problem = nullptr;
  if (header.signature != kArchiveSignature) return YURN_NOT_AN_ARCHIVE;
  // The signature alone lacks its version byte rather than having another one.
  if (size >= kSignatureAndVersionBytes && header.version != kArchiveVersion) return YURN_OTHER_VERSION;
  if (size < ArchiveHeader_Length(header.flags)) {
    *problem = kHeaderCutShort;
    return YURN_DAMAGED_ARCHIVE;
  }
  if (!KnownCoder(header.coder)) return YURN_UNKNOWN_CODER;
  *problem = ArchiveHeader_Damage(header, size);
  return *problem != nullptr ? YURN_DAMAGED_ARCHIVE : YURN_OK;
}

void SingleHeader_Describe(const ArchiveHeader& header, uint64_t size, yurn_archive_info* info) {
  const size_t callerSize = info->size;
  *info = {};
  info->size = callerSize;
  info->archive_size = size;
  if (header.signature != kArchiveSignature) return;
  const bool runTransform = (header.flags & kFlagRunTransform) != 0;
  info->kind = YURN_KIND_SINGLE;
  info->original_size = header.originalLength;
  info->unchecked_bytes = header.originalLength % kCheckedBlock;
  info->frame_count = 1;
  info->stream_count = 1;
  info->block_size = header.originalLength;
  info->version = header.version;
  info->revision = header.revision;
  info->coder = header.coder;
  info->flags = header.flags;
  info->header_size = ArchiveHeader_Length(header.flags);
  info->crc = header.crc;
  info->literal_count = runTransform ? header.literalCount : header.originalLength;
  info->packed_size = runTransform ? header.packedSize : 0;
  info->run_count = runTransform ? header.runCount : 0;
}

}  // namespace yurn
