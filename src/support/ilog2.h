// Table-driven integer base-2 logarithms of 32-bit values. Only the highest non-zero byte is
// looked at: ILog2Floor is exact, ILog2Round rounds that byte's logarithm and adds 8 per byte
// below it (the lower bits never round up). Both are constexpr, so models can build tables
// of them at compile time.
#pragma once

#include <array>
#include <cstdint>

namespace yurn {

namespace ilog2_detail {

using ByteTable = std::array<uint8_t, 256>;

constexpr ByteTable MakeFloorTable() {
  ByteTable table{};
  for (uint32_t i = 2; i < 256; ++i) table[i] = static_cast<uint8_t>(table[i / 2] + 1);
  return table;
}

// For i >= 2: the largest k with i^2 >= 2^(2k - 1), i.e. log2 i rounded to nearest.
constexpr ByteTable MakeRoundTable() {
  ByteTable table{};
  for (uint32_t i = 2; i < 256; ++i) {
    uint32_t k = 0;
    while (i * i >= (1u << (2 * (k + 1) - 1))) ++k;
    table[i] = static_cast<uint8_t>(k);
  }
  return table;
}

inline constexpr ByteTable log2FloorTable = MakeFloorTable();
inline constexpr ByteTable log2RoundTable = MakeRoundTable();

constexpr uint32_t ByByte(const ByteTable& table, uint32_t x) {
  if (x >= (1u << 24)) return table[x >> 24] + 24u;
  if (x >= (1u << 16)) return table[x >> 16] + 16u;
  if (x >= (1u << 8)) return table[x >> 8] + 8u;
  return table[x];
}

}  // namespace ilog2_detail

constexpr uint32_t ILog2Floor(uint32_t x) { return ilog2_detail::ByByte(ilog2_detail::log2FloorTable, x); }
constexpr uint32_t ILog2Round(uint32_t x) { return ilog2_detail::ByByte(ilog2_detail::log2RoundTable, x); }

}  // namespace yurn
