#include "driver/archive_header.h"

#include "driver/coder_table.h"
#include "driver/stream_bound.h"
#include "support/alloc.h"

namespace yurn {

namespace {

// Reads the bytes of a header in order; a byte past the end reads as -1, as from a file.
struct HeaderReader {
  const uint8_t* bytes;
  uint64_t size;
  uint64_t at;

  uint32_t Next() { return at < size ? bytes[at++] : (at++, 0xFFFFFFFFu); }
  // The end-of-file value -1 enters a byte field as 255.
  uint8_t Byte() { return static_cast<uint8_t>(Next()); }
  // (b0 << 24) + (b1 << 16) + (b2 << 8) + b3 with -1 for a byte past the end, in 32-bit
  // wrap-around arithmetic: unsigned shifts of 0xFFFFFFFF give exactly those products.
  uint32_t Word() {
    uint32_t word = 0;
    for (int shift = 24; shift >= 0; shift -= 8) word += Next() << shift;
    return word;
  }
};

uint8_t* StoreWord(uint8_t* out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) *out++ = static_cast<uint8_t>(value >> shift);
  return out;
}

}  // namespace

uint32_t ArchiveHeader_Length(uint8_t flags) {
  uint32_t length = 16;
  if ((flags & kFlagRunTransform) != 0) length += 12;
  if ((flags & kFlagLru) != 0) length += 4;
  return length;
}

void ArchiveHeader_Parse(const uint8_t* bytes, uint64_t size, ArchiveHeader* header) {
  ClearBytes(header, sizeof(*header));
  HeaderReader in = {bytes, bytes == nullptr ? 0 : size, 0};
  header->signature = in.Word();
  header->version = in.Byte();
  header->revision = in.Byte();
  header->coder = in.Byte();
  header->flags = in.Byte();
  header->originalLength = in.Word();
  header->crc = in.Word();
  if ((header->flags & kFlagRunTransform) != 0) {
    header->literalCount = in.Word();
    header->packedSize = in.Word();
    header->runCount = in.Word();
  }
  if ((header->flags & kFlagLru) != 0) header->lruWord = in.Word();
}

void ArchiveHeader_Store(const ArchiveHeader& header, uint8_t* out) {
  out = StoreWord(out, header.signature);
  *out++ = header.version;
  *out++ = header.revision;
  *out++ = header.coder;
  *out++ = header.flags;
  out = StoreWord(out, header.originalLength);
  out = StoreWord(out, header.crc);
  if ((header.flags & kFlagRunTransform) != 0) {
    out = StoreWord(out, header.literalCount);
    out = StoreWord(out, header.packedSize);
    out = StoreWord(out, header.runCount);
  }
  if ((header.flags & kFlagLru) != 0) StoreWord(out, header.lruWord);
}

const char* ArchiveHeader_Damage(const ArchiveHeader& header, uint64_t archiveLength) {
  const uint32_t headerLength = ArchiveHeader_Length(header.flags);
  if (archiveLength < headerLength) return "the header is cut short";
  const uint64_t body = archiveLength - headerLength;
  const uint64_t n = header.originalLength;
  uint64_t literals = n;
  uint64_t packed = 0;
  if ((header.flags & kFlagRunTransform) != 0) {
    literals = header.literalCount;
    packed = header.packedSize;
    if (packed > body) return "the packed run data is longer than the archive body";
    if (literals > n) return "the literal count exceeds the original length";
    // Every run-length symbol restores at most 64 bytes.
    if (n - literals > 64 * static_cast<uint64_t>(header.runCount)) {
      return "the original length exceeds what the literals and runs restore";
    }
    // Its ending alone writes the 16 bits of the coder's window.
    if (packed < 2) return "the packed run data is cut short";
    if (header.runCount > StreamBound_RunSymbols(packed)) return "more runs than the packed run data can hold";
  }
  const uint64_t coded = body - packed;
  // Stored data, and fewer than 8 literals under any coder, are the literal bytes themselves.
  if (header.coder == kStoredCoder || literals < kMinCodedLiterals) {
    if (coded < literals) return "the stored literals are cut short";
    if (coded > literals) return "the stored literals are followed by extra bytes";
  } else if (literals > StreamBound_Literals(coded, (header.flags & kFlagLzp) != 0)) {
    return "the literal count exceeds what the coded stream can hold";
  }
  return nullptr;
}

}  // namespace yurn
