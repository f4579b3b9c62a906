#include "driver/crc32.h"

#include <array>

namespace yurn {

namespace {

// Eight tables: table k advances the register over a byte followed by k zero bytes, so eight
// bytes are taken in one step of eight independent lookups.
constexpr int kSlices = 8;
using CrcTables = std::array<std::array<uint32_t, 256>, kSlices>;

constexpr CrcTables MakeCrcTables() {
  CrcTables tables{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit) value = (value & 1) != 0 ? (value >> 1) ^ 0xEDB88320u : value >> 1;
    tables[0][i] = value;
  }
  for (int k = 1; k < kSlices; ++k) {
    for (uint32_t i = 0; i < 256; ++i) tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF];
  }
  return tables;
}

constexpr CrcTables kCrcTables = MakeCrcTables();

inline uint32_t LoadLittle32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

inline uint32_t EightBytes(uint32_t reg, const uint8_t* p) {
  const uint32_t low = reg ^ LoadLittle32(p);
  const uint32_t high = LoadLittle32(p + 4);
  return kCrcTables[7][low & 0xFF] ^ kCrcTables[6][(low >> 8) & 0xFF] ^ kCrcTables[5][(low >> 16) & 0xFF] ^
         kCrcTables[4][low >> 24] ^ kCrcTables[3][high & 0xFF] ^ kCrcTables[2][(high >> 8) & 0xFF] ^
         kCrcTables[1][(high >> 16) & 0xFF] ^ kCrcTables[0][high >> 24];
}

}  // namespace

uint32_t Crc32(const uint8_t* data, uint32_t n) {
  // Whole 16-byte blocks are whole 8-byte steps.
  const uint32_t covered = n & ~15u;
  uint32_t reg = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < covered; i += 8) reg = EightBytes(reg, data + i);
  return reg ^ 0xFFFFFFFFu;
}

uint32_t Crc32_Advance(uint32_t reg, const uint8_t* data, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) reg = EightBytes(reg, data + i);
  for (; i < n; ++i) reg = (reg >> 8) ^ kCrcTables[0][(reg ^ data[i]) & 0xFF];
  return reg;
}

}  // namespace yurn
