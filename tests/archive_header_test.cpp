/*
 * Checks how an archive header is stored, parsed, measured and judged for damage. The layout tests
 * store a sample header, compare its bytes with hex literals, then parse those bytes back with
 * extra text behind them. The probe tests parse inputs that end early or carry junk, where the
 * flags byte decides which later words are read. The damage tests build headers field by field and
 * compare the verdict for a claimed archive length, with null standing for a sound header.
 */
#include "driver/archive_header.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

using namespace yurn;

namespace {

ArchiveHeader Parsed(const std::string& bytes) {
  ArchiveHeader header;
  header.literalCount = 77;  // stale values the parse must clear
  header.lruWord = 77;
  ArchiveHeader_Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &header);
  return header;
}

ArchiveHeader SampleHeader(uint8_t flags) {
  ArchiveHeader header = {};
  header.signature = kArchiveSignature;
  header.version = 9;
  header.revision = 1;
  header.coder = 12;
  header.flags = flags;
  header.originalLength = 0x01020304;
  header.crc = 0xA1B2C3D4;
  // Without this flag the three words stay zero from the initialiser, which is also what a parse
  // leaves in them, so the read-back comparison holds for each set of flags.
  if ((flags & kFlagRunTransform) != 0) {
    header.literalCount = 0x11121314;
    header.packedSize = 0x21222324;
    header.runCount = 0x31323334;
  }
  header.lruWord = kLruWordValue;
  return header;
}

struct LayoutCase {
  uint8_t flags;
  const char* bytes;  // the header as written, in hex
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << "flags " << int{c.flags}; }

class HeaderLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(HeaderLayout, WritesTheFieldsTheFlagsCallFor) {
  const LayoutCase& c = GetParam();
  // One byte more than the longest header, so that even with all words present a 0xEE guard byte
  // remains behind it.
  uint8_t stored[kLongestHeader + 1];
  std::memset(stored, 0xEE, sizeof stored);
  ArchiveHeader_Store(SampleHeader(c.flags), stored);
  const std::string bytes(reinterpret_cast<const char*>(stored), ArchiveHeader_Length(c.flags));
  EXPECT_EQ(stored[bytes.size()], 0xEE) << "wrote past the header";
  std::string hex;
  char digits[3];
  // The unsigned type matters: a byte such as 0xa1 would otherwise be sign-extended and print as
  // more than two digits.
  for (unsigned char byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    hex += digits;
  }
  EXPECT_EQ(hex, c.bytes);
  EXPECT_EQ(hex.size() / 2, ArchiveHeader_Length(c.flags));

  // The parse must find the header's end from the flags alone, as the text behind it could pass
  // for further words.
  const ArchiveHeader back = Parsed(bytes + "trailing");
  const ArchiveHeader expected = SampleHeader(c.flags);
  EXPECT_EQ(back.signature, expected.signature);
  EXPECT_EQ(back.coder, expected.coder);
  EXPECT_EQ(back.flags, expected.flags);
  EXPECT_EQ(back.originalLength, expected.originalLength);
  EXPECT_EQ(back.crc, expected.crc);
  EXPECT_EQ(back.literalCount, expected.literalCount);
  EXPECT_EQ(back.packedSize, expected.packedSize);
  EXPECT_EQ(back.runCount, expected.runCount);
}

// Flag 4 adds three words and flag 2 adds one after them, so the lengths are 16, 20, 28 and 32.
// Flags 9 sets neither bit and stays at 16.
INSTANTIATE_TEST_SUITE_P(
    Flags, HeaderLayout,
    testing::Values(LayoutCase{0, "5955524e09010c00" "01020304a1b2c3d4"},
                    LayoutCase{2, "5955524e09010c02" "01020304a1b2c3d4" "00000000"},
                    LayoutCase{4, "5955524e09010c04" "01020304a1b2c3d4" "111213142122232431323334"},
                    LayoutCase{6, "5955524e09010c06" "01020304a1b2c3d4" "111213142122232431323334" "00000000"},
                    LayoutCase{9, "5955524e09010c09" "01020304a1b2c3d4"}));

TEST(HeaderProbe, BytesPastTheEndReadAsMinusOne) {
  // "YUR" then the end: the word formula adds -1 for the missing byte.
  ArchiveHeader header = Parsed("YUR");
  EXPECT_EQ(header.signature, 0x59555200u - 1u);
  EXPECT_NE(header.signature, kArchiveSignature);
  EXPECT_EQ(header.version, 255);
  EXPECT_EQ(header.flags, 255);
  // Four missing bytes: -(2^24 + 2^16 + 2^8 + 1).
  EXPECT_EQ(header.originalLength, 0xFEFEFEFFu);
  // This word is read at all because the missing flags byte became 255, which has the bits for
  // each optional word set.
  EXPECT_EQ(header.lruWord, 0xFEFEFEFFu);

  // A signature, a version and nothing more: every later byte field is 255.
  header = Parsed(std::string("YURN\x09", 5));
  EXPECT_EQ(header.signature, kArchiveSignature);
  EXPECT_EQ(header.version, 9);
  EXPECT_EQ(header.revision, 255);
  EXPECT_EQ(header.coder, 255);
  // Flags 255 call for 16 + 12 + 4 bytes.
  EXPECT_EQ(ArchiveHeader_Length(header.flags), 32u);

  // Two bytes of the signature word, then the end.
  EXPECT_EQ(Parsed("\x12\x34").signature, 0x12340000u - 256u - 1u);
  EXPECT_EQ(Parsed("").signature, 0xFFFFFFFFu - 0x01010100u);
}

TEST(HeaderProbe, ClearsFieldsTheFlagsLeaveOut) {
  // The explicit length of 28 keeps the zero bytes in the string. With flags 0 the header ends
  // after 16, so the junk must not reach the literal count.
  const ArchiveHeader header =
      Parsed(std::string("YURN\x09\x01\x09\x00" "\x00\x00\x00\x05" "\x00\x00\x00\x00" "junkjunkjunk", 28));
  EXPECT_EQ(header.originalLength, 5u);
  EXPECT_EQ(header.literalCount, 0u);
  EXPECT_EQ(header.lruWord, 0u);
}

ArchiveHeader Stored(uint8_t flags, uint32_t n, uint32_t literals, uint32_t packed, uint32_t runs) {
  ArchiveHeader header = SampleHeader(flags);
  // Coder 255 makes the check hold the literals to their exact size; the same fields with coder 9
  // pass at differing archive lengths below.
  header.coder = 255;
  header.originalLength = n;
  header.literalCount = literals;
  header.packedSize = packed;
  header.runCount = runs;
  return header;
}

TEST(HeaderDamage, ChecksTheFieldsAgainstTheArchiveLength) {
  // A sound stored archive of 100 bytes with run data: 28 + 10 packed + 90 literals.
  const ArchiveHeader sound = Stored(4, 100, 90, 10, 1);
  EXPECT_EQ(ArchiveHeader_Damage(sound, 128), nullptr);
  EXPECT_STREQ(ArchiveHeader_Damage(sound, 20), "the header is cut short");
  EXPECT_STREQ(ArchiveHeader_Damage(sound, 127), "the stored literals are cut short");
  EXPECT_STREQ(ArchiveHeader_Damage(sound, 129), "the stored literals are followed by extra bytes");
  // Behind the 28 header bytes only 100 remain, fewer than the 200 claimed.
  EXPECT_STREQ(ArchiveHeader_Damage(Stored(4, 100, 90, 200, 1), 128),
               "the packed run data is longer than the archive body");
  // The length 139 is 28 + 10 + 101, so the sizes agree and only the literal count is at fault.
  EXPECT_STREQ(ArchiveHeader_Damage(Stored(4, 100, 101, 10, 1), 139), "the literal count exceeds the original length");
  // 90 literals and one run restore at most 154 bytes.
  EXPECT_EQ(ArchiveHeader_Damage(Stored(4, 154, 90, 10, 1), 128), nullptr);
  EXPECT_STREQ(ArchiveHeader_Damage(Stored(4, 155, 90, 10, 1), 128),
               "the original length exceeds what the literals and runs restore");
  EXPECT_STREQ(ArchiveHeader_Damage(Stored(4, 0xFFFFFFFF, 90, 10, 0xFFFFFF), 128),
               "the original length exceeds what the literals and runs restore");

  // Without run data the literal count is the original length.
  EXPECT_EQ(ArchiveHeader_Damage(Stored(0, 100, 0, 0, 0), 116), nullptr);
  EXPECT_STREQ(ArchiveHeader_Damage(Stored(0, 100, 0, 0, 0), 115), "the stored literals are cut short");
  // An empty original is valid: 16 bytes and the one word of flag 2, with no literals behind them.
  EXPECT_EQ(ArchiveHeader_Damage(Stored(2, 0, 0, 0, 0), 20), nullptr);

  // A coded stream of 8 literals or more has no length of its own; fewer are stored as they are.
  ArchiveHeader coded = Stored(0, 100, 0, 0, 0);
  coded.coder = 9;
  EXPECT_EQ(ArchiveHeader_Damage(coded, 16), nullptr);
  EXPECT_EQ(ArchiveHeader_Damage(coded, 5000), nullptr);
  coded.originalLength = 7;
  // Seven literals are below the limit of eight, so the length is exact again: 16 + 7 = 23.
  EXPECT_EQ(ArchiveHeader_Damage(coded, 23), nullptr);
  EXPECT_STREQ(ArchiveHeader_Damage(coded, 22), "the stored literals are cut short");
}

}  // namespace
