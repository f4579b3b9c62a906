#include "driver/crc32.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit) value = (value & 1) != 0 ? (value >> 1) ^ 0xEDB88320u : value >> 1;
    table[i] = value;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

uint32_t Crc32(const uint8_t* data, uint32_t n) {
  const uint32_t covered = n & ~15u;
  uint32_t reg = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < covered; ++i) reg = (reg >> 8) ^ kCrcTable[(reg ^ data[i]) & 0xFF];
  return reg ^ 0xFFFFFFFFu;
}
