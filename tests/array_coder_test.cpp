#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ppm_test_support.h"

namespace {

uint32_t WordBE(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// A manifest case whose coded stream is exactly the array encoder's output over the input:
// a fixed-order coder, no LZP, no node-limit flag, and either no run transform or one that
// removed no run (the literals are then the input itself).
struct VectorCase {
  std::string input;
  std::string flags;
  std::string precondition;
  std::string archive;
  int coder;
};

std::vector<VectorCase> FixedOrderVectors() {
  std::vector<VectorCase> cases;
  std::ifstream manifest(SharedPath("vectors/MANIFEST.tsv"));
  std::string line;
  while (std::getline(manifest, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cols;
    std::stringstream fields(line);
    std::string col;
    while (std::getline(fields, col, '\t')) cols.push_back(col);
    if (cols.size() < 4) continue;
    std::stringstream flagWords(cols[1]);
    std::string flag;
    int coder = -1;
    bool usable = true;
    while (flagWords >> flag) {
      if (flag.size() == 3 && flag.rfind("-c", 0) == 0 && flag[2] >= '0' && flag[2] <= '8') {
        coder = flag[2] - '0';
      } else if (flag != "-r") {
        usable = false;
      }
    }
    if (usable && coder >= 0) cases.push_back({cols[0], cols[1], cols[2], cols[3], coder});
  }
  return cases;
}

class FixedOrderVectorTest : public ::testing::TestWithParam<int> {};

TEST_P(FixedOrderVectorTest, ReproducesTheArchivedStreamAndRestoresTheInput) {
  const int coder = GetParam();
  int checked = 0;
  for (const VectorCase& c : FixedOrderVectors()) {
    if (c.coder != coder) continue;
    SCOPED_TRACE(c.input + " " + c.flags + " " + c.precondition);
    const std::vector<uint8_t> input = ReadFileBytes(SharedPath(c.input));
    const std::vector<uint8_t> archive = ReadFileBytes(SharedPath(c.archive));
    ASSERT_GE(archive.size(), 16u);
    const uint8_t flags = archive[7];
    size_t streamAt = 16;
    if (flags & 4) {
      if (WordBE(archive, 24) != 0) continue;  // runs were removed: not the array coder's alone
      ASSERT_EQ(WordBE(archive, 16), input.size());
      streamAt = 28 + WordBE(archive, 20);
    }
    std::vector<uint8_t> precondition;
    if (!c.precondition.empty()) precondition = ReadFileBytes(SharedPath(c.precondition));
    const std::vector<uint8_t>* pre = c.precondition.empty() ? nullptr : &precondition;

    const EncodeResult encoded = EncodeWithCoder(coder, input, pre);
    checked++;
    if (archive[6] == kStoredCoder) {
      EXPECT_GT(encoded.size, input.size()) << "the archive stores the data";
      continue;
    }
    ASSERT_EQ(archive[6], coder);
    const std::vector<uint8_t> expected(archive.begin() + static_cast<std::ptrdiff_t>(streamAt), archive.end());
    ASSERT_EQ(encoded.size, expected.size());
    size_t firstDifference = 0;
    while (firstDifference < expected.size() && encoded.coded[firstDifference] == expected[firstDifference])
      firstDifference++;
    EXPECT_EQ(firstDifference, expected.size()) << "first differing coded byte";

    std::vector<uint8_t> restored;
    EXPECT_EQ(DecodeWithCoder(coder, expected, static_cast<uint32_t>(input.size()), &restored, pre), 1);
    EXPECT_TRUE(restored == input);
  }
  EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(Coders, FixedOrderVectorTest, ::testing::Range(0, 9));

}  // namespace
