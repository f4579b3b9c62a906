#include "driver/archive_header.h"

#include "support/alloc.h"

namespace {

// The end-of-file value -1 enters a byte field as 255.
uint8_t ReadByteField(std::FILE* file) { return static_cast<uint8_t>(std::fgetc(file)); }

bool WriteByteField(std::FILE* file, uint8_t value) { return std::fputc(value, file) != EOF; }

}  // namespace

uint32_t ArchiveHeader_Length(uint8_t flags) {
  uint32_t length = 16;
  if ((flags & kFlagRunTransform) != 0) length += 12;
  if ((flags & kFlagLru) != 0) length += 4;
  return length;
}

// (b0 << 24) + (b1 << 16) + (b2 << 8) + b3 with -1 for a byte past the end, in 32-bit
// wrap-around arithmetic: unsigned shifts of 0xFFFFFFFF give exactly those products.
uint32_t ReadWordBE(std::FILE* file) {
  uint32_t word = 0;
  for (int shift = 24; shift >= 0; shift -= 8) word += static_cast<uint32_t>(std::fgetc(file)) << shift;
  return word;
}

bool WriteWordBE(std::FILE* file, uint32_t value) {
  bool ok = true;
  for (int shift = 24; shift >= 0; shift -= 8) ok = WriteByteField(file, static_cast<uint8_t>(value >> shift)) && ok;
  return ok;
}

void ReadArchiveHeader(std::FILE* file, ArchiveHeader* header) {
  ClearBytes(header, sizeof(*header));
  header->signature = ReadWordBE(file);
  header->version = ReadByteField(file);
  header->revision = ReadByteField(file);
  header->coder = ReadByteField(file);
  header->flags = ReadByteField(file);
  header->originalLength = ReadWordBE(file);
  header->crc = ReadWordBE(file);
  if ((header->flags & kFlagRunTransform) != 0) {
    header->literalCount = ReadWordBE(file);
    header->packedSize = ReadWordBE(file);
    header->runCount = ReadWordBE(file);
  }
  if ((header->flags & kFlagLru) != 0) header->lruWord = ReadWordBE(file);
}

bool WriteArchiveHeader(std::FILE* file, const ArchiveHeader& header) {
  bool ok = WriteWordBE(file, header.signature);
  ok = WriteByteField(file, header.version) && ok;
  ok = WriteByteField(file, header.revision) && ok;
  ok = WriteByteField(file, header.coder) && ok;
  ok = WriteByteField(file, header.flags) && ok;
  ok = WriteWordBE(file, header.originalLength) && ok;
  ok = WriteWordBE(file, header.crc) && ok;
  if ((header.flags & kFlagRunTransform) != 0) {
    ok = WriteWordBE(file, header.literalCount) && ok;
    ok = WriteWordBE(file, header.packedSize) && ok;
    ok = WriteWordBE(file, header.runCount) && ok;
  }
  if ((header.flags & kFlagLru) != 0) ok = WriteWordBE(file, header.lruWord) && ok;
  return std::fflush(file) == 0 && ok;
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
  }
  const uint64_t coded = body - packed;
  // Stored data, and fewer than 8 literals under any coder, are the literal bytes themselves.
  if (header.coder == 255 || literals < 8) {
    if (coded < literals) return "the stored literals are cut short";
    if (coded > literals) return "the stored literals are followed by extra bytes";
  }
  return nullptr;
}
