// The expected archives of coders 9..19: the array encoder reproduces each coded stream byte
// for byte and the array decoder restores the input from it. Archives written without the
// run transform are a 16-byte header (20 with -l) and the coded stream; archives of the run
// transform are checked where it removed nothing, so that the literals are the input itself
// and the coded stream follows the packed run data.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "driver/array_coder.h"
#include "driver/coder_table.h"
#include "support/history_pad.h"

using namespace yurn;

namespace {

const std::string kShared = YURN_SHARED_DIR "/";
constexpr uint8_t kFlagLzp = 8, kFlagRuns = 4, kFlagLru = 2;

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t WordBE(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

struct VectorCase {
  std::string input, flags, precondition, archive;
  int coder;
};

std::string CaseName(const ::testing::TestParamInfo<VectorCase>& info) {
  std::string name = info.param.archive.substr(info.param.archive.rfind('/') + 1);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// Whether the literals the coder saw are the input itself: no run transform, or one that
// removed no runs.
bool LiteralsAreTheInput(const std::vector<uint8_t>& archive) {
  if (archive.size() < 16) return false;
  if ((archive[7] & kFlagRuns) == 0) return true;
  return archive.size() >= 28 && WordBE(&archive[24]) == 0 && WordBE(&archive[16]) == WordBE(&archive[8]);
}

// The LOE-coder lines of the manifest: coder 9..19 (9 without -c), no LZP front end, no
// best-coder search, literals equal to the input.
std::vector<VectorCase> LoeVectorCases() {
  std::vector<VectorCase> cases;
  std::ifstream manifest(kShared + "vectors/MANIFEST.tsv");
  std::string line;
  while (std::getline(manifest, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    VectorCase c;
    std::getline(fields, c.input, '\t');
    std::getline(fields, c.flags, '\t');
    std::getline(fields, c.precondition, '\t');
    std::getline(fields, c.archive, '\t');
    std::istringstream flags(c.flags);
    c.coder = 9;
    bool usable = true;
    for (std::string flag; flags >> flag;) {
      if (flag == "-cZ" || flag == "-b") usable = false;
      else if (flag.rfind("-c", 0) == 0) c.coder = std::stoi(flag.substr(2));
    }
    if (usable && c.coder >= 9 && c.coder <= 19 && LiteralsAreTheInput(ReadFile(kShared + c.archive)))
      cases.push_back(c);
  }
  return cases;
}

class LoeVectors : public ::testing::TestWithParam<VectorCase> {};

TEST_P(LoeVectors, CodedStreamIsReproducedAndRestored) {
  const VectorCase& c = GetParam();
  const std::vector<uint8_t> input = ReadFile(kShared + c.input);
  const std::vector<uint8_t> archive = ReadFile(kShared + c.archive);
  const std::vector<uint8_t> precondition = c.precondition.empty() ? std::vector<uint8_t>{}
                                                                    : ReadFile(kShared + c.precondition);
  ASSERT_GE(archive.size(), 16u);
  const uint8_t archiveCoder = archive[6];
  const uint8_t flags = archive[7];
  ASSERT_EQ(flags & kFlagLzp, 0);
  ASSERT_EQ(WordBE(&archive[8]), input.size());
  size_t body = 16;
  if (flags & kFlagRuns) {
    ASSERT_GE(archive.size(), 28u);
    body = 28 + WordBE(&archive[20]);
  }
  if (flags & kFlagLru) body += 4;
  ASSERT_LE(body, archive.size());
  const size_t bodySize = archive.size() - body;

  const uint32_t n = static_cast<uint32_t>(input.size());
  std::vector<uint8_t> data(n + kHistoryPad + kDataSpare);
  FillHistoryPad(data.data());
  std::memcpy(data.data() + kHistoryPad, input.data(), n);
  std::vector<uint8_t> out(n + 210000);
  const CoderTableRow& row = CoderTable[c.coder];
  const uint8_t* pre = precondition.empty() ? nullptr : precondition.data();
  const uint32_t size = PPMcoder_EncodeArray(data.data() + kHistoryPad, out.data(), out.size(), n, row.encode,
                                             row.init, pre, static_cast<uint32_t>(precondition.size()), 0);
  if (size > n) {
    EXPECT_EQ(archiveCoder, kStoredCoder);
    return;
  }
  ASSERT_EQ(archiveCoder, c.coder);
  ASSERT_EQ(size, bodySize);
  EXPECT_EQ(std::memcmp(out.data(), archive.data() + body, size), 0);

  std::vector<uint8_t> coded(archive.begin() + static_cast<long>(body), archive.end());
  coded.resize(coded.size() + 10000, 0);
  std::vector<uint8_t> restored(n + kHistoryPad + kDataSpare);
  FillHistoryPad(restored.data());
  ASSERT_EQ(PPMcoder_DecodeArray(restored.data() + kHistoryPad, coded.data(), coded.size(), n, row.decode, row.init,
                                 pre, static_cast<uint32_t>(precondition.size()), 0),
            1);
  EXPECT_EQ(std::memcmp(restored.data() + kHistoryPad, input.data(), n), 0);
}

INSTANTIATE_TEST_SUITE_P(Manifest, LoeVectors, ::testing::ValuesIn(LoeVectorCases()), CaseName);

}  // namespace
