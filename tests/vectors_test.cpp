// Walks the expected archives of the shared vectors: each row's flags on its input must
// write its archive byte for byte, and its archive must restore its input.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "helpers/manifest.h"
#include "helpers/run_yurn.h"

namespace {

uint32_t WordAt(const std::string& bytes, size_t offset) {
  uint32_t word = 0;
  for (size_t i = offset; i < offset + 4; ++i) word = (word << 8) | static_cast<uint8_t>(bytes[i]);
  return word;
}

size_t HeaderLength(uint8_t flags) { return 16 + ((flags & 4) != 0 ? 12 : 0) + ((flags & 2) != 0 ? 4 : 0); }

class Vector : public testing::TestWithParam<VectorRow> {
 protected:
  std::string Shared(const std::string& relative) const { return (SharedDir() / relative).string(); }

  std::vector<std::string> WithPrecondition(std::vector<std::string> args) const {
    if (!GetParam().precondition.empty()) args.insert(args.begin(), "-f" + Shared(GetParam().precondition));
    return args;
  }

  // Compresses the row's input with its flags; the archive written, or a failure.
  std::string Compress() const {
    std::vector<std::string> args = WithPrecondition(GetParam().flags);
    args.push_back(Shared(GetParam().input));
    args.push_back(scratch_ / "archive");
    const YurnRun run = RunYurn(args);
    EXPECT_TRUE(run.exited && run.exitCode == 0) << run.err;
    return ReadBytes(scratch_ / "archive");
  }

  ScratchDir scratch_;
};

// The header and the packed run data are compared first (all but the coder byte, which the
// stored fallback sets), so a difference there is told apart from one in the coded stream.
TEST_P(Vector, WritesTheExpectedArchive) {
  const std::string expected = ReadBytes(Shared(GetParam().archive));
  ASSERT_EQ(expected.size(), GetParam().archiveBytes);
  const uint8_t flags = static_cast<uint8_t>(expected[7]);
  const size_t prefix = HeaderLength(flags) + ((flags & 4) != 0 ? WordAt(expected, 20) : 0);
  ASSERT_LE(prefix, expected.size());
  const std::string archive = Compress();
  ASSERT_GE(archive.size(), prefix);
  EXPECT_EQ(archive.substr(0, 6), expected.substr(0, 6));
  EXPECT_TRUE(archive.compare(7, prefix - 7, expected, 7, prefix - 7) == 0) << "header or run data differ";
  ASSERT_EQ(archive.size(), expected.size());
  EXPECT_TRUE(archive == expected) << "archive bytes differ";
}

TEST_P(Vector, RestoresTheInput) {
  const YurnRun run = RunYurn(WithPrecondition({Shared(GetParam().archive), scratch_ / "restored"}));
  ASSERT_TRUE(run.exited && run.exitCode == 0) << run.err;
  EXPECT_NE(run.err.find("CRC32 checked Ok"), std::string::npos);
  EXPECT_TRUE(ReadBytes(scratch_ / "restored") == ReadBytes(Shared(GetParam().input))) << "restored bytes differ";
}

INSTANTIATE_TEST_SUITE_P(Manifest, Vector, testing::ValuesIn(ReadManifest()),
                         [](const testing::TestParamInfo<VectorRow>& info) { return VectorRowName(info.param); });

}  // namespace
