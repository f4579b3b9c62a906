/*
 * Checks the match model in three layers: context lookup, the coding of match lengths, and whole
 * walks over a buffer. Length tests encode with the model and compare the bytes with a stream
 * built directly from the expected arithmetic-coder intervals, then decode them again where that
 * adds something. Walk tests advance through padded data as the encoder would and inspect the
 * matches, context counters and statistics. Contexts hold pointers into the walked buffer and the
 * model writes to a stream it does not own, so both must outlive the model state.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "coding/bit_io.h"
#include "coding/fast_arith.h"
#include "lzp/lzp_length_coder.h"
#include "lzp/lzp_o12.h"
#include "helpers/captured_report.h"
#include "support/history_pad.h"

using namespace yurn;

namespace {

// One coded symbol: the interval from lo up to but not including hi, out of tot.
struct Event {
  uint32_t lo, hi, tot;
};

// One encoding run over a scratch buffer; Finish returns the stream.
class ArithStream {
 public:
  // The bit writer works directly in buffer_, so the vector keeps its 65536 bytes for the whole
  // run and is never resized.
  ArithStream() : buffer_(1 << 16) {
    bitio_ = BitIO_Init(buffer_.data(), buffer_.size());
    arith_ = FastArithInit(bitio_);
    FastArithEncodeStart(arith_);
  }
  ~ArithStream() {
    // The arithmetic coder was built on the bit writer, so it is released first.
    FastArithFree(arith_);
    BitIO_Free(bitio_);
  }
  FastArith* arith() { return arith_; }
  // Ends the arithmetic code before flushing the bit writer, since the last code bits have to
  // reach the writer first. Call it once, after the last symbol; the copy it returns survives the
  // object.
  std::vector<uint8_t> Finish() {
    FastArithEncodeDone(arith_);
    const uint32_t size = BitIO_Flush(bitio_);
    return {buffer_.begin(), buffer_.begin() + size};
  }

 private:
  std::vector<uint8_t> buffer_;
  BitIO* bitio_;
  FastArith* arith_;
};

// Builds the reference stream without the length coder, so a test compares that coder with
// intervals written out by hand.
std::vector<uint8_t> StreamOf(const std::vector<Event>& events) {
  ArithStream s;
  for (const Event& e : events) FastArithEncode(s.arith(), e.lo, e.hi, e.tot);
  return s.Finish();
}

// The stream the length coder writes for the given visits, all with model `index`.
std::vector<uint8_t> StreamOfLengths(const std::vector<uint32_t>& lengths, uint32_t index,
                                     const std::function<void(LZPo12*)>& prepare = nullptr) {
  ArithStream s;
  LZPo12* state = LZPo12_Init(s.arith());
  // Runs on the fresh state before the first length, which lets a test plant its own counts.
  if (prepare) prepare(state);
  for (uint32_t length : lengths) LZPo12_EncodeLength(state, length, index);
  LZPo12_Discard(state);
  return s.Finish();
}

// Decodes lengths with model `index` from a stream (zero bytes behind it).
std::vector<uint32_t> DecodeLengths(std::vector<uint8_t> stream, size_t count, uint32_t index) {
  // The stream is taken by value so that zero bytes can be added for the decoder, which may read
  // ahead of the last symbol.
  stream.resize(stream.size() + 16, 0);
  BitIO* bitio = BitIO_Init(stream.data(), stream.size());
  FastArith* arith = FastArithInit(bitio);
  // Reading has to be started before the arithmetic decoder, which takes its first code bits from
  // the stream.
  BitIO_StartRead(bitio);
  FastArithDecodeStart(arith);
  LZPo12* state = LZPo12_Init(arith);
  std::vector<uint32_t> lengths;
  // The largest limit possible, so no length is cut short.
  for (size_t i = 0; i < count; ++i) lengths.push_back(LZPo12_DecodeLength(state, index, UINT32_MAX));
  LZPo12_Discard(state);
  FastArithFree(arith);
  BitIO_Free(bitio);
  return lengths;
}

// The key covers the twelve bytes before the position, each word big-endian: w3 holds the oldest
// four, "abcd", and w1 the newest, "ijkl". The bucket index equals the two halves of the hash
// combined by XOR: 0x6172 ^ 0xA190 = 0xC0E2.
TEST(LZPo12Key, TwelveLettersAToL) {
  std::string text = "abcdefghijkl";
  const LZPContextKey key = LZPo12_KeyOf(reinterpret_cast<const uint8_t*>(text.data()) + 12);
  EXPECT_EQ(key.w3, 0x61626364u);
  EXPECT_EQ(key.w2, 0x65666768u);
  EXPECT_EQ(key.w1, 0x696A6B6Cu);
  EXPECT_EQ(key.hash, 0x6172A190u);
  EXPECT_EQ(key.bucketIndex, 0xC0E2u);
}

TEST(LZPo12Find, NewContextIsRecordedAndFoundAgainUnchanged) {
  ArithStream s;
  LZPo12* state = LZPo12_Init(s.arith());
  ASSERT_NE(state, nullptr);
  const std::string text = "abcdefghijklXabcdefghijklY";
  const auto* first = reinterpret_cast<const uint8_t*>(text.data()) + 12;
  // The repeated letters start at 13, so this position is 25, again right behind "abcdefghijkl"
  // but with a different next byte.
  const auto* second = first + 13;
  // A null result means the context was new; the same call has recorded it with this position as
  // its first occurrence.
  EXPECT_EQ(LZPo12_Find(state, first), nullptr);
  EXPECT_NE(state->hashTable[0xC0E2], kNoItem);
  const LZPContext* found = LZPo12_Find(state, second);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->firstPosition, first);
  EXPECT_EQ(found->visits, 2u);
  EXPECT_EQ(found->noMatchVisits, 1u);
  EXPECT_EQ(found->totalLength, 0u);
  EXPECT_EQ(LZPo12_Find(state, second), found);
  EXPECT_EQ(state->errorCode, 0);
  LZPo12_Discard(state);
}

struct LengthCase {
  uint32_t length;
  std::vector<Event> events;  // on a fresh model
};

// The flag comes first: up to 1001 of 1002 for no match, the last slot for a match. The length
// minus 64 follows in chunks of 256, 512, 1024 and then 1024 again, where the top symbol is an
// escape to the next chunk. For 64 + 1797 the escapes take 256 + 512 + 1024 = 1792, which leaves 5
// in the fourth chunk.
TEST(LZPo12Length, EventsOfOneVisitOnAFreshModel) {
  const LengthCase cases[] = {
      {0, {{0, 1001, 1002}}},
      {64, {{1001, 1002, 1002}, {0, 1, 257}}},
      {64 + 255, {{1001, 1002, 1002}, {255, 256, 257}}},
      {64 + 256, {{1001, 1002, 1002}, {256, 257, 257}, {0, 1, 513}}},
      {64 + 300, {{1001, 1002, 1002}, {256, 257, 257}, {44, 45, 513}}},
      {64 + 1797, {{1001, 1002, 1002}, {256, 257, 257}, {512, 513, 513}, {1024, 1025, 1025}, {5, 6, 1025}}},
      {64 + 256 + 512 + 1024 + 1024,
       {{1001, 1002, 1002}, {256, 257, 257}, {512, 513, 513}, {1024, 1025, 1025}, {1024, 1025, 1025},
        {0, 1, 1025}}},
  };
  for (const LengthCase& c : cases) {
    const std::vector<uint8_t> stream = StreamOfLengths({c.length}, 5);
    EXPECT_EQ(stream, StreamOf(c.events)) << c.length;
    EXPECT_EQ(DecodeLengths(stream, 1, 5), std::vector<uint32_t>{c.length}) << c.length;
  }
}

TEST(LZPo12Length, FreshModelAfterANoMatchAndAfterAMatch) {
  ArithStream s;
  LZPo12* state = LZPo12_Init(s.arith());
  for (uint32_t i = 0; i < kLZPLengthModels; ++i) {
    EXPECT_EQ(state->noMatchCount[i], 1001);
    EXPECT_EQ(state->totalCount[i], 1002);
  }
  // A no-match adds 18 to the no-match count and 20 to the total, so the share left for matches
  // also grows, here from 1 to 3.
  LZPo12_EncodeLength(state, 0, 3);
  EXPECT_EQ(state->noMatchCount[3], 1019);
  EXPECT_EQ(state->totalCount[3], 1022);
  // A match adds 20 to the total only. The untouched model 4 checked below shows that each index
  // adapts alone.
  LZPo12_EncodeLength(state, 64, 17);
  EXPECT_EQ(state->noMatchCount[17], 1001);
  EXPECT_EQ(state->totalCount[17], 1022);
  EXPECT_EQ(state->noMatchCount[4], 1001);
  EXPECT_EQ(state->totalCount[4], 1002);
  LZPo12_Discard(state);
}

struct RescaleCase {
  uint16_t noMatch, total;  // before the visit
  uint32_t length;
  Event flag;               // the flag event as coded
  uint16_t noMatchAfter, totalAfter;
};

// Counts are halved while the total is 32256 or more, before the flag is coded: 64600 gives 32300,
// still too large, then 16150. A no-match count that would become 0 is raised to 1 and the total
// with it, so 1 of 32256 becomes 1 of 16129 and not of 16128. Without that a no-match would have
// an empty interval.
TEST(LZPo12Length, RescalesAtMaxTotalBeforeCoding) {
  const RescaleCase cases[] = {
      {30000, 32255, 0, {0, 30000, 32255}, 30018, 32275},          // just below: untouched
      {30000, 32256, 0, {0, 15000, 16128}, 15018, 16148},          // halved once
      {30001, 32275, 64, {15000, 16137, 16137}, 15000, 16157},     // odd counts round down
      {40000, 64600, 0, {0, 10000, 16150}, 10018, 16170},          // halved twice
      {1, 32256, 64, {1, 16129, 16129}, 1, 16149},                 // no-match count kept at 1
  };
  for (const RescaleCase& c : cases) {
    uint16_t noMatchAfter = 0;
    uint16_t totalAfter = 0;
    const auto prepare = [&](LZPo12* state) {
      state->noMatchCount[9] = c.noMatch;
      state->totalCount[9] = c.total;
    };
    ArithStream s;
    LZPo12* state = LZPo12_Init(s.arith());
    prepare(state);
    // This run is only for reading the counts afterwards; the stream is made by a second run from
    // the same starting counts below.
    LZPo12_EncodeLength(state, c.length, 9);
    noMatchAfter = state->noMatchCount[9];
    totalAfter = state->totalCount[9];
    LZPo12_Discard(state);
    std::vector<Event> events = {c.flag};
    // Valid only for lengths in the first chunk, 64 to 319, where a single symbol follows the
    // flag.
    if (c.length > 0) events.push_back({c.length - 64, c.length - 63, 257});
    EXPECT_EQ(StreamOfLengths({c.length}, 9, prepare), StreamOf(events)) << c.total;
    EXPECT_EQ(noMatchAfter, c.noMatchAfter) << c.total;
    EXPECT_EQ(totalAfter, c.totalAfter) << c.total;
  }
}

TEST(LZPo12Length, LongSequencesRoundTripAcrossChunkBoundaries) {
  // Enough visits on one model to pass maxTotal several times, with lengths at the chunk edges.
  std::vector<uint32_t> lengths;
  // Pairs on both sides of each chunk limit: 319 is 64 + 255, the last value without an escape,
  // and 320 the first with one. Likewise 831 and 832, 1855 and 1856, 2879 and 2880.
  const uint32_t edges[] = {0, 64, 319, 320, 831, 832, 1855, 1856, 2879, 2880, 100000, 0, 0};
  // The 5200 visits add 20 each to the total. At about 10 bits for each of the many 1024 chunks in
  // 100000 the stream comes to roughly 61000 bytes, close to the scratch buffer's 65536, so more
  // rounds need a larger buffer.
  for (int round = 0; round < 400; ++round)
    for (uint32_t e : edges) lengths.push_back(e);
  const std::vector<uint8_t> stream = StreamOfLengths(lengths, 30);
  EXPECT_EQ(DecodeLengths(stream, lengths.size(), 30), lengths);
}

TEST(LZPo12Length, DamagedLengthStopsOnceItPassesTheLimit) {
  // All one bits read as a match followed by escape after escape.
  std::vector<uint8_t> stream(4096, 0xFF);
  BitIO* bitio = BitIO_Init(stream.data(), stream.size());
  FastArith* arith = FastArithInit(bitio);
  BitIO_StartRead(bitio);
  FastArithDecodeStart(arith);
  LZPo12* state = LZPo12_Init(arith);
  // The first escape brings the length to 320, past the limit of 100, and decoding stops there.
  // The value returned is above the limit, which is how a caller recognizes it.
  EXPECT_EQ(LZPo12_DecodeLength(state, 0, 100), 64u + 256u);
  // The limit is 832 and the second escape reaches exactly that, which does not count as past it.
  // A third escape follows and gives 1856.
  EXPECT_EQ(LZPo12_DecodeLength(state, 0, 64 + 256 + 512), 64u + 256u + 512u + 1024u);
  LZPo12_Discard(state);
  FastArithFree(arith);
  BitIO_Free(bitio);
}

struct IndexCase {
  uint32_t visits, noMatchVisits;
  uint8_t previous;
  uint32_t index;
};

// The class is the number of earlier matches, visits - 1 - noMatchVisits, divided by noMatchVisits
// and cut to 7; the index is four times the class plus the low two bits of the previous byte. For
// 7 visits, 2 without a match and byte 0x60 that is 4 / 2 = 2, and 2 * 4 + 0 = 8.
TEST(LZPo12Index, SuccessClassAndPreviousByte) {
  const IndexCase cases[] = {
      {2, 1, 0x6C, 0},       // first visit of a known context: class 0
      {2, 1, 0x6F, 3},
      {5, 1, 0x61, 13},      // three earlier matches: class 3
      {12, 1, 0x62, 30},     // ten earlier matches: cut to class 7
      {1000002, 1, 0x63, 31},
      {4, 2, 0x63, 3},       // one match and one failure: 1 / 2 = 0
      {7, 2, 0x60, 8},       // four matches, one failure: 4 / 2 = 2
      {40, 20, 0x61, 1},     // 19 / 20 = 0
  };
  for (const IndexCase& c : cases) {
    LZPContext context{};
    context.visits = c.visits;
    context.noMatchVisits = c.noMatchVisits;
    // The position passed is one past this array, so the byte before it is the one under test.
    const uint8_t previous[2] = {0, c.previous};
    EXPECT_EQ(LZPo12_LengthModelIndex(&context, previous + 2), c.index) << c.visits << "/" << c.noMatchVisits;
  }
}

// Data behind the history pad, with spare bytes behind it, walked as the array driver does.
class LZPWalk : public ::testing::Test {
 protected:
  void SetUp() override { state_ = LZPo12_Init(stream_.arith()); }
  void TearDown() override { LZPo12_Discard(state_); }

  // Call it before Walk and once for each state: recorded contexts point into buffer_, which this
  // call overwrites and may move.
  void SetData(const std::vector<uint8_t>& data) {
    buffer_.assign(kHistoryPad + data.size() + kDataSpare, 0);
    FillHistoryPad(buffer_.data());
    std::copy(data.begin(), data.end(), buffer_.begin() + kHistoryPad);
    n_ = static_cast<uint32_t>(data.size());
  }
  const uint8_t* At(uint32_t pos) const { return buffer_.data() + kHistoryPad + pos; }

  // The L of every step, by position; literals step by one.
  std::vector<std::pair<uint32_t, uint32_t>> Walk() {
    std::vector<std::pair<uint32_t, uint32_t>> steps;
    uint32_t pos = 0;
    while (pos < n_) {
      // Returns 0 both for a new context and for a known one without a long enough match; in
      // either case the byte is a literal, which this walk steps over without coding it.
      const uint32_t length = LZPo12_EncodeAt(state_, At(pos), At(n_));
      if (length > 0) steps.push_back({pos, length});
      pos += length == 0 ? 1 : length;
    }
    // A match reaching beyond the data would leave pos above n_.
    EXPECT_EQ(pos, n_);
    return steps;
  }

  // A member, so it exists before SetUp builds the state on it and is destroyed only after
  // TearDown has released that state.
  ArithStream stream_;
  LZPo12* state_ = nullptr;
  std::vector<uint8_t> buffer_;
  uint32_t n_ = 0;
};

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> bytes(count);
  for (auto& b : bytes) b = static_cast<uint8_t>(gen());
  return bytes;
}

void Append(std::vector<uint8_t>* to, const std::vector<uint8_t>& bytes) {
  to->insert(to->end(), bytes.begin(), bytes.end());
}

TEST_F(LZPWalk, RunOfEqualBytesIsOneMatchOfNMinus13) {
  // 77 is the shortest run that works: 13 bytes go by before the twelve-byte context is found
  // again, and the remaining 64 are the shortest match.
  for (uint32_t runLength : {77u, 78u, 200u, 5000u}) {
    // Replaces the state, whose contexts would otherwise still point into the previous round's
    // data.
    TearDown();
    SetUp();
    std::vector<uint8_t> data = RandomBytes(50, 1);
    const uint32_t runStart = static_cast<uint32_t>(data.size());
    data.insert(data.end(), runLength, 'x');
    Append(&data, RandomBytes(50, 2));
    SetData(data);
    const auto steps = Walk();
    ASSERT_EQ(steps.size(), 1u) << runLength;
    EXPECT_EQ(steps[0].first, runStart + 13) << runLength;
    EXPECT_EQ(steps[0].second, runLength - 13) << runLength;
    EXPECT_EQ(state_->numMatches, 1u);
    EXPECT_EQ(state_->totMatchLen, runLength - 13);
  }
}

// One byte fewer than the shortest run with a match: 76 - 13 = 63 bytes agree, and 64 are needed.
TEST_F(LZPWalk, RunOf76EqualBytesIsTooShortForAMatch) {
  std::vector<uint8_t> data = RandomBytes(50, 1);
  data.insert(data.end(), 76, 'x');
  Append(&data, RandomBytes(50, 2));
  SetData(data);
  EXPECT_TRUE(Walk().empty());
  // Visits at run offsets 13 (63 bytes of agreement) to 76 (none), all without a match.
  EXPECT_EQ(state_->numZeroMatches, 64u);
}

TEST_F(LZPWalk, MatchStopsAtTheLastDataByte) {
  std::vector<uint8_t> data = RandomBytes(20, 3);
  data.insert(data.end(), 300, 'y');
  SetData(data);
  const auto steps = Walk();
  ASSERT_EQ(steps.size(), 1u);
  // The run starts at 20, so the match goes from 33 over 287 bytes to 320, the size of the data.
  EXPECT_EQ(steps[0].first + steps[0].second, n_);
}

// C A C A[0..30) B C A D: the second visit of context C agrees for 30 bytes only (a no-match),
// the third is compared with the first occurrence again, not with the second, and matches.
TEST_F(LZPWalk, PredictionComesFromTheFirstOccurrence) {
  const std::vector<uint8_t> c = RandomBytes(12, 10);
  const std::vector<uint8_t> a = RandomBytes(100, 11);
  std::vector<uint8_t> data;
  Append(&data, c);
  Append(&data, a);
  Append(&data, c);
  const uint32_t secondVisit = static_cast<uint32_t>(data.size());
  // Thirty bytes are below the shortest match of 64, so the walk passes them one by one. The later
  // contexts inside them are known too, but agree for even fewer bytes.
  data.insert(data.end(), a.begin(), a.begin() + 30);
  Append(&data, RandomBytes(40, 12));
  Append(&data, c);
  const uint32_t thirdVisit = static_cast<uint32_t>(data.size());
  Append(&data, a);
  Append(&data, RandomBytes(40, 13));
  SetData(data);

  const auto steps = Walk();
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].first, thirdVisit);
  // The match ends with A: the first occurrence continues with C, this one with fresh random
  // bytes.
  EXPECT_EQ(steps[0].second, 100u);
  const LZPContext* context = LZPo12_Find(state_, At(secondVisit));
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->firstPosition, At(12));
  EXPECT_EQ(context->visits, 4u);
  // A new context starts with a no-match count of 1, so this is that one plus the failed second
  // visit.
  EXPECT_EQ(context->noMatchVisits, 2u);
  EXPECT_EQ(context->totalLength, 100u);
}

// C A C A C B: the second visit matches A and the following C (112 bytes), the third visit
// comes right behind that match and fails in success class 1.
TEST_F(LZPWalk, VisitCountersAndStatistics) {
  const std::vector<uint8_t> c = RandomBytes(12, 20);
  const std::vector<uint8_t> a = RandomBytes(100, 21);
  std::vector<uint8_t> b = RandomBytes(100, 22);
  // Makes the byte after the third C differ from the predicted one; the cast wraps 255 to 0, which
  // differs as well.
  b[0] = static_cast<uint8_t>(a[0] + 1);
  std::vector<uint8_t> data;
  // The cast gives all list elements the same pointer type; b is not const, and a braced list of
  // mixed types would not compile.
  for (const std::vector<uint8_t>* part : {&c, &a, &c, &a, &c, static_cast<const std::vector<uint8_t>*>(&b)}) Append(&data, *part);
  SetData(data);

  const auto steps = Walk();
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].first, 124u);
  EXPECT_EQ(steps[0].second, 112u);
  const LZPContext* context = LZPo12_Find(state_, At(12));
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->visits, 4u);
  EXPECT_EQ(context->noMatchVisits, 2u);
  EXPECT_EQ(context->totalLength, 112u);
  // The low two bits of the last context byte select the model within a class.
  const uint32_t low = c[11] & 3u;
  EXPECT_EQ(state_->noMatchCount[low], 1001);
  EXPECT_EQ(state_->totalCount[low], 1022);
  // Before the third visit the context has one match against a no-match count of 1, so the class
  // is 1 and the models start at index 4.
  EXPECT_EQ(state_->noMatchCount[4 + low], 1019);
  EXPECT_EQ(state_->totalCount[4 + low], 1022);

  CapturedReport report;
  LZPo12_Free(state_, report.sink());
  // Free has released the state, and TearDown would otherwise discard it a second time.
  state_ = nullptr;
  // Each line divides the summed no-match counts of a class's four models by their summed totals.
  // One match in class 0 gives 4004 / 4028 = 0.994042, one no-match in class 1 gives (1019 + 3003)
  // / 4028 = 0.998510, and an unused class stays at 1001 / 1002.
  EXPECT_EQ(report.table,
            "0 : 0.994042\n1 : 0.998510\n2 : 0.999002\n3 : 0.999002\n"
            "4 : 0.999002\n5 : 0.999002\n6 : 0.999002\n7 : 0.999002\n");
  EXPECT_EQ(report.status,
            "=============\n"
            "====== LZPo12 Stats =======\n"
            "numMatches      : 1\n"
            "numZeroMatches  : 1\n"
            "totMatchLen     : 112\n"
            "longMatchLen    : 112\n"
            "cntxLongMatchLen: 112\n"
            "=============\n");
}

TEST_F(LZPWalk, NoStatisticsWithoutAVisitOfAKnownContext) {
  // No twelve bytes repeat in this data, so each context is new, no flag is coded, and the report
  // has to stay empty.
  SetData(RandomBytes(500, 30));
  EXPECT_TRUE(Walk().empty());
  CapturedReport report;
  LZPo12_Free(state_, report.sink());
  state_ = nullptr;
  EXPECT_EQ(report.table, "");
  EXPECT_EQ(report.status, "");
}

}  // namespace
