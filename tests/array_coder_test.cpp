/*
 * Tests the array encoder and decoder of the fixed-order coders 0 to 8. Archived vectors pin the
 * coded bytes, and corpus files are coded and restored with and without precondition data. Smaller
 * tests fix the edge cases: very short inputs, progress output, data that grows, cramped output
 * areas and damaged streams. Failures are provoked by passing set-up functions that mark one
 * component as failed or refuse to set up. Throughout, an encoded size above the input length
 * means the data should be stored instead, and encoder and decoder must be given the same
 * precondition data.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "helpers/console_env.h"
#include "ppm/fixed_order_coders.h"
#include "ppm_test_support.h"

using namespace yurn;

namespace {

// Reads a big-endian word; the caller must make sure that four bytes exist from the given
// position. The casts come before the shifts so that a high byte is not shifted into the sign bit
// of an int.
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

// Picks the usable rows of the tab-separated manifest. If the manifest cannot be opened the list
// is simply empty, which the test notices through its count of checked cases.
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
    // An empty precondition column between two tabs still counts as a column, so rows without
    // precondition data pass this test.
    if (cols.size() < 4) continue;
    std::stringstream flagWords(cols[1]);
    std::string flag;
    int coder = -1;
    bool usable = true;
    while (flagWords >> flag) {
      // Accepts exactly -c0 to -c8, so "-c5" gives coder 5. Any other word except -r, such as
      // "-c9", rules the row out.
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

// Finds the coded stream inside each archive, encodes the input afresh and requires the same
// bytes, then decodes the archived stream. Byte 6 of the archive names the coder and byte 7 holds
// the flags.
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
    // The stream follows the 16-byte header directly unless flag 4 is set. Then three more words
    // end at 28 and the packed run data, whose size is the word at 20, comes before the stream.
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
    // Counted before the stored case is split off, so a coder whose vectors are all stored still
    // counts as checked.
    checked++;
    if (archive[6] == kStoredCoder) {
      // A stored archive holds no coded stream to compare with, so the encoder only has to reach
      // the same decision: a size above the input's.
      EXPECT_GT(encoded.size, input.size()) << "the archive stores the data";
      continue;
    }
    ASSERT_EQ(archive[6], coder);
    const std::vector<uint8_t> expected(archive.begin() + static_cast<std::ptrdiff_t>(streamAt), archive.end());
    // The sizes must agree before the byte loop below, which is bounded by the expected stream
    // alone.
    ASSERT_EQ(encoded.size, expected.size());
    size_t firstDifference = 0;
    // Looking for the first difference gives a failure one useful position instead of a dump of
    // two whole vectors.
    while (firstDifference < expected.size() && encoded.coded[firstDifference] == expected[firstDifference])
      firstDifference++;
    EXPECT_EQ(firstDifference, expected.size()) << "first differing coded byte";

    std::vector<uint8_t> restored;
    EXPECT_EQ(DecodeWithCoder(coder, expected, static_cast<uint32_t>(input.size()), &restored, pre), 1);
    EXPECT_TRUE(restored == input);
  }
  // Keeps the test from passing on nothing when the manifest is unreadable or has no row for this
  // coder.
  EXPECT_GT(checked, 0);
}

// The end of the range is exclusive, so this runs coders 0 to 8.
INSTANTIATE_TEST_SUITE_P(Coders, FixedOrderVectorTest, ::testing::Range(0, 9));

}  // namespace

namespace {

// Takes the start of a corpus text; the length must not exceed that file's size, as the iterator
// is not checked.
std::vector<uint8_t> TextSample(size_t length) {
  const std::vector<uint8_t> text = ReadFileBytes(SharedPath("corpus/canterbury/alice29.txt"));
  return std::vector<uint8_t>(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
}

// A linear congruential generator, so a given seed yields the same bytes on each run. The top byte
// is used because the low bits of such a generator modulo 2^32 repeat after short periods.
std::vector<uint8_t> RandomBytes(size_t length, uint32_t seed) {
  std::vector<uint8_t> bytes(length);
  for (uint8_t& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  return bytes;
}

TEST(ArrayCoder, InputsShorterThanEightBytesAreCopied) {
  for (uint32_t n = 0; n < 8; ++n) {
    const std::vector<uint8_t> input = TextSample(n);
    ::testing::internal::CaptureStderr();
    const EncodeResult encoded = EncodeWithCoder(0, input);
    // Copying bypasses the coding loop, so not even the opening progress line appears.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(encoded.size, n);  // 0 for an empty input, which the caller takes as failure
    EXPECT_EQ(encoded.coded, input);
    std::vector<uint8_t> restored;
    EXPECT_EQ(DecodeWithCoder(0, encoded.coded, n, &restored), 1);
    EXPECT_EQ(restored, input);
  }
}

// Eight is the smallest length that goes through the model. The progress line and the changed
// bytes both show that the input was not just copied.
TEST(ArrayCoder, EightBytesAreCoded) {
  const std::vector<uint8_t> input = TextSample(8);
  ::testing::internal::CaptureStderr();
  const EncodeResult encoded = EncodeWithCoder(5, input);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "0/8\r");
  EXPECT_NE(encoded.coded, input);
  std::vector<uint8_t> restored;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(DecodeWithCoder(5, encoded.coded, 8, &restored), 1);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(restored, input);
}

// A line appears at position 0 and at each multiple of 1024 reached, the end included: 1024 bytes
// give two lines, while 2100 bytes stop at 2048. Decoding must print the same lines as encoding.
TEST(ArrayCoder, ProgressLinesEveryKilobyte) {
  struct Case {
    uint32_t n;
    const char* lines;
  };
  for (const Case& c : {Case{1000, "0/1000\r"}, Case{1024, "0/1024\r1024/1024\r"},
                        Case{2100, "0/2100\r1024/2100\r2048/2100\r"}}) {
    const std::vector<uint8_t> input = TextSample(c.n);
    ::testing::internal::CaptureStderr();
    const EncodeResult encoded = EncodeWithCoder(6, input);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.lines);
    std::vector<uint8_t> restored;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(DecodeWithCoder(6, encoded.coded, c.n, &restored), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.lines);
    EXPECT_EQ(restored, input);
  }
}

// The first eight precondition bytes only serve as context, so eight bytes must give the same
// stream as none and print no precondition lines. With nine, one byte is left to prime the model.
TEST(ArrayCoder, PreconditionDataPrimesAfterItsFirstEightBytes) {
  const std::vector<uint8_t> input = TextSample(8);
  const std::vector<uint8_t> eight = TextSample(8);
  const std::vector<uint8_t> nine = TextSample(9);
  ::testing::internal::CaptureStderr();
  const EncodeResult plain = EncodeWithCoder(0, input);
  const EncodeResult withEight = EncodeWithCoder(0, input, &eight);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "0/8\r0/8\r");
  EXPECT_EQ(withEight.coded, plain.coded);

  ::testing::internal::CaptureStderr();
  const EncodeResult withNine = EncodeWithCoder(0, input, &nine);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Precondition: 1 to go\rPrecondition: 0 to go\rPrecondition: done           \n0/8\r");
  std::vector<uint8_t> restored;
  ::testing::internal::CaptureStderr();
  // Decoding gets the same nine bytes, since the model must start from the state the encoder had.
  EXPECT_EQ(DecodeWithCoder(0, withNine.coded, 8, &restored, &nine), 1);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(restored, input);
}

TEST(ArrayCoder, PreconditionProgressCountsDownByKilobytes) {
  // Of these 2061 bytes, 2053 remain after the first eight. The countdown shows that number first,
  // then each multiple of 1024 down to 0.
  const std::vector<uint8_t> precondition = TextSample(8 + 2048 + 5);
  ::testing::internal::CaptureStderr();
  EncodeWithCoder(7, TextSample(100), &precondition);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Precondition: 2053 to go\rPrecondition: 2048 to go\rPrecondition: 1024 to go\r"
            "Precondition: 0 to go\rPrecondition: done           \n0/100\r");
}

TEST(ArrayCoder, TheNodeLimitFlagChangesNothing) {
  const std::vector<uint8_t> input = TextSample(5000);
  PaddedBuffer data(input);
  std::vector<uint8_t> a(CodedCapacity(5000)), b(CodedCapacity(5000));
  const CoderTableRow& row = CoderTable[0];
  ::testing::internal::CaptureStderr();
  const uint32_t sa = PPMcoder_EncodeArray(data.data(), a.data(), a.size(), 5000, row.encode, row.init, nullptr, 0, 0, kConsoleEnv);
  const uint32_t sb = PPMcoder_EncodeArray(data.data(), b.data(), b.size(), 5000, row.encode, row.init, nullptr, 0, 2, kConsoleEnv);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(sa, sb);
  // Compares the whole output areas. Both start zeroed, so the bytes behind the coded stream must
  // agree as well.
  EXPECT_EQ(a, b);
}

TEST(ArrayCoder, OutputOutgrowingTheInputStopsAtTheNextCheckPoint) {
  // Random bytes cost about 8.2 bits each at order 3: the output passes the whole input's
  // length shortly before the end.
  const std::vector<uint8_t> input = RandomBytes(100000, 7);
  ::testing::internal::CaptureStderr();
  const EncodeResult encoded = EncodeWithCoder(5, input);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_GT(encoded.size, 100000u);
  const size_t warning = log.find("\nwarning: expanded, coding raw!\n\n");
  ASSERT_NE(warning, std::string::npos);
  // 99328 is 97 * 1024, the last multiple of 1024 below 100000. Its absence shows that an earlier
  // check point ended the run.
  EXPECT_EQ(log.find("99328/100000"), std::string::npos);  // coding stopped before the last check point
  // The eight characters before the warning are the slash, the six digits and the carriage return.
  EXPECT_EQ(log.substr(warning - 8, 8), "/100000\r");  // right behind a progress line
}

// A run of 1000 bytes never reaches the check point at 1024, so nothing cuts it off. The stream is
// longer than the input yet complete, and must still decode.
TEST(ArrayCoder, OutputOutgrowingTheInputAfterTheLastCheckPointIsCodedWhole) {
  const std::vector<uint8_t> input = RandomBytes(1000, 11);
  ::testing::internal::CaptureStderr();
  const EncodeResult encoded = EncodeWithCoder(8, input);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "0/1000\r");
  EXPECT_GT(encoded.size, 1000u);
  std::vector<uint8_t> restored;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(DecodeWithCoder(8, encoded.coded, 1000, &restored), 1);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(restored, input);
}

TEST(ArrayCoder, OutputAreaTooSmallEndsInTheStoredFallbackWithoutWritingPastIt) {
  const std::vector<uint8_t> input = TextSample(30000);
  // Each capacity is too small for the coded text, from room for a single byte up to a run that
  // fails well after its start.
  for (uint64_t capacity : {1u, 40u, 500u, 5000u}) {
    for (int coder : {0, 8}) {
      ::testing::internal::CaptureStderr();
      const EncodeResult encoded = EncodeWithCoder(coder, input, nullptr, capacity);
      ::testing::internal::GetCapturedStderr();
      // One more than the input length is the size that tells the caller to store the data.
      EXPECT_EQ(encoded.size, 30001u) << capacity << " " << coder;  // guard bytes intact, stored
    }
  }
}

// Set-ups that leave one component failed, as an exhausted pool or a damaged stream would.
int InitWithFailedMatchModel(PPMcoder* coder) {
  // The real set-up has to run first, because it prepares the components; the error is then
  // planted in a working coder.
  if (PPMcoder_InitCoder0(coder) == 0) return 0;
  coder->match->errorCode = 9;
  return 1;
}
int InitWithFailedOrderTable(PPMcoder* coder) {
  if (PPMcoder_InitCoder5(coder) == 0) return 0;
  coder->tables[2]->errorCode = 9;
  return 1;
}
int InitWithFailedOrderZero(PPMcoder* coder) {
  // Planted without calling a further set-up, so this component has to exist already when the
  // set-up function is called.
  coder->order0->errorCode = 3;
  return 1;
}
int InitThatFails(PPMcoder* coder) {
  // A set-up that returns 0 has already released the coder, so its caller must not use or free it
  // again.
  PPMcoder_Free(coder);
  return 0;
}

// Whatever the failed component does to the output, the encoder must answer 3001, the input length
// plus one, and the decoder 0. The decoder reads what the failed run left in the output area, as
// its verdict must not depend on the stream.
TEST(ArrayCoder, RunWithAFailedComponentIsNeverASuccess) {
  const std::vector<uint8_t> input = TextSample(3000);
  PaddedBuffer data(input);
  std::vector<uint8_t> out(CodedCapacity(3000));
  struct Case {
    CoderInit init;
    CoderEncode encode;
    CoderDecode decode;
    const char* lines;
  };
  const Case cases[] = {
      {InitWithFailedMatchModel, FixedOrder_Encode0, FixedOrder_Decode0, ""},
      {InitWithFailedOrderTable, FixedOrder_Encode5, FixedOrder_Decode5, "\n YURN order 2 Interal Error : 9\n\n"},
      {InitWithFailedOrderZero, FixedOrder_Encode8, FixedOrder_Decode8, ""},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(PPMcoder_EncodeArray(data.data(), out.data(), out.size(), 3000, c.encode, c.init, nullptr, 0, 0, kConsoleEnv), 3001u);
    std::string log = ::testing::internal::GetCapturedStderr();
    // Progress lines come first in the log, so only its tail is compared with the expected
    // message.
    EXPECT_EQ(log.substr(log.size() - std::string(c.lines).size()), c.lines);
    PaddedBuffer target(3000);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(PPMcoder_DecodeArray(target.data(), out.data(), out.size(), 3000, c.decode, c.init, nullptr, 0, 0, kConsoleEnv), 0);
    ::testing::internal::GetCapturedStderr();
  }
}

// Models that could not get memory, as their pools and indexes record it; the coder-0 set-up
// beneath, so that a sound stream of coder 0 decodes with them.
int InitWithFailedContextPool(PPMcoder* coder) {
  if (PPMcoder_InitCoder0(coder) == 0) return 0;
  // Only the flag is set and the pool's memory stays usable, so the run can go on until the flag
  // is looked at. That makes the stopping point observable.
  coder->tables[5]->contextPool->allocationFailed = true;
  return 1;
}
int InitWithFailedIndexGrowth(PPMcoder* coder) {
  if (PPMcoder_InitCoder0(coder) == 0) return 0;
  coder->tables[8]->contextIndex.growthFailed = true;
  return 1;
}
int InitWithFailedSymbolArrays(PPMcoder* coder) {
  if (PPMcoder_InitCoder0(coder) == 0) return 0;
  coder->pools->arrays.classes[3]->allocationFailed = true;
  return 1;
}
int InitWithTableErrorAlone(PPMcoder* coder) {
  if (PPMcoder_InitCoder0(coder) == 0) return 0;
  coder->tables[2]->errorCode = 9;  // as an escape from a context that holds every symbol leaves it
  return 1;
}

// A progress receiver that keeps only the latest position. The user pointer carries the object,
// since the callback is a static function, and its return value of 0 lets the run continue.
struct LastProgress {
  uint64_t done = 0;
  static int Record(void* user, uint64_t done, uint64_t) {
    static_cast<LastProgress*>(user)->done = done;
    return 0;
  }
};

// A failed allocation ends a run at the first progress point, encoding or decoding, with the
// verdict out of memory and no damage; a model error with no failed allocation is damage.
TEST(ArrayCoder, AFailedAllocationEndsTheRunAsOutOfMemoryNeverAsDamage) {
  constexpr uint32_t n = 5000;
  const std::vector<uint8_t> input = TextSample(n);
  ::testing::internal::CaptureStderr();
  const EncodeResult sound = EncodeWithCoder(0, input);
  ::testing::internal::GetCapturedStderr();
  // Decoding below needs a truly coded stream; a size above n would mean that the encoder gave up.
  ASSERT_LT(sound.size, n);
  const struct {
    const char* what;
    CoderInit init;
    bool outOfMemory;
  } cases[] = {
      {"a context pool", InitWithFailedContextPool, true},
      {"an index growth", InitWithFailedIndexGrowth, true},
      {"the symbol arrays", InitWithFailedSymbolArrays, true},
      {"the match model", InitWithFailedMatchModel, true},
      {"a table's error code alone", InitWithTableErrorAlone, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LastProgress progress;
    const ReportSink sink = {nullptr, LastProgress::Record, nullptr, nullptr, &progress};
    RunVerdict encoded;
    CoderEnv env = {&sink, kDefaultScoreWeights};
    env.verdict = &encoded;
    PaddedBuffer data(input);
    std::vector<uint8_t> out(CodedCapacity(n));
    EXPECT_EQ(
        PPMcoder_EncodeArray(data.data(), out.data(), out.size(), n, FixedOrder_Encode0, c.init, nullptr, 0, 0, env),
        n + 1);
    EXPECT_EQ(encoded.outOfMemory, c.outOfMemory);
    // A failed allocation stops the run at 1024. The table error alone lets encoding go on to the
    // last progress point, 5000 - 904 = 4096.
    EXPECT_EQ(progress.done, c.outOfMemory ? 1024u : n - n % 1024);
    if (c.outOfMemory) {
      EXPECT_GT(encoded.modelBytes, 0u);
    }

    RunVerdict decoded;
    // The environment now points at a fresh verdict, so nothing recorded while encoding can
    // satisfy the checks on decoding.
    env.verdict = &decoded;
    PaddedBuffer target(n);
    EXPECT_EQ(PPMcoder_DecodeArray(target.data(), sound.coded.data(), sound.coded.size(), n, FixedOrder_Decode0, c.init,
                                   nullptr, 0, 0, env),
              0);
    EXPECT_EQ(decoded.outOfMemory, c.outOfMemory);
    EXPECT_EQ(decoded.damage == nullptr, c.outOfMemory);
    // Here the table error stops the run at 1024 too, unlike in encoding. The recorder is not
    // reset in between, but each progress call overwrites the position.
    EXPECT_EQ(progress.done, 1024u);
  }
}

// A stream or model that cannot be set up is out of memory: nothing else makes set-up fail.
TEST(ArrayCoder, FailedSetUpIsOutOfMemory) {
  const std::vector<uint8_t> input = TextSample(100);
  PaddedBuffer data(input);
  std::vector<uint8_t> out(CodedCapacity(100));
  RunVerdict encoded;
  // With no report sink at all the verdict must still be filled in, as it is then the only account
  // of the cause.
  CoderEnv env = {nullptr, kDefaultScoreWeights};
  env.verdict = &encoded;
  EXPECT_EQ(PPMcoder_EncodeArray(data.data(), out.data(), out.size(), 100, FixedOrder_Encode0, InitThatFails, nullptr,
                                 0, 0, env),
            0u);
  EXPECT_TRUE(encoded.outOfMemory);
  RunVerdict decoded;
  env.verdict = &decoded;
  EXPECT_EQ(PPMcoder_DecodeArray(data.data(), out.data(), out.size(), 100, FixedOrder_Decode0, InitThatFails, nullptr,
                                 0, 0, env),
            0);
  EXPECT_TRUE(decoded.outOfMemory);
  EXPECT_EQ(decoded.damage, nullptr);
}

// Set-up failure gives 0 from the encoder, not the input length plus one that asks for storing.
// Both directions must print the same message on the console.
TEST(ArrayCoder, FailedSetUpIsReported) {
  const std::vector<uint8_t> input = TextSample(100);
  PaddedBuffer data(input);
  std::vector<uint8_t> out(CodedCapacity(100));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(PPMcoder_EncodeArray(data.data(), out.data(), out.size(), 100, FixedOrder_Encode0, InitThatFails, nullptr,
                                 0, 0, kConsoleEnv),
            0u);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "\nPPM_Init failed!!\n\n\n");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(PPMcoder_DecodeArray(data.data(), out.data(), out.size(), 100, FixedOrder_Decode0, InitThatFails, nullptr,
                                 0, 0, kConsoleEnv),
            0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "\nPPM_Init failed!!\n\n\n");
}

// Short runs: garbage often decodes to long runs of one byte, on which the match model's
// plain search is slow.
TEST(ArrayCoder, DamagedStreamsDecodeSafely) {
  const std::vector<uint8_t> input = TextSample(1500);
  for (int coder = 0; coder <= 8; ++coder) {
    ::testing::internal::CaptureStderr();
    const EncodeResult encoded = EncodeWithCoder(coder, input);
    std::vector<std::vector<uint8_t>> damaged;
    damaged.push_back(RandomBytes(encoded.coded.size(), 3 + coder));
    // Forty bytes are far too few for 1500 decoded ones, so the decoder runs past the end of its
    // input.
    damaged.push_back(std::vector<uint8_t>(encoded.coded.begin(), encoded.coded.begin() + 40));  // truncated
    std::vector<uint8_t> flipped = encoded.coded;
    // One flipped bit a third of the way in leaves a sound beginning, so the model is well filled
    // when decoding goes astray.
    flipped[flipped.size() / 3] ^= 0x10;
    damaged.push_back(flipped);
    damaged.push_back(std::vector<uint8_t>(encoded.coded.size(), 0xFF));
    for (const std::vector<uint8_t>& stream : damaged) {
      PaddedBuffer target(1500);
      // Only the exact capacity is readable: anything beyond must come from the reader's zeros.
      const int ok = PPMcoder_DecodeArray(target.data(), stream.data(), stream.size(), 1500,
                                          CoderTable[coder].decode, CoderTable[coder].init, nullptr, 0, 0, kConsoleEnv);
      // Either answer is allowed, because a damaged stream can still decode to some 1500 bytes.
      // The test asks only that decoding comes to an end and returns.
      EXPECT_TRUE(ok == 0 || ok == 1);
    }
    ::testing::internal::GetCapturedStderr();
  }
}

}  // namespace

namespace {

// Every corpus file with every fixed-order coder.
const char* const kRoundTripFiles[] = {
    "corpus/canterbury/alice29.txt", "corpus/canterbury/asyoulik.txt", "corpus/canterbury/cp.html",
    "corpus/canterbury/fields.c",    "corpus/canterbury/grammar.lsp",  "corpus/canterbury/kennedy.xls",
    "corpus/canterbury/lcet10.txt",  "corpus/canterbury/plrabn12.txt", "corpus/canterbury/ptt5",
    "corpus/canterbury/sum",         "corpus/canterbury/xargs.1",      "corpus/artificial/a.txt",
    "corpus/artificial/random.txt",  "corpus/artificial/aaa.txt",      "corpus/artificial/alphabet.txt",
};

// Pairs each of the 15 files with each of the 9 coders, which makes 135 separate tests.
std::vector<std::pair<std::string, int>> RoundTripParams() {
  std::vector<std::pair<std::string, int>> params;
  for (const char* file : kRoundTripFiles) {
    for (int coder = 0; coder <= 8; ++coder) params.push_back({file, coder});
  }
  return params;
}

class ArrayCorpusRoundTrip : public ::testing::TestWithParam<std::pair<std::string, int>> {};

TEST_P(ArrayCorpusRoundTrip, RestoresTheFileWithAndWithoutPreconditioning) {
  const auto& [file, coder] = GetParam();
  const std::vector<uint8_t> input = ReadFileBytes(SharedPath(file));
  // This file is also one of the inputs, so one case per coder primes the model with the very data
  // it then codes.
  const std::vector<uint8_t> precondition = ReadFileBytes(SharedPath("corpus/canterbury/fields.c"));
  ASSERT_FALSE(input.empty());
  // The cast gives both list elements the same pointer type; a bare nullptr would keep the list's
  // type from being deduced.
  for (const std::vector<uint8_t>* pre : {static_cast<const std::vector<uint8_t>*>(nullptr), &precondition}) {
    SCOPED_TRACE(pre ? "with precondition" : "without precondition");
    ::testing::internal::CaptureStderr();
    const EncodeResult encoded = EncodeWithCoder(coder, input, pre);
    std::vector<uint8_t> restored;
    int ok = 1;
    const bool stored = encoded.size > input.size();
    // A size above the input's means there is no stream worth decoding, so that case goes to the
    // check on random data instead.
    if (!stored) ok = DecodeWithCoder(coder, encoded.coded, static_cast<uint32_t>(input.size()), &restored, pre);
    ::testing::internal::GetCapturedStderr();
    // The inputs are not empty, so a size of 0 could only mean failure.
    ASSERT_NE(encoded.size, 0u);
    if (stored) {
      EXPECT_EQ(file, "corpus/artificial/random.txt") << "only random data should not pay";
      continue;
    }
    EXPECT_EQ(ok, 1);
    size_t firstDifference = 0;
    while (firstDifference < input.size() && restored[firstDifference] == input[firstDifference]) firstDifference++;
    EXPECT_EQ(firstDifference, input.size()) << "first differing byte";
  }
}

// GoogleTest wants unique names of letters, digits and underscores, so the directory is dropped
// and other characters are replaced: "corpus/canterbury/cp.html" with coder 5 becomes
// "cp_html_c5".
std::string RoundTripName(const ::testing::TestParamInfo<std::pair<std::string, int>>& info) {
  std::string name = info.param.first.substr(info.param.first.find_last_of('/') + 1);
  for (char& ch : name) {
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold.
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name + "_c" + std::to_string(info.param.second);
}

INSTANTIATE_TEST_SUITE_P(Files, ArrayCorpusRoundTrip, ::testing::ValuesIn(RoundTripParams()), RoundTripName);

}  // namespace
