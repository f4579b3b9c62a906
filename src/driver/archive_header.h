// The archive header: signature YURN, version 9, revision 1, coder, stage flags, original
// length and CRC32, then the three run-transform words (flag 4) and the LRU word (flag 2),
// every word big-endian. 16, 20, 28 or 32 bytes long by flags; the body behind it is the
// packed run data (flag 4) and the coded stream, or the literals themselves under coder 255.
#pragma once

#include <cstdint>

namespace yurn {

constexpr uint32_t kArchiveSignature = 0x5955524E;  // the bytes Y U R N
constexpr uint8_t kArchiveVersion = 9;
constexpr uint8_t kArchiveRevision = 1;

constexpr uint8_t kFlagPrecondition = 1;  // decoding needs the same -f file
constexpr uint8_t kFlagLru = 2;           // LRU word present; the coder is created with it on
constexpr uint8_t kFlagRunTransform = 4;  // run-transform words and packed run data present
constexpr uint8_t kFlagLzp = 8;           // coded stream made by the LZP front end

constexpr uint32_t kLruWordValue = 0;     // the LRU word carries no information
constexpr uint32_t kLongestHeader = 32;

struct ArchiveHeader {
  uint32_t signature;
  uint8_t version;
  uint8_t revision;
  uint8_t coder;
  uint8_t flags;
  uint32_t originalLength;
  uint32_t crc;
  uint32_t literalCount;  // flag 4
  uint32_t packedSize;    // flag 4
  uint32_t runCount;      // flag 4
  uint32_t lruWord;       // flag 2
};

// Bytes of a header with these flags.
uint32_t ArchiveHeader_Length(uint8_t flags);

// Clears the record, then reads the fields the flags call for from the first of size bytes
// (bytes may be null when size is 0). A byte past the end reads as -1: 255 in a byte field, -1
// in the word formula.
void ArchiveHeader_Parse(const uint8_t* bytes, uint64_t size, ArchiveHeader* header);
// Writes the same fields under the same flag tests: ArchiveHeader_Length(header.flags) bytes.
void ArchiveHeader_Store(const ArchiveHeader& header, uint8_t* out);

// Checks a header read from an archive of archiveLength bytes against that length and the
// buffers that decoding sizes from it, before anything is allocated or decoded. Returns null,
// or what is wrong (for "Damaged archive: ..."): a header or body cut short, counts that do
// not fit one another, and more literals or runs than the coded stream and the packed run
// data can restore (StreamBound).
const char* ArchiveHeader_Damage(const ArchiveHeader& header, uint64_t archiveLength);

}  // namespace yurn
