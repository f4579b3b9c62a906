// The LZP drivers with the real coders: the coded streams of the expected -cZ archives are
// reproduced byte for byte, and the corpus round-trips with every coder.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "driver/coder_table.h"
#include "lzp/lzp_array_coder.h"
#include "support/history_pad.h"

using namespace yurn;

namespace {

// Checks the LZP encoder and decoder against two sets of data. The vector test picks rows from the
// manifest, codes each input, and compares the result with the archive's body, found by parsing
// the archive header; it then decodes that body back to the input. The corpus test has no expected
// bytes and only encodes and decodes again. Both go through the quiet wrappers, which build the
// padded buffers the array coders work on. An encoder result larger than the input means the data
// did not shrink, and both tests treat it as the stored case.
const std::string kShared = YURN_SHARED_DIR;
constexpr size_t kPlainHeader = 16;
constexpr size_t kRunHeader = 28;
// Bits of header byte 7. With the run bit set the body starts later, after a 28-byte header and
// the packed run data.
constexpr uint8_t kLZPFlag = 8;
constexpr uint8_t kRunFlag = 4;

// A file that cannot be opened gives an empty vector, not an error, so callers assert on the size
// before they index.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// result is the encoder's own return value and may exceed stream.size(), because the stream is cut
// to the output area.
struct Coded {
  uint32_t result;
  std::vector<uint8_t> stream;
};

// Codes as the program does: the data behind its history pad, an output area of 5n/4 + 10000.
Coded EncodeLZP(const std::vector<uint8_t>& input, int coder) {
  std::vector<uint8_t> buffer(kHistoryPad + input.size() + kDataSpare, 0);
  FillHistoryPad(buffer.data());
  std::copy(input.begin(), input.end(), buffer.begin() + kHistoryPad);
  const uint32_t n = static_cast<uint32_t>(input.size());
  // For n = 1000 this gives 1250 + 10000 = 11250 bytes.
  std::vector<uint8_t> out(((5 * n) >> 2) + 10000, 0);
  const uint32_t result = LZPcoder_EncodeArray(buffer.data() + kHistoryPad, out.data(), out.size(), n,
                                               CoderTable[coder].encode, CoderTable[coder].init);
  // The clamp keeps resize from growing the vector with zeros when the result is beyond the output
  // area.
  out.resize(std::min<size_t>(result, out.size()));
  return {result, out};
}

// Restores n bytes from a stream given with 10000 zero bytes behind it.
std::vector<uint8_t> DecodeLZP(std::vector<uint8_t> stream, uint32_t n, int coder, int* result) {
  // The stream is taken by value, so the padding goes on a private copy. The size passed to the
  // decoder includes these zeros.
  stream.resize(stream.size() + 10000, 0);
  std::vector<uint8_t> buffer(kHistoryPad + n + kDataSpare, 0);
  FillHistoryPad(buffer.data());
  *result = LZPcoder_DecodeArray(buffer.data() + kHistoryPad, stream.data(), stream.size(), n,
                                 CoderTable[coder].decode, CoderTable[coder].init);
  return {buffer.begin() + kHistoryPad, buffer.begin() + kHistoryPad + n};
}

// Encodes quietly (progress and statistics are not what is tested here).
Coded QuietEncode(const std::vector<uint8_t>& input, int coder) {
  // GoogleTest allows one capture per stream at a time, so each capture must be ended before the
  // next starts, and these wrappers must not be nested.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Coded coded = EncodeLZP(input, coder);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  return coded;
}

std::vector<uint8_t> QuietDecode(const std::vector<uint8_t>& stream, uint32_t n, int coder, int* result) {
  testing::internal::CaptureStderr();
  std::vector<uint8_t> data = DecodeLZP(stream, n, coder, result);
  testing::internal::GetCapturedStderr();
  return data;
}

struct VectorCase {
  std::string input;
  std::string archive;
  int coder;
};

// The rows of the manifest coded with -cZ and no other option but -r and -c<#>.
std::vector<VectorCase> LZPVectors() {
  std::ifstream manifest(kShared + "/vectors/MANIFEST.tsv");
  std::vector<VectorCase> cases;
  std::string line;
  while (std::getline(manifest, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> columns;
    std::stringstream fields(line);
    for (std::string column; std::getline(fields, column, '\t');) columns.push_back(column);
    // Needs four columns: input, flags, a third that must be empty here, and archive.
    if (columns.size() < 4 || !columns[2].empty()) continue;
    bool lzp = false;
    bool other = false;
    // Used when the row has no -c<#> flag.
    int coder = 9;
    std::stringstream flags(columns[1]);
    for (std::string flag; flags >> flag;) {
      // Must come before the "-c" prefix test: "-cZ" also starts with "-c", and std::stoi("Z")
      // would throw.
      if (flag == "-cZ" || flag == "-cz") {
        lzp = true;
      } else if (flag.rfind("-c", 0) == 0) {
        coder = std::stoi(flag.substr(2));
      } else if (flag != "-r") {
        other = true;
      }
    }
    if (lzp && !other) cases.push_back({columns[0], columns[3], coder});
  }
  return cases;
}

uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset) {
  // Big-endian: bytes 0, 0, 1, 2 give 258. The casts keep a top byte of 128 or more from being
  // shifted into the sign of an int. The caller ensures four bytes exist at offset.
  return (uint32_t{bytes[offset]} << 24) | (uint32_t{bytes[offset + 1]} << 16) | (uint32_t{bytes[offset + 2]} << 8) |
         bytes[offset + 3];
}

// Every archive without the run transform, and those with it where it removed no run (the
// literals are then the input itself and the coded stream follows the packed run data).
TEST(LZPVectors, ArchivesAreReproducedByteForByte) {
  const std::vector<VectorCase> cases = LZPVectors();
  // Also catches an unreadable manifest, which would yield no cases and let the loop pass without
  // testing anything.
  ASSERT_GE(cases.size(), 60u);
  int checked = 0;
  for (const VectorCase& c : cases) {
    SCOPED_TRACE(c.archive);
    const std::vector<uint8_t> input = ReadFile(kShared + "/" + c.input);
    const std::vector<uint8_t> archive = ReadFile(kShared + "/" + c.archive);
    ASSERT_GE(archive.size(), kPlainHeader);
    const uint8_t flags = archive[7];
    // Accepts 8, or 12 with the run bit; another bit would mean a different layout.
    ASSERT_EQ(flags & ~kRunFlag, kLZPFlag);
    size_t bodyStart = kPlainHeader;
    if ((flags & kRunFlag) != 0) {
      ASSERT_GE(archive.size(), kRunHeader);
      // Skipped before the count goes up, so the minimum at the end covers only archives really
      // compared.
      if (WordAt(archive, 24) != 0) continue;  // runs removed: the run transform's part
      ASSERT_EQ(WordAt(archive, 16), input.size());
      // The word at 20 is the packed run data's length: with 12 there, the body starts at 40.
      bodyStart = kRunHeader + WordAt(archive, 20);
    }
    const std::vector<uint8_t> body(archive.begin() + bodyStart, archive.end());
    const uint32_t n = static_cast<uint32_t>(input.size());
    const Coded coded = QuietEncode(input, c.coder);
    ++checked;
    // A stored archive holds the raw input, so there is no coded stream to compare; the encoder
    // must instead report more than n.
    if (archive[6] == kStoredCoder) {
      EXPECT_GT(coded.result, n);
      EXPECT_TRUE(body == input);
      continue;
    }
    ASSERT_EQ(archive[6], c.coder);
    EXPECT_EQ(coded.result, body.size());
    EXPECT_TRUE(coded.stream == body) << "coded stream differs";
    int result = 0;
    // Decodes the archive's body rather than the fresh stream, so the decoder is tested even if
    // the encoder's output differs.
    EXPECT_TRUE(QuietDecode(body, n, c.coder, &result) == input);
    EXPECT_EQ(result, 1);
  }
  // Most rows must be compared, not passed over as run-transform archives.
  EXPECT_GE(checked, 50);
}

struct RoundTripCase {
  std::string file;
  int coder;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RoundTripCase.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.file << " with coder " << c.coder; }

// Test names may hold only letters, digits and underscores, and must be unique:
// "canterbury/alice29.txt" with coder 9 becomes "alice29_txt_coder9". The directory is dropped, so
// equal file names in two directories would clash.
std::string CaseName(const testing::TestParamInfo<RoundTripCase>& info) {
  std::string name = info.param.file.substr(info.param.file.rfind('/') + 1);
  for (char& ch : name)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name + "_coder" + std::to_string(info.param.coder);
}

std::vector<RoundTripCase> CorpusCases() {
  const char* const files[] = {
      "canterbury/alice29.txt", "canterbury/asyoulik.txt", "canterbury/cp.html", "canterbury/fields.c",
      "canterbury/grammar.lsp", "canterbury/lcet10.txt", "canterbury/plrabn12.txt", "canterbury/ptt5",
      "canterbury/sum", "canterbury/xargs.1", "artificial/a.txt", "artificial/aaa.txt",
      "artificial/alphabet.txt", "artificial/random.txt"};
  std::vector<RoundTripCase> cases;
  for (const char* file : files)
    for (int coder : {9, 0, 8}) cases.push_back({file, coder});
  for (int coder : {9, 0, 8}) cases.push_back({"canterbury/kennedy.xls", coder});
  for (int coder = 0; coder < kNumCoders; ++coder) {
    // Coders 0, 8 and 9 already have these two files from the loop above; adding them again would
    // duplicate test names.
    if (coder != 0 && coder != 8 && coder != 9) {
      cases.push_back({"canterbury/grammar.lsp", coder});
      cases.push_back({"canterbury/xargs.1", coder});
    }
  }
  return cases;
}

class LZPCorpus : public testing::TestWithParam<RoundTripCase> {};

TEST_P(LZPCorpus, RoundTrips) {
  const RoundTripCase& c = GetParam();
  const std::vector<uint8_t> input = ReadFile(kShared + "/corpus/" + c.file);
  ASSERT_FALSE(input.empty());
  const uint32_t n = static_cast<uint32_t>(input.size());
  const Coded coded = QuietEncode(input, c.coder);
  ASSERT_GT(coded.result, 0u);
  // A result equal to n is still decoded; only a larger one ends the test here, as a pass.
  if (coded.result > n) return;  // the program stores such data
  int result = 0;
  EXPECT_TRUE(QuietDecode(coded.stream, n, c.coder, &result) == input);
  EXPECT_EQ(result, 1);
}

INSTANTIATE_TEST_SUITE_P(Files, LZPCorpus, testing::ValuesIn(CorpusCases()), CaseName);

}  // namespace
