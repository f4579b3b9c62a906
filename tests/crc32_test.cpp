/*
 * Checks Crc32 against a slow bitwise reference and against the values stored in the expected
 * archives. Crc32 takes in only the whole 16-byte blocks of its input, so each comparison gives
 * the reference a length rounded down to a multiple of 16. The reference is itself tied to a known
 * value first.
 */
#include "driver/crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/archive_header.h"
#include "helpers/run_yurn.h"

using namespace yurn;

namespace {

// The common reflected CRC-32, bit by bit, over all of its bytes.
uint32_t CommonCrc32(const uint8_t* data, size_t n) {
  uint32_t reg = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    reg ^= data[i];
    // The register shifts right, so the low bit leaves first and decides whether the reflected
    // polynomial is applied.
    for (int bit = 0; bit < 8; ++bit) reg = (reg & 1) != 0 ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
  }
  return reg ^ 0xFFFFFFFFu;
}

const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

TEST(Crc32, ReferenceIsTheCommonCrc) {
  // The standard check value of CRC-32 for these nine digits.
  EXPECT_EQ(CommonCrc32(Bytes("123456789"), 9), 0xCBF43926u);
}

TEST(Crc32, CoversWholeSixteenByteBlocksOnly) {
  const std::string text = "The quick brown fox jumps over the lazy dog";
  const uint8_t* data = Bytes(text);
  EXPECT_EQ(Crc32(data, 0), 0u);
  EXPECT_EQ(Crc32(data, 15), 0u);
  const uint32_t first16 = CommonCrc32(data, 16);
  // Zero is also the result for no whole block, so the comparisons at 17 and 31 bytes mean
  // something only if this value differs from it.
  EXPECT_NE(first16, 0u);
  EXPECT_EQ(Crc32(data, 16), first16);
  EXPECT_EQ(Crc32(data, 17), first16);
  EXPECT_EQ(Crc32(data, 31), first16);
  EXPECT_EQ(Crc32(data, 32), CommonCrc32(data, 32));
  // 43 bytes are two blocks and 11 bytes that do not count.
  EXPECT_EQ(Crc32(data, 43), CommonCrc32(data, 32));
}

TEST(Crc32, AgreesWithTheCommonCrcOnRandomBytes) {
  std::vector<uint8_t> data(4099);
  uint32_t state = 12345;
  for (uint8_t& byte : data) byte = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 23);
  for (uint32_t n : {16u, 48u, 1000u, 4096u, 4099u}) {
    EXPECT_EQ(Crc32(data.data(), n), CommonCrc32(data.data(), n & ~15u)) << n;
    // Starting 3 bytes later guarantees that one of the two starts is unaligned, and it shifts the
    // block count: 16 becomes 13, which holds no block, and 4099 becomes exactly 4096.
    EXPECT_EQ(Crc32(data.data() + 3, n - 3), CommonCrc32(data.data() + 3, (n - 3) & ~15u)) << n;
  }
}

// Every archive of the expected set carries the CRC of its input at offset 12.
TEST(Crc32, MatchesTheExpectedArchives) {
  std::istringstream manifest(ReadBytes(SharedDir() / "vectors/MANIFEST.tsv"));
  std::string line;
  std::set<std::string> seen;
  while (std::getline(manifest, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream row(line);
    for (std::string field; std::getline(row, field, '\t');) fields.push_back(field);
    ASSERT_GE(fields.size(), 4u) << line;
    // Rows may share an input; only the first row of each is checked.
    if (!seen.insert(fields[0]).second) continue;
    const std::string input = ReadBytes(SharedDir() / fields[0]);
    const std::string archive = ReadBytes(SharedDir() / fields[3]);
    ASSERT_GE(archive.size(), 16u);
    uint32_t stored = 0;
    // Big-endian. The cast keeps a byte of 0x80 or more from being sign-extended over the bytes
    // already gathered.
    for (int i = 12; i < 16; ++i) stored = (stored << 8) | static_cast<uint8_t>(archive[i]);
    EXPECT_EQ(Crc32(Bytes(input), static_cast<uint32_t>(input.size())), stored) << fields[0];
  }
  // A missing or nearly empty manifest would otherwise pass without checking anything.
  EXPECT_GT(seen.size(), 10u);
}

}  // namespace
