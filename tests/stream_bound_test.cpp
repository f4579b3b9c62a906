// The bound on what a coded stream can restore: its premise (no event that is not certain
// shrinks the range by less than range / total), that it is attained, that the most
// compressible inputs of every stage stay below it, and that a header claiming more is refused
// before anything is decoded.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "coding/bit_io.h"
#include "coding/fast_arith.h"
#include "driver/stream_bound.h"
#include "yurn.h"

using namespace yurn;

namespace {

TEST(StreamBound, NoUncertainEventShrinksTheRangeByLessThanRangeOverTotal) {
  // The widest intervals short of the whole total, at their two possible places, for every
  // range an event can meet.
  for (uint32_t total : {2u, 257u, 1025u, 8000u, 32255u, kArithMaxTotal}) {
    for (uint32_t range = 0x8001; range <= 0x10000; ++range) {
      for (uint32_t lo : {0u, 1u}) {
        const uint32_t hi = lo + total - 1;
        const uint32_t kept = hi * range / total - lo * range / total;
        ASSERT_LE(kept, range - range / total) << total << " " << range << " " << lo;
      }
    }
  }
}

TEST(StreamBound, TheEventsBetweenTwoBitsAreAttained) {
  // [1, total) of total from the widest range keeps the range above half for exactly
  // ArithEventsPerBit - 1 events; the next one shifts a bit out.
  for (uint32_t total : {257u, 1025u, kArithMaxTotal}) {
    std::vector<uint8_t> buffer(16);
    BitIO* bitio = BitIO_Init(buffer.data(), buffer.size());
    FastArith* arith = FastArithInit(bitio);
    FastArithEncodeStart(arith);
    const uint64_t events = ArithEventsPerBit(total);
    for (uint64_t k = 1; k < events; ++k) {
      FastArithEncode(arith, 1, total, total);
      ASSERT_GT(arith->range, 0x8000u) << total << " event " << k;
      ASSERT_EQ(arith->pending, 0) << total << " event " << k;
    }
    const uint32_t before = arith->range;
    FastArithEncode(arith, 1, total, total);
    EXPECT_GT(arith->range, before) << total << ": the last event renormalises";
    FastArithFree(arith);
    BitIO_Free(bitio);
  }
}

struct Extreme {
  const char* name;
  int coder;
  bool lzp;
  bool runTransform;
};

void PrintTo(const Extreme& e, std::ostream* os) { *os << e.name; }

class StreamBoundExtremes : public testing::TestWithParam<Extreme> {};

// Two million equal bytes cost next to nothing per byte in every stage; their archives must
// pass the header's check and restore.
TEST_P(StreamBoundExtremes, TheMostCompressibleInputsStayBelowTheBound) {
  const Extreme& e = GetParam();
  const std::string data(2'000'000, 'z');
  yurn_options options;
  yurn_options_init(&options);
  options.coder = e.coder;
  options.lzp = e.lzp;
  options.run_transform = e.runTransform;
  std::vector<unsigned char> archive(yurn_compress_bound(data.size()));
  size_t archiveSize = 0;
  ASSERT_EQ(yurn_compress(data.data(), data.size(), archive.data(), archive.size(), &archiveSize, &options), YURN_OK);
  yurn_archive_info info;
  yurn_archive_info_init(&info);
  ASSERT_EQ(yurn_inspect(archive.data(), archiveSize, &info), YURN_OK);
  ASSERT_NE(info.coder, YURN_CODER_STORED);
  const uint64_t coded = archiveSize - info.header_size - info.packed_size;
  EXPECT_LT(info.literal_count, StreamBound_Literals(coded, e.lzp));
  std::string restored(data.size(), '\0');
  size_t restoredSize = 0;
  ASSERT_EQ(yurn_restore(archive.data(), archiveSize, restored.data(), restored.size(), &restoredSize, &options),
            YURN_OK);
  EXPECT_EQ(restored, data);
}

INSTANTIATE_TEST_SUITE_P(Stages, StreamBoundExtremes,
                         testing::Values(Extreme{"Order0", 8, false, false}, Extreme{"Order8", 0, false, false},
                                         Extreme{"Loe", 9, false, false}, Extreme{"Lzp", 9, true, false},
                                         Extreme{"RunTransform", 9, false, true},
                                         Extreme{"LzpRunTransform", 14, true, true}),
                         [](const testing::TestParamInfo<Extreme>& info) { return std::string(info.param.name); });

// A header of coder 9 with no flags and no coded stream behind it.
std::vector<unsigned char> HeaderOnly(uint32_t length, uint8_t flags) {
  return {'Y', 'U', 'R', 'N', 9, 1, 9, flags, static_cast<unsigned char>(length >> 24),
          static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 8),
          static_cast<unsigned char>(length), 0, 0, 0, 0};
}

TEST(StreamBound, AHeaderClaimingMoreThanTheStreamHoldsIsRefusedUnread) {
  for (bool lzp : {false, true}) {
    const uint64_t most = StreamBound_Literals(0, lzp);
    ASSERT_LT(most, uint64_t{UINT32_MAX});
    yurn_archive_info info;
    yurn_archive_info_init(&info);
    const uint8_t flags = lzp ? YURN_FLAG_LZP : 0;
    EXPECT_EQ(yurn_inspect(HeaderOnly(static_cast<uint32_t>(most), flags).data(), 16, &info), YURN_OK);
    EXPECT_EQ(yurn_inspect(HeaderOnly(static_cast<uint32_t>(most + 1), flags).data(), 16, &info),
              YURN_DAMAGED_ARCHIVE);
    EXPECT_STREQ(info.problem, "the literal count exceeds what the coded stream can hold");
  }
  // An archive of 16 bytes claiming 4 GiB, refused before the output is asked for.
  std::vector<unsigned char> claim = HeaderOnly(UINT32_MAX, 0);
  size_t restoredSize = 0;
  EXPECT_EQ(yurn_restore(claim.data(), claim.size(), nullptr, 0, &restoredSize, nullptr), YURN_DAMAGED_ARCHIVE);
}

}  // namespace
