/*
 * Checks the bit buffer and the arithmetic coder on top of it, first by exact bytes, then by round
 * trips. Bits fill a byte from the top down, a flush completes the last byte with zeros, and
 * reading past the buffer yields zeros, which the short ending of a coded stream relies on. The
 * coder narrows an interval held as low and range for each event, and decoding must go through the
 * same events in the same order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "coding/bit_io.h"
#include "coding/fast_arith.h"

using namespace yurn;

namespace {

struct Event {
  // An event takes the part [lo, hi) of tot, so lo < hi <= tot must hold; an empty part would
  // leave no target that could match it.
  uint32_t lo, hi, tot;
};

// Owns a buffer with a BitIO and a FastArith over it.
struct Stream {
  std::vector<uint8_t> buffer;
  BitIO* bitio;
  FastArith* arith;
  // The contents must fit in capacity, since the copy checks nothing. The bit layer points into
  // the vector's memory, so the vector must not be resized afterwards.
  explicit Stream(size_t capacity, std::vector<uint8_t> contents = {}) : buffer(capacity, 0) {
    std::copy(contents.begin(), contents.end(), buffer.begin());
    bitio = BitIO_Init(buffer.data(), buffer.size());
    arith = FastArithInit(bitio);
  }
  ~Stream() {
    // Freed in the reverse order of creation, because the coder was set up over bitio.
    FastArithFree(arith);
    BitIO_Free(bitio);
  }
};

TEST(BitIO, WritesMostSignificantBitFirst) {
  Stream s(16);
  BitIO_PutBit(s.bitio, 1);
  BitIO_PutBit(s.bitio, 0);
  BitIO_PutBit(s.bitio, 1);
  EXPECT_EQ(BitIO_Flush(s.bitio), 1u);
  // The flush fills 101 up with zeros to 1010 0000, which is 0xA0.
  EXPECT_EQ(s.buffer[0], 0xA0);
  EXPECT_EQ(BitIO_Flush(s.bitio), 1u) << "flushing twice stores nothing more";
}

TEST(BitIO, CountsOnlyWholeBytes) {
  Stream s(16);
  for (int i = 0; i < 7; ++i) BitIO_PutBit(s.bitio, 1);
  EXPECT_EQ(BitIO_BytesWritten(s.bitio), 0u);
  BitIO_PutBit(s.bitio, 1);
  EXPECT_EQ(BitIO_BytesWritten(s.bitio), 1u);
  EXPECT_EQ(s.buffer[0], 0xFF);
}

TEST(BitIO, ReaderLoadsTheNextByteAfterTheLastBitOfTheCurrent) {
  Stream s(3, {0xA0, 0x5F, 0x33});
  BitIO_StartRead(s.bitio);
  const uint32_t firstByte[] = {1, 0, 1, 0, 0, 0, 0, 0};
  for (uint32_t bit : firstByte) EXPECT_EQ(BitIO_GetBit(s.bitio), bit);
  // Only eight bits were taken, yet two bytes are consumed: the second is fetched along with the
  // eighth bit. The third byte of the buffer serves the same fetch after bit 16.
  EXPECT_EQ(s.bitio->bufPos - s.buffer.data(), 2);
  const uint32_t secondByte[] = {0, 1, 0, 1, 1, 1, 1, 1};
  for (uint32_t bit : secondByte) EXPECT_EQ(BitIO_GetBit(s.bitio), bit);
  EXPECT_EQ(s.bitio->bufPos - s.buffer.data(), 3);
}

TEST(BitIO, BufferEndIsAHardBound) {
  Stream s(1);
  // Three bytes' worth of bits for one byte of room: the surplus sets overflowed and leaves the
  // byte count at 1.
  for (int i = 0; i < 24; ++i) BitIO_PutBit(s.bitio, 1);
  EXPECT_TRUE(s.bitio->overflowed);
  EXPECT_EQ(BitIO_BytesWritten(s.bitio), 1u);
  BitIO_StartRead(s.bitio);
  for (int i = 0; i < 8; ++i) BitIO_GetBit(s.bitio);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(BitIO_GetBit(s.bitio), 0u) << "zeros past the end";
}

TEST(FastArith, EndingsOfAnEmptyStream) {
  Stream minimal(8);
  FastArithEncodeStart(minimal.arith);
  FastArithEncodeDone(minimal.arith);
  EXPECT_EQ(BitIO_Flush(minimal.bitio), 0u);

  // Filled with 0xEE beforehand, so the zeros found below must have been written by the full
  // ending.
  Stream full(8, {0xEE, 0xEE});
  FastArithEncodeStart(full.arith);
  FastArithEncodeDoneFull(full.arith);
  EXPECT_EQ(BitIO_Flush(full.bitio), 2u);
  EXPECT_EQ(full.buffer[0], 0x00);
  EXPECT_EQ(full.buffer[1], 0x00);
}

TEST(FastArith, EndingsOfLow1234Range9000) {
  Stream minimal(8);
  FastArithEncodeStart(minimal.arith);
  // The interval is now [0x1234, 0xA234). No bits at all would read as 0x0000, below it; a single
  // 1 followed by zeros reads as 0x8000, inside it. The full ending instead writes all 16 bits of
  // low.
  minimal.arith->low = 0x1234;
  minimal.arith->range = 0x9000;
  FastArithEncodeDone(minimal.arith);
  EXPECT_EQ(minimal.bitio->bitCount, 7) << "a single bit";
  EXPECT_EQ(BitIO_Flush(minimal.bitio), 1u);
  EXPECT_EQ(minimal.buffer[0], 0x80);

  Stream full(8);
  FastArithEncodeStart(full.arith);
  full.arith->low = 0x1234;
  full.arith->range = 0x9000;
  FastArithEncodeDoneFull(full.arith);
  EXPECT_EQ(BitIO_Flush(full.bitio), 2u);
  EXPECT_EQ(full.buffer[0], 0x12);
  EXPECT_EQ(full.buffer[1], 0x34);
}

TEST(FastArith, WholeRangeEventOutputsNothing) {
  Stream s(8);
  FastArithEncodeStart(s.arith);
  // The event spans its whole total, so nothing may be lost to rounding: 7 * 0x10000 / 7 is
  // exactly 0x10000, whereas dividing first would give 9362 * 7 = 65534.
  FastArithEncode(s.arith, 0, 7, 7);
  EXPECT_EQ(s.arith->low, 0);
  EXPECT_EQ(s.arith->range, 0x10000u);
  FastArithEncodeDone(s.arith);
  EXPECT_EQ(BitIO_Flush(s.bitio), 0u);
}

std::vector<Event> RandomEvents(uint32_t seed, int count) {
  std::mt19937 rng(seed);
  std::vector<Event> events;
  for (int i = 0; i < count; ++i) {
    const uint32_t tot = 1 + rng() % (rng() % 2 ? kArithMaxTotal : 300);
    const uint32_t lo = rng() % tot;
    // About two thirds of the events have width one. The others may reach up to tot but not past
    // it: with tot 300 and lo 290 the extra is 0 to 9, so hi is 291 to 300.
    const uint32_t hi = lo + 1 + (rng() % 3 == 0 ? rng() % (tot - lo) : 0);
    events.push_back({lo, hi, tot});
  }
  return events;
}

// Encodes the events, puts 64 bytes of fillBehind after the coded bytes and checks that each
// decoded target falls into its event. The short ending needs a fill of zero. A failed ASSERT
// leaves only this function, not the calling test.
void ExpectRoundTrip(const std::vector<Event>& events, bool fullEnding, uint8_t fillBehind) {
  std::vector<uint8_t> coded;
  {
    Stream s(events.size() * 3 + 64);
    FastArithEncodeStart(s.arith);
    for (const Event& e : events) FastArithEncode(s.arith, e.lo, e.hi, e.tot);
    if (fullEnding) {
      FastArithEncodeDoneFull(s.arith);
    } else {
      FastArithEncodeDone(s.arith);
    }
    const uint32_t size = BitIO_Flush(s.bitio);
    coded.assign(s.buffer.begin(), s.buffer.begin() + size);
  }
  std::vector<uint8_t> padded = coded;
  padded.resize(coded.size() + 64, fillBehind);
  Stream d(padded.size(), padded);
  BitIO_StartRead(d.bitio);
  FastArithDecodeStart(d.arith);
  for (size_t i = 0; i < events.size(); ++i) {
    const Event& e = events[i];
    // The target only locates the event within tot; FastArithDecode then has to remove that event
    // before the next target can be asked for.
    const uint32_t target = FastArithGetTarget(d.arith, e.tot);
    ASSERT_GE(target, e.lo) << "event " << i;
    ASSERT_LT(target, e.hi) << "event " << i;
    FastArithDecode(d.arith, e.lo, e.hi, e.tot);
  }
}

TEST(FastArith, RoundTripsWithBothEndings) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    ExpectRoundTrip(RandomEvents(seed, 2000), false, 0x00);
    ExpectRoundTrip(RandomEvents(seed, 2000), true, 0x00);
    ExpectRoundTrip(RandomEvents(seed, 2000), true, 0xFF);  // the full ending needs no zeros behind it
  }
}

TEST(FastArith, MaxTotalWithWidthOneEvents) {
  std::vector<Event> events;
  // hi is a placeholder until the next loop sets it to lo + 1, which stays within the total
  // because lo is below it.
  for (uint32_t i = 0; i < 500; ++i) events.push_back({(i * 7919u) % kArithMaxTotal, 0, kArithMaxTotal});
  for (Event& e : events) e.hi = e.lo + 1;
  ExpectRoundTrip(events, false, 0x00);
}

TEST(FastArith, CarryTurnsHeldBackBitsAround) {
  // Events just below the middle hold back a 0 and ones; a high event then carries into them.
  std::vector<Event> events;
  for (int round = 0; round < 50; ++round) {
    // 499 to 502 of 1000 straddles the middle, so the next output bit stays undecided.
    for (int i = 0; i < 6; ++i) events.push_back({499, 502, 1000});
    events.push_back({999, 1000, 1000});
    events.push_back({0, 1, 1000});
  }
  bool sawCarry = false;
  {
    Stream s(4096);
    FastArithEncodeStart(s.arith);
    for (const Event& e : events) {
      const int32_t pendingBefore = s.arith->pending;
      // The offset the event adds to low, worked out before the encoder changes its state. With
      // range 0x10000, the event at 999 of 1000 gives 65470; a sum of 0x10000 or more no longer
      // fits in 16 bits and is a carry.
      const uint32_t a = e.lo * s.arith->range / e.tot;
      if (pendingBefore > 1 && s.arith->low + a >= 0x10000) sawCarry = true;
      FastArithEncode(s.arith, e.lo, e.hi, e.tot);
    }
  }
  // Without this the round trips below could pass on events that never cause the carry they are
  // meant to test.
  EXPECT_TRUE(sawCarry);
  ExpectRoundTrip(events, false, 0x00);
  ExpectRoundTrip(events, true, 0x00);
}

}  // namespace
