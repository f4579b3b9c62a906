// Every corpus file through every LOE coder and back, with and without a precondition buffer,
// and the default coder's compression of English text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "driver/array_coder.h"
#include "driver/coder_table.h"
#include "support/history_pad.h"

using namespace yurn;

namespace {

const std::string kCorpus = YURN_SHARED_DIR "/corpus/";
const char* const kPrecondition = "canterbury/grammar.lsp";

// Every corpus file, coded as it stands (no run transform in front).
const char* const kFiles[] = {
    "artificial/a.txt",       "artificial/aaa.txt",    "artificial/alphabet.txt", "artificial/random.txt",
    "canterbury/alice29.txt", "canterbury/asyoulik.txt", "canterbury/cp.html",    "canterbury/fields.c",
    "canterbury/grammar.lsp", "canterbury/kennedy.xls", "canterbury/lcet10.txt",   "canterbury/plrabn12.txt",
    "canterbury/ptt5",        "canterbury/sum",         "canterbury/xargs.1",
};
// Priming is checked on the files small enough to keep the suite quick.
constexpr size_t kPreconditionedUpTo = 200000;

// A file that cannot be opened gives an empty vector, which the round-trip test rejects for its
// input.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A data buffer as the driver lays it out: history pad, the bytes, spare room.
std::vector<uint8_t> Padded(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> buffer(bytes.size() + kHistoryPad + kDataSpare, 0);
  FillHistoryPad(buffer.data());
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!bytes.empty()) std::memcpy(buffer.data() + kHistoryPad, bytes.data(), bytes.size());
  return buffer;
}

// Returns the length of the stream; out keeps its full capacity, so callers must use the returned
// size and not out->size().
uint32_t Encode(const std::vector<uint8_t>& input, int coder, const std::vector<uint8_t>& pre,
                std::vector<uint8_t>* out) {
  const std::vector<uint8_t> data = Padded(input);
  // Room beyond the input's size lets a stream come out longer than the input, a case
  // ExpectRoundTrip handles.
  out->assign(input.size() + 210000, 0);
  const CoderTableRow& row = CoderTable[coder];
  // The coder gets a pointer past the pad, so the contexts of the first bytes can look back into
  // it. No precondition is passed as null with length 0.
  return PPMcoder_EncodeArray(data.data() + kHistoryPad, out->data(), out->size(),
                              static_cast<uint32_t>(input.size()), row.encode, row.init,
                              pre.empty() ? nullptr : pre.data(), static_cast<uint32_t>(pre.size()), 0);
}

void ExpectRoundTrip(const std::vector<uint8_t>& input, int coder, const std::vector<uint8_t>& pre) {
  std::vector<uint8_t> out;
  const uint32_t n = static_cast<uint32_t>(input.size());
  const uint32_t size = Encode(input, coder, pre, &out);
  ASSERT_GT(size, 0u);
  // Only a strictly longer stream ends the check here; one of exactly n bytes is still decoded.
  if (size > n) return;  // the driver would store these bytes
  // The decoder reads zero bytes behind the stream.
  std::fill(out.begin() + size, out.end(), 0);
  // The decoder starts with the same pad but zeros for data: contexts must come out as in the
  // encoder, from the pad and the bytes restored so far.
  std::vector<uint8_t> restored = Padded(std::vector<uint8_t>(n, 0));
  const CoderTableRow& row = CoderTable[coder];
  ASSERT_EQ(PPMcoder_DecodeArray(restored.data() + kHistoryPad, out.data(), out.size(), n, row.decode, row.init,
                                 pre.empty() ? nullptr : pre.data(), static_cast<uint32_t>(pre.size()), 0),
            1);
  // restored also holds the pad and the spare bytes, so just the n bytes after the pad are
  // compared.
  EXPECT_TRUE(std::equal(input.begin(), input.end(), restored.begin() + kHistoryPad));
}

class LoeRoundTrip : public ::testing::TestWithParam<std::tuple<const char*, int>> {};

// A failed ASSERT inside ExpectRoundTrip leaves only that helper, so the precondition pass still
// runs; the traces tell which of the two failed.
TEST_P(LoeRoundTrip, RestoresTheInputWithAndWithoutPrecondition) {
  const auto& [file, coder] = GetParam();
  const std::vector<uint8_t> input = ReadFile(kCorpus + file);
  ASSERT_FALSE(input.empty());
  {
    SCOPED_TRACE("no precondition");
    ExpectRoundTrip(input, coder, {});
  }
  if (input.size() <= kPreconditionedUpTo) {
    SCOPED_TRACE("precondition");
    ExpectRoundTrip(input, coder, ReadFile(kCorpus + kPrecondition));
  }
}

// Test names may hold only letters, digits and underscores, and must differ.
// "canterbury/alice29.txt" with coder 9 becomes "alice29_txt_c9"; dropping the directory is fine
// while the base names in kFiles are distinct.
std::string RoundTripName(const ::testing::TestParamInfo<std::tuple<const char*, int>>& info) {
  std::string name = std::get<0>(info.param);
  name = name.substr(name.find('/') + 1);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name + "_c" + std::to_string(std::get<1>(info.param));
}

// Range leaves out its end, so the coders are 9 to 19: 15 files times 11 coders make 165 tests.
INSTANTIATE_TEST_SUITE_P(Corpus, LoeRoundTrip, ::testing::Combine(::testing::ValuesIn(kFiles), ::testing::Range(9, 20)),
                         RoundTripName);

TEST(LoeCompression, DefaultCoderCodesEnglishTextToWellUnderHalf) {
  const std::vector<uint8_t> input = ReadFile(kCorpus + "canterbury/alice29.txt");
  std::vector<uint8_t> out;
  const uint32_t size = Encode(input, kDefaultCoder, {}, &out);
  ASSERT_GT(size, 0u);
  // The limit is 40 percent of the input, multiplied before dividing to keep integer precision:
  // 1000 bytes would have to code to fewer than 400.
  EXPECT_LT(size, input.size() * 2 / 5);
}

}  // namespace
