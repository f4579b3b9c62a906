// The LZP array drivers run here with small stand-in coders (every literal coded flat as one
// of 256), so that the steps, progress lines, checks and failure paths can be seen alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "helpers/console_env.h"
#include "coding/fast_arith.h"
#include "lzp/lzp_array_coder.h"
#include "support/history_pad.h"

using namespace yurn;

namespace {

// Fills a new PaddedData and the output buffers of some tests, so that a byte written where none
// belongs shows up as a changed value.
constexpr uint8_t kSentinel = 0xAB;

uint32_t gLiterals = 0;
// Mismatches found inside the coder callbacks. They are only counted there, and the fixture's
// TearDown turns a nonzero count into a failure.
uint32_t gBadCalls = 0;
uint32_t gErrorAtLiteral = 0;  // 0: never

// Recomputes both contexts from the position and compares them with the ones the driver passed.
// This holds the driver to contexts that agree with the buffer after literals and after matches
// alike, in the decoder too, where the buffer is filled as the run goes on.
void CheckCall(uint32_t cntx1, uint32_t cntx2, const uint8_t* pos) {
  if (cntx1 != Cntx1Of(pos) || cntx2 != Cntx2Of(pos)) ++gBadCalls;
}

// Returns nonzero for success and sets up no tables, since the flat coders need only the
// arithmetic coder.
int FlatInit(PPMcoder*) { return 1; }
// A failing init frees the coder itself before it returns 0. ErrorInit keeps the same contract, so
// the driver must not free the coder again after a 0.
int FailingInit(PPMcoder* coder) {
  PPMcoder_Free(coder);
  return 0;
}
void FlatEncode(PPMcoder* coder, uint32_t symbol, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos) {
  CheckCall(cntx1, cntx2, pos);
  // On the encoding side the literal is already in the buffer, so the symbol has to equal the byte
  // at the position.
  if (symbol != *pos) ++gBadCalls;
  ++gLiterals;
  // One slot of 256 costs exactly 8 bits whatever the symbol is, which lets the tests predict
  // stream sizes from literal counts.
  FastArithEncode(coder->coder, symbol, symbol + 1, 256);
}
uint32_t FlatDecode(PPMcoder* coder, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos) {
  CheckCall(cntx1, cntx2, pos);
  ++gLiterals;
  // With a total of 256 and slots one wide, the target is the symbol itself. The decode call that
  // follows is still needed to take the slot out of the stream.
  const uint32_t x = FastArithGetTarget(coder->coder, 256);
  FastArithDecode(coder->coder, x, x + 1, 256);
  return x;
}
// Two bytes a literal: the output outgrows the whole input halfway through it.
void WastefulEncode(PPMcoder* coder, uint32_t symbol, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos) {
  // Only this call counts the literal, so gLiterals still goes up by one although two symbols are
  // written.
  FlatEncode(coder, symbol, cntx1, cntx2, pos);
  FastArithEncode(coder->coder, symbol, symbol + 1, 256);
}
// An order-1 table whose error code is raised at literal gErrorAtLiteral.
int ErrorInit(PPMcoder* coder) {
  // Unlike an init function's result being passed through, the order's set-up is tested here for
  // nonzero as success. The order 1 table it creates is what ErrorEncode and PoolFailureEncode
  // mark as failed.
  if (PPMcoder_InitOrder(coder, 1) != 0) return 1;
  PPMcoder_Free(coder);
  return 0;
}
void ErrorEncode(PPMcoder* coder, uint32_t symbol, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos) {
  FlatEncode(coder, symbol, cntx1, cntx2, pos);
  // The literal has been counted already, so gLiterals is at least 1 here and a gErrorAtLiteral of
  // 0 never matches. The literal itself is coded normally; the error is only noticed when the
  // driver next looks at the table.
  if (gLiterals == gErrorAtLiteral) coder->tables[1]->errorCode = 9;
}
uint32_t ErrorDecode(PPMcoder* coder, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos) {
  const uint32_t x = FlatDecode(coder, cntx1, cntx2, pos);
  if (gLiterals == gErrorAtLiteral) coder->tables[1]->errorCode = 9;
  return x;
}

// The same table's pool failing to get a block at literal gErrorAtLiteral.
void PoolFailureEncode(PPMcoder* coder, uint32_t symbol, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos) {
  FlatEncode(coder, symbol, cntx1, cntx2, pos);
  // Sets the pool's failure flag and leaves errorCode alone, so that the driver has to tell lack
  // of memory from an internal error.
  if (gLiterals == gErrorAtLiteral) coder->tables[1]->contextPool->allocationFailed = true;
}
uint32_t PoolFailureDecode(PPMcoder* coder, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos) {
  const uint32_t x = FlatDecode(coder, cntx1, cntx2, pos);
  if (gLiterals == gErrorAtLiteral) coder->tables[1]->contextPool->allocationFailed = true;
  return x;
}

// A data buffer as the program lays it out: history pad, data, spare bytes (sentinels here).
struct PaddedData {
  // The whole buffer starts as sentinels and the pad is then written over its front. The data area
  // of a decoding target therefore holds sentinels until the decoder fills it.
  explicit PaddedData(uint32_t n) : bytes(kHistoryPad + n + kDataSpare, kSentinel), n(n) {
    FillHistoryPad(bytes.data());
  }
  explicit PaddedData(const std::vector<uint8_t>& data) : PaddedData(static_cast<uint32_t>(data.size())) {
    // The parameter hides the method of the same name, hence the explicit this.
    std::copy(data.begin(), data.end(), this->data());
  }
  // Points at the first data byte, behind the pad. The pointer is good only while the vector keeps
  // its storage, so bytes must not be resized once a driver has it.
  uint8_t* data() { return bytes.data() + kHistoryPad; }
  std::vector<uint8_t> Contents() { return {data(), data() + n}; }
  // Checks each of the kDataSpare bytes right behind the data; a decoder that runs past n changes
  // them.
  bool SpareUntouched() {
    for (uint32_t i = 0; i < kDataSpare; ++i)
      if (data()[n + i] != kSentinel) return false;
    return true;
  }
  std::vector<uint8_t> bytes;
  uint32_t n;
};

struct Encoded {
  // What the encoder returned: the stream size, 0 after a failure, or a value above n when the
  // data should be stored instead.
  uint32_t result;
  std::vector<uint8_t> stream;  // the result's bytes, zero bytes behind them
};

Encoded Encode(const std::vector<uint8_t>& input, CoderEncode encode = FlatEncode, CoderInit init = FlatInit) {
  PaddedData data(input);
  const uint32_t n = data.n;
  // Leaves room for expansion, so that the driver's own check ends an expanding run and not the
  // capacity. For n = 5000 this is 1250 * 5 + 10000 = 16250 bytes.
  std::vector<uint8_t> out(n / 4 * 5 + 10000, 0);
  gLiterals = 0;
  const uint32_t result = LZPcoder_EncodeArray(data.data(), out.data(), out.size(), n, encode, init, kConsoleEnv);
  // The result can be n + 1 without that many bytes having been written, so the size is limited to
  // the buffer before the zero bytes are added. Those give the decoder something to read past the
  // end of the stream.
  out.resize(std::min<size_t>(result, out.size()));
  out.resize(out.size() + 10000, 0);
  return {result, out};
}

struct Decoded {
  int result;
  std::vector<uint8_t> data;
  bool spareUntouched;
};

Decoded Decode(const std::vector<uint8_t>& stream, uint32_t n, CoderDecode decode = FlatDecode,
               CoderInit init = FlatInit) {
  PaddedData data(n);
  // Resets the count that the preceding Encode left, so a test that compares the two must save the
  // encoder's value first.
  gLiterals = 0;
  const int result = LZPcoder_DecodeArray(data.data(), stream.data(), stream.size(), n, decode, init, kConsoleEnv);
  return {result, data.Contents(), data.SpareUntouched()};
}

// The sequence of mt19937 is fixed by the C++ standard, so a seed gives the same bytes on every
// platform and the expected counts hold everywhere.
std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> bytes(count);
  for (auto& b : bytes) b = static_cast<uint8_t>(gen());
  return bytes;
}

std::vector<uint8_t> WordSalad(size_t count, uint32_t seed) {
  static const char* const kWords[] = {"the ", "quick ", "brown ", "fox ", "jumps ", "over ", "lazy ",
                                       "dog ", "and ", "then ", "some ", "more ", "words\n"};
  std::mt19937 gen(seed);
  std::vector<uint8_t> bytes;
  while (bytes.size() < count) {
    // Takes the remainder of the raw generator output because the standard distributions may
    // differ between libraries. The 13 must match the number of words in the table.
    const char* w = kWords[gen() % 13];
    bytes.insert(bytes.end(), w, w + std::char_traits<char>::length(w));
  }
  // The last word may have gone past count and is cut here.
  bytes.resize(count);
  return bytes;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Prefix, a run of runLength copies of 'x', suffix; all random but the run.
std::vector<uint8_t> WithRun(size_t prefix, size_t runLength, size_t suffix) {
  // Prefix and suffix use different seeds; with the same seed the suffix would repeat the prefix
  // and add matches outside the run.
  std::vector<uint8_t> data = RandomBytes(prefix, 7);
  data.insert(data.end(), runLength, 'x');
  const std::vector<uint8_t> tail = RandomBytes(suffix, 8);
  data.insert(data.end(), tail.begin(), tail.end());
  return data;
}

class LZPArrayCoder : public ::testing::Test {
 protected:
  void SetUp() override {
    gBadCalls = 0;
    gErrorAtLiteral = 0;
  }
  // Runs after every test of the fixture, so each one also checks the contexts and symbols passed
  // to the coders.
  void TearDown() override { EXPECT_EQ(gBadCalls, 0u); }
};

// Below eight bytes the encoder returns n itself and the output is the input. For empty input that
// makes 0 the correct size, although 0 means failure for longer input.
TEST_F(LZPArrayCoder, FewerThanEightBytesAreCopied) {
  PaddedData empty(0u);
  std::vector<uint8_t> out(16, kSentinel);
  EXPECT_EQ(LZPcoder_EncodeArray(empty.data(), out.data(), out.size(), 0, FlatEncode, FlatInit, kConsoleEnv), 0u);

  const std::vector<uint8_t> seven = {1, 2, 3, 4, 5, 6, 7};
  testing::internal::CaptureStderr();
  const Encoded e = Encode(seven);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(e.result, 7u);
  EXPECT_EQ(std::vector<uint8_t>(e.stream.begin(), e.stream.begin() + 7), seven);
  const Decoded d = Decode(e.stream, 7);
  EXPECT_EQ(d.result, 1);
  EXPECT_EQ(d.data, seven);
}

TEST_F(LZPArrayCoder, RoundTrips) {
  const std::string corpus = std::string(YURN_SHARED_DIR) + "/corpus/";
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> inputs = {
      {"eight bytes", {9, 8, 7, 6, 5, 4, 3, 2}},
      {"word salad", WordSalad(30000, 1)},
      {"random", RandomBytes(5000, 2)},
      {"runs", WithRun(100, 1000, 100)},
      {"run to the end", WithRun(30, 700, 0)},
      {"alphabet.txt", ReadFile(corpus + "artificial/alphabet.txt")},
      {"aaa.txt", ReadFile(corpus + "artificial/aaa.txt")},
      {"fields.c", ReadFile(corpus + "canterbury/fields.c")},
  };
  for (const auto& [name, input] : inputs) {
    // Shorter input would only exercise the plain copy. The check also catches a corpus file that
    // could not be read, since ReadFile then returns an empty vector.
    ASSERT_GE(input.size(), 8u) << name;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const Encoded e = Encode(input);
    // Decode starts the count again at 0, so the encoder's literals are kept here for the
    // comparison below.
    const uint32_t literals = gLiterals;
    const Decoded d = Decode(e.stream, static_cast<uint32_t>(input.size()));
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_GT(e.result, 0u) << name;
    EXPECT_EQ(d.result, 1) << name;
    // Both sides must split the data into literals and matches at the same positions; an equal
    // literal count is evidence of that besides the restored bytes.
    EXPECT_EQ(gLiterals, literals) << name;
    EXPECT_TRUE(d.data == input) << name;
    EXPECT_TRUE(d.spareUntouched) << name;
  }
}

TEST_F(LZPArrayCoder, RunIsOneMatchAndNoLiteralFollowsIt) {
  const std::vector<uint8_t> input = WithRun(40, 500, 60);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const Encoded e = Encode(input);
  testing::internal::GetCapturedStdout();
  const std::string status = testing::internal::GetCapturedStderr();
  // The context of twelve 'x' is first met at run offset 12 and found again at 13, so 13 run bytes
  // stay literals and 487 are matched. That leaves 40 + 13 + 60 = 113 literals.
  EXPECT_EQ(gLiterals, input.size() - (500 - 13));
  EXPECT_NE(status.find("numMatches      : 1\n"), std::string::npos);
  EXPECT_NE(status.find("totMatchLen     : 487\n"), std::string::npos);
  // 113 literals of one byte each; about 10 bits for the match flag, 17 for its length.
  EXPECT_LE(e.result, 118u);
}

TEST_F(LZPArrayCoder, ProgressLinesFollowThePositionsAndStatisticsOnlyTheEncoder) {
  // Literals up to position 1003 (a line at 1000), one match to 3990, then 500 literals.
  const std::vector<uint8_t> input = WithRun(990, 3000, 500);
  // The match starts at 990 + 13 = 1003 and covers 2987 bytes, which leads to 3990. The driver
  // passes 2000 and 3000 inside that single step, so only one line appears for it, and the next
  // would be due beyond the end at 4490.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const Encoded e = Encode(input);
  const std::string encoderOut = testing::internal::GetCapturedStdout();
  const std::string encoderStatus = testing::internal::GetCapturedStderr();
  // Each of the two progress lines is ten characters long with its carriage return, so the
  // statistics start at offset 20.
  EXPECT_EQ(encoderStatus.substr(0, 20), "1000/4490\r3990/4490\r");
  EXPECT_EQ(encoderStatus.substr(20, 42), "=============\n====== LZPo12 Stats =======\n");
  // Class 0 is the sum of its four length models after one match: 4 * 1001 = 4004 no-matches out
  // of 1022 + 3 * 1002 = 4028.
  EXPECT_EQ(encoderOut.substr(0, 12), "0 : 0.994042");  // the match; the no-match after it is in class 1
  // One line for each of the eight success classes.
  EXPECT_EQ(std::count(encoderOut.begin(), encoderOut.end(), '\n'), 8);

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const Decoded d = Decode(e.stream, static_cast<uint32_t>(input.size()));
  // The decoder shows the same positions as the encoder but must leave out both the table and the
  // statistics.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "1000/4490\r3990/4490\r");
  EXPECT_EQ(d.result, 1);
  EXPECT_TRUE(d.data == input);
}

// The first line is due at 1000, one byte past this input. The statistics are absent as well,
// because the random data visits no known context.
TEST_F(LZPArrayCoder, ShortRunsPrintNoProgress) {
  testing::internal::CaptureStderr();
  Encode(RandomBytes(999, 3));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(LZPArrayCoder, ExpansionStopsAtTheFirstProgressLineAfterIt) {
  const std::vector<uint8_t> input = RandomBytes(5000, 4);
  testing::internal::CaptureStderr();
  const Encoded e = Encode(input, WastefulEncode);
  // 4000 bytes at 2000, 6000 at 3000: the first line after passing n stops the run.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "1000/5000\r2000/5000\r3000/5000\r\nwarning: expanded, coding raw!\n\n");
  // The check is made only at progress lines, so the run goes on to 3000 literals although the
  // output passed 5000 bytes at about literal 2500.
  EXPECT_EQ(gLiterals, 3000u);
  EXPECT_GE(e.result, 6000u);
  EXPECT_LE(e.result, 6003u);
}

TEST_F(LZPArrayCoder, OutputStaysInsideItsCapacity) {
  // Data that codes to about 16 bytes, given 4: the caller is told to store it.
  const std::vector<uint8_t> input = WithRun(0, 20000, 0);
  // Calls the driver directly because Encode always offers a roomy buffer. The real buffer has 64
  // bytes while the driver is told 4, so any write beyond the limit hits a sentinel.
  PaddedData data(input);
  std::vector<uint8_t> out(64, kSentinel);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const uint32_t result = LZPcoder_EncodeArray(data.data(), out.data(), 4, data.n, FlatEncode, FlatInit, kConsoleEnv);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  // n + 1 is larger than the input, so a caller that compares the size with n falls back to
  // storing.
  EXPECT_EQ(result, data.n + 1);
  for (size_t i = 4; i < out.size(); ++i) ASSERT_EQ(out[i], kSentinel) << i;
}

TEST_F(LZPArrayCoder, MatchPastTheEndIsADamagedStream) {
  const std::vector<uint8_t> input = WithRun(50, 3000, 0);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const Encoded e = Encode(input);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  testing::internal::CaptureStderr();
  // The match would end at 63 + 2987 = 3050, beyond the 1000 bytes of the target. It is refused
  // before any progress line is due, so the message stands alone.
  const Decoded d = Decode(e.stream, 1000);  // the match at 63 covers 2987 bytes
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\nLZPo12: damaged stream, match runs past the end of the data!\n\n");
  EXPECT_EQ(d.result, 0);
  EXPECT_TRUE(d.spareUntouched);
}

TEST_F(LZPArrayCoder, DamagedStreamsNeverWritePastTheEnd) {
  const std::vector<std::vector<uint8_t>> inputs = {WithRun(100, 5000, 100), WordSalad(20000, 5)};
  std::mt19937 gen(6);
  for (const auto& input : inputs) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const Encoded e = Encode(input);
    for (int trial = 0; trial < 30; ++trial) {
      std::vector<uint8_t> damaged = e.stream;
      // The mask lies in 1 to 255, so the chosen byte always changes, and the index stays within
      // the real stream and off the zero bytes behind it.
      damaged[gen() % e.result] ^= static_cast<uint8_t>(1 + gen() % 255);
      // Also a stream cut short: only the capacity's bytes may be read.
      const size_t capacity = trial % 2 == 0 ? damaged.size() : e.result / 2;
      damaged.resize(capacity);
      // The result is left unchecked on purpose: a changed literal can still decode to the full
      // length. What has to hold for each trial is that nothing is written behind the data.
      const Decoded d = Decode(damaged, static_cast<uint32_t>(input.size()));
      EXPECT_TRUE(d.spareUntouched);
    }
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
  }
}

TEST_F(LZPArrayCoder, FailedSetUpIsReported) {
  // A hundred bytes are enough to get past the plain copy, which would need no coder.
  const std::vector<uint8_t> input = RandomBytes(100, 9);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Encode(input, FlatEncode, FailingInit).result, 0u);
  EXPECT_EQ(Decode(std::vector<uint8_t>(200, 0), 100, FlatDecode, FailingInit).result, 0);
  // One capture covers both calls, so the message appears twice, once for each direction.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nPPM_Init failed!!\n\n\n\nPPM_Init failed!!\n\n\n");
}

TEST_F(LZPArrayCoder, InternalErrorAtAProgressLineFailsAfterAKeyPress) {
  // Reading from the null device returns end of file at once, so the wait for a key does not block
  // the test.
  ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);  // the key press
  const std::vector<uint8_t> input = WithRun(2500, 2000, 500);
  // The first 2500 bytes are random literals, so literal 1500 is the byte at offset 1499. The
  // error is set between two progress lines and must be reported at 2000.
  gErrorAtLiteral = 1500;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const Encoded e = Encode(input, ErrorEncode, ErrorInit);
  // A failed run prints no statistics table.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "1000/5000\r2000/5000\r\n YURN order 1 Interal Error : 9\n\n");
  EXPECT_EQ(e.result, 0u);

  // The decoder needs an intact stream, so the same coder pair runs once with the error switched
  // off.
  gErrorAtLiteral = 0;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const Encoded sound = Encode(input, ErrorEncode, ErrorInit);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  gErrorAtLiteral = 1500;
  testing::internal::CaptureStderr();
  const Decoded d = Decode(sound.stream, 5000, ErrorDecode, ErrorInit);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "1000/5000\r2000/5000\r\n YURN order 1 Interal Error : 9\n\n");
  EXPECT_EQ(d.result, 0);
}

// Out of memory is no internal error: the run ends at the next progress line without the
// error lines or a key press; the encoder's caller stores the data, a strict decode is not
// damage.
TEST_F(LZPArrayCoder, OutOfMemoryEndsTheRunAtTheNextProgressLine) {
  const std::vector<uint8_t> input = WithRun(2500, 2000, 500);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const Encoded sound = Encode(input, ErrorEncode, ErrorInit);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  // Shows that the data does compress, so the 5001 returned below comes from the failed pool and
  // not from expansion.
  ASSERT_LT(sound.result, 5000u);

  gErrorAtLiteral = 1500;
  RunVerdict encoded;
  CoderEnv env = kConsoleEnv;
  // The verdict is written through this pointer, which must stay valid during the call. The
  // default environment used by Encode would not hand the verdict back to the test.
  env.verdict = &encoded;
  PaddedData data(input);
  std::vector<uint8_t> out(5000 / 4 * 5 + 10000, 0);
  // The drivers are called without the helpers here, so the literal count has to be reset by hand.
  gLiterals = 0;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // 5001 is n + 1, the same answer as for a stream that did not fit; the verdict tells the two
  // apart.
  EXPECT_EQ(LZPcoder_EncodeArray(data.data(), out.data(), out.size(), 5000, PoolFailureEncode, ErrorInit, env), 5001u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "1000/5000\r2000/5000\r");
  EXPECT_TRUE(encoded.outOfMemory);
  EXPECT_GT(encoded.modelBytes, 0u);

  RunVerdict decoded;
  // A separate verdict keeps the encoder's flags from passing for the decoder's.
  env.verdict = &decoded;
  PaddedData target(5000);
  gLiterals = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(
      LZPcoder_DecodeArray(target.data(), sound.stream.data(), sound.result, 5000, PoolFailureDecode, ErrorInit, env),
      0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "1000/5000\r2000/5000\r");
  EXPECT_TRUE(decoded.outOfMemory);
  // Lack of memory says nothing about the stream, so the decoder returns 0 without naming any
  // damage.
  EXPECT_EQ(decoded.damage, nullptr);
}

TEST_F(LZPArrayCoder, InternalErrorAtTheEndFailsTheEncoderToo) {
  const std::vector<uint8_t> input = RandomBytes(2500, 10);
  // Literal 2400 comes after the last progress line at 2000 and the next would be due past the end
  // at 2500, so only the check at the end of the run can find this error.
  gErrorAtLiteral = 2400;
  testing::internal::CaptureStderr();
  const Encoded e = Encode(input, ErrorEncode, ErrorInit);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "1000/2500\r2000/2500\r\n YURN order 1 Interal Error : 9\n\n");
  EXPECT_EQ(e.result, 0u);
}

}  // namespace
