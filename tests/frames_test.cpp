// Framed streams through the public API: round trips of one frame, many frames and none, the
// same bytes for every thread count, each frame's archive restored as a single archive,
// concatenated streams, and every kind of damage refused: cuts at and around every frame
// boundary, damaged headers, frames dropped, repeated or moved, a sound archive under a block
// check that fails, and any bit flipped anywhere.
#include <gtest/gtest.h>
#include <yurn.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "frames/block_crc.h"
#include "frames/end_record.h"
#include "frames/frame_header.h"
#include "frames/frame_words.h"
#include "frames/stream_header.h"
#include "helpers/frames_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The stream's layout as the format's page describes it, read independently of the library.
struct Layout {
  std::vector<size_t> frames;  // offsets of the frame headers
  // Offset of the 24-byte end record. It stays 16, right after the stream header, when the stream
  // has no frames.
  size_t endRecord = 0;
};

// Walks the stream by its stored lengths: past the 16-byte stream header, then from one 24-byte
// frame header to the next by adding the archive length kept at byte 8. Nothing here checks
// bounds, so pass only a whole, sound stream, not a cut or damaged one.
Layout ReadLayout(const Bytes& stream) {
  Layout layout;
  size_t at = 16;
  // A zero first word marks the end record, so the walk needs no frame count.
  while (yurn::LoadLE32(&stream[at]) != 0) {
    layout.frames.push_back(at);
    at += 24 + yurn::LoadLE64(&stream[at + 8]);
  }
  layout.endRecord = at;
  // The end record must close the stream exactly. For an empty stream that is 16 + 24 = 40 bytes.
  EXPECT_EQ(at + 24, stream.size());
  return layout;
}

// The bytes of the half-open range [from, to). Both offsets must lie within bytes, with from no
// greater than to.
Bytes Slice(const Bytes& bytes, size_t from, size_t to) { return Bytes(bytes.begin() + from, bytes.begin() + to); }

Bytes Join(const std::vector<Bytes>& parts) {
  Bytes joined;
  for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

TEST(FramesFormat, EmptyStreamIsHeaderAndEndRecord) {
  // The worked bytes of the format's page: a stream of blocks of 16 MiB that holds nothing.
  const Bytes expected = {0x89, 0x59, 0x52, 0x46, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x4f, 0x6c,
                          0x8c, 0x2e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0xca, 0xc1, 0xa3};
  const Bytes stream = CompressFrames({}, Options());
  EXPECT_EQ(stream, expected);
  // Starts with one byte in it, so that the emptiness checked below must come from the restore and
  // not from the vector's initial state.
  Bytes restored = {1};
  EXPECT_EQ(RestoreFrames(stream, &restored), YURN_OK);
  EXPECT_TRUE(restored.empty());
}

TEST(FramesFormat, BlockCheckCoversEveryByte) {
  // The common CRC-32 check value, which the single archive's CRC leaves at 0 under 16 bytes.
  const char* digits = "123456789";
  EXPECT_EQ(yurn::BlockCrc(reinterpret_cast<const uint8_t*>(digits), 9), 0xCBF43926u);
  const Bytes text = Text(1000);
  // A check over the first 333 bytes, extended by the other 667, must equal the check over all
  // 1000 in one go. Code that checks a block piece by piece relies on this.
  EXPECT_EQ(yurn::BlockCrc_Extend(yurn::BlockCrc(text.data(), 333), text.data() + 333, 667),
            yurn::BlockCrc(text.data(), 1000));
}

struct RoundTrip {
  size_t size;
  uint64_t blockSize;
};

class FramesRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// The output of one thread is the reference: seven threads must give the same bytes, and the later
// checks then need to look at that one stream only.
TEST_P(FramesRoundTrip, RestoresAndMatchesOneThread) {
  const RoundTrip& c = GetParam();
  const Bytes data = Text(c.size);
  yurn_options one = Options(c.blockSize, 1);
  yurn_options many = Options(c.blockSize, 7);
  const Bytes stream = CompressFrames(data, one);
  EXPECT_EQ(CompressFrames(data, many), stream);
  EXPECT_LE(stream.size(), yurn_frames_bound(data.size(), &one));
  const Layout layout = ReadLayout(stream);
  // The quotient rounded up: 4097 bytes in blocks of 4096 give 8192 / 4096 = 2 frames, while 4096
  // bytes give 8191 / 4096 = 1.
  EXPECT_EQ(layout.frames.size(), (c.size + c.blockSize - 1) / c.blockSize);
  // The thread counts for restoring differ from the 7 used for packing, since a stream must not
  // depend on how many threads made it.
  for (int threads : {1, 5}) {
    Bytes restored;
    yurn_options options = Options(c.blockSize, threads);
    ASSERT_EQ(RestoreFrames(stream, &restored, &options), YURN_OK);
    EXPECT_EQ(restored, data);
  }
  EXPECT_EQ(StreamRestore(stream, 7, 5), data);
}

// Sizes just below, at and just above one block; 30000 bytes for eight frames, the last one short;
// 3000 frames of a single byte; and data far smaller than its block.
INSTANTIATE_TEST_SUITE_P(Sizes, FramesRoundTrip,
                         ::testing::Values(RoundTrip{1, 4096}, RoundTrip{4095, 4096}, RoundTrip{4096, 4096},
                                           RoundTrip{4097, 4096}, RoundTrip{30000, 4096}, RoundTrip{3000, 1},
                                           RoundTrip{100000, 16 << 20}));

TEST(Frames, EachFrameHoldsTheSingleArchiveOfItsBlock) {
  const Bytes data = Text(20000);
  const uint64_t blockSize = 6000;
  // Each variant lists coder, lzp and run_transform, in that order.
  for (const std::vector<int>& variant : std::vector<std::vector<int>>{{9, 0, 1}, {3, 1, 1}, {12, 0, 0}}) {
    yurn_options options = Options(blockSize);
    options.coder = variant[0];
    options.lzp = variant[1];
    options.run_transform = variant[2];
    const Bytes stream = CompressFrames(data, options);
    const Layout layout = ReadLayout(stream);
    ASSERT_EQ(layout.frames.size(), 4u);
    for (size_t i = 0; i < layout.frames.size(); ++i) {
      const size_t at = layout.frames[i];
      // The archive begins right after the 24-byte frame header and runs for the length that the
      // header keeps at byte 8.
      const Bytes archive = Slice(stream, at + 24, at + 24 + yurn::LoadLE64(&stream[at + 8]));
      // The minimum shortens the last block: frame 3 covers bytes 18000 to 20000, not 24000.
      const Bytes block = Slice(data, i * blockSize, std::min<size_t>(data.size(), (i + 1) * blockSize));
      EXPECT_EQ(archive, CompressSingle(block, options)) << "frame " << i;
      Bytes restored(block.size());
      size_t restoredSize = 0;
      // The frame's archive is restored with no framing around it and no options, into a buffer of
      // exactly the block's size.
      EXPECT_EQ(yurn_restore(archive.data(), archive.size(), restored.data(), restored.size(), &restoredSize, nullptr),
                YURN_OK);
      EXPECT_EQ(restored, block);
    }
  }
}

// The 64 bytes are the 16-byte stream header, one 24-byte frame header and the 24-byte end record.
// The sizes all fit in one default block, so there is never a second frame header to pay for.
TEST(Frames, OneBlockCostsAtMost64BytesMoreThanItsSingleArchive) {
  for (size_t size : {0, 1, 15, 16, 17, 5000, 100000}) {
    const Bytes data = Text(size);
    EXPECT_LE(CompressFrames(data, Options()).size(), CompressSingle(data, Options()).size() + 64) << size;
  }
}

TEST(Frames, ConcatenatedStreamsRestoreToTheirConcatenation) {
  const Bytes a = Text(9000), b = Text(3000, 7);
  // 9000 bytes in blocks of 4096 make three frames, the empty stream none, and 3000 bytes in
  // blocks of 1000 three more. The empty stream in the middle shows that an end record does not
  // end the whole input.
  const Bytes joined = Join({CompressFrames(a, Options(4096)), CompressFrames({}, Options()), CompressFrames(b, Options(1000))});
  Bytes restored;
  ASSERT_EQ(RestoreFrames(joined, &restored), YURN_OK);
  EXPECT_EQ(restored, Join({a, b}));
  yurn_archive_info info;
  yurn_archive_info_init(&info);
  ASSERT_EQ(yurn_inspect(joined.data(), joined.size(), &info), YURN_OK);
  EXPECT_EQ(info.kind, YURN_KIND_FRAMED);
  EXPECT_EQ(info.stream_count, 3u);
  EXPECT_EQ(info.frame_count, 3u + 3u);
  EXPECT_EQ(info.original_size, a.size() + b.size());
  EXPECT_EQ(info.archive_size, joined.size());
  // The block size reported is that of the first stream. The empty stream's default is larger and
  // the last stream's 1000 is smaller.
  EXPECT_EQ(info.block_size, 4096u);
  EXPECT_EQ(info.unchecked_bytes, 0u);
  // Bytes after a stream that begin no stream are damage, not data.
  Bytes trailing = joined;
  trailing.push_back(0);
  EXPECT_EQ(RestoreFrames(trailing, &restored), YURN_DAMAGED_ARCHIVE);
}

TEST(Frames, EveryCutIsTruncation) {
  // A small stream of four frames: every length short of the whole, at the boundaries and
  // between them, through the one-call restore and the stream alike.
  const Bytes stream = CompressFrames(Text(1000), Options(300));
  // The loop stops one byte short of the whole stream, which would restore. A cut right before the
  // end record leaves every frame complete and must still count as truncated.
  for (size_t cut = 0; cut < stream.size(); ++cut) {
    const Bytes cutShort = Slice(stream, 0, cut);
    // The first four bytes identify a stream. With fewer of them, the empty input included,
    // nothing shows that this was a stream at all.
    const int expected = cut < 4 ? YURN_NOT_AN_ARCHIVE : YURN_TRUNCATED;
    Bytes restored;
    EXPECT_EQ(RestoreFrames(cutShort, &restored), expected) << "cut at " << cut;
    EXPECT_EQ(StreamRestoreStatus(cutShort), expected) << "cut at " << cut;
  }
}

TEST(Frames, EveryBitFlippedFails) {
  const Bytes data = Text(700);
  const Bytes stream = CompressFrames(data, Options(250));
  // Counts bits over the whole stream: bit 35, for one, is in byte 4 under mask 8. Only success is
  // ruled out, because the status depends on where the flip falls.
  for (size_t bit = 0; bit < 8 * stream.size(); ++bit) {
    Bytes damaged = stream;
    damaged[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    Bytes restored;
    EXPECT_NE(RestoreFrames(damaged, &restored), YURN_OK) << "bit " << bit;
  }
}

TEST(Frames, DamageNamesTheFrameAndItsOffset) {
  const Bytes stream = CompressFrames(Text(1000), Options(300));
  const Layout layout = ReadLayout(stream);
  struct Case {
    // Offset of the byte to damage.
    size_t at;
    int status;
    // How the failure message must begin. An empty string accepts any message, or none.
    std::string failure;
  };
  // One place in each part of the stream: the identifying bytes, the version byte, the rest of the
  // stream header, a frame header, an archive (byte 40 of a frame is byte 16 of its archive) and
  // the end record. Byte 9 of a frame header belongs to the archive length, so the flip changes
  // that length by 4096; the header must be reported as damaged before the wrong length is
  // followed.
  const std::vector<Case> cases = {
      {1, YURN_NOT_AN_ARCHIVE, ""},
      {4, YURN_OTHER_VERSION, "At offset 0: "},
      {9, YURN_DAMAGED_ARCHIVE, "At offset 0: Damaged archive: the stream header is damaged"},
      {layout.frames[2] + 9, YURN_DAMAGED_ARCHIVE, "Frame 2 at offset " + std::to_string(layout.frames[2]) + ": Damaged archive: the frame header"},
      {layout.frames[1] + 40, YURN_DAMAGED_ARCHIVE, "Frame 1 at offset " + std::to_string(layout.frames[1]) + ": "},
      {layout.endRecord + 9, YURN_DAMAGED_ARCHIVE, "At offset " + std::to_string(layout.endRecord) + ": Damaged archive: the stream check fails"},
  };
  for (const Case& c : cases) {
    Bytes damaged = stream;
    damaged[c.at] ^= 0x10;
    std::string failure;
    Bytes restored;
    yurn_options options = Options();
    CatchFailure(&options, &failure);
    EXPECT_EQ(RestoreFrames(damaged, &restored, &options), c.status) << "byte " << c.at;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(failure.rfind(c.failure, 0), 0u) << failure;
  }
}

// Another version may lay its header out otherwise (a shorter one, say): its version byte alone
// decides, however few bytes follow it, in the buffer and in the stream alike.
TEST(Frames, AnotherVersionIsToldByItsVersionByte) {
  // Eight bytes are fewer than a 16-byte header of version 1. With version byte 1 a stream cut
  // here would be truncated, so the version has to be judged before the length.
  const Bytes stream = {0x89, 0x59, 0x52, 0x46, 2, 0, 0, 0};
  Bytes restored;
  EXPECT_EQ(RestoreFrames(stream, &restored), YURN_OTHER_VERSION);
  EXPECT_EQ(StreamRestoreStatus(stream), YURN_OTHER_VERSION);
}

TEST(Frames, FramesDroppedRepeatedOrMovedFail) {
  const Bytes stream = CompressFrames(Text(1000), Options(300));
  const Layout layout = ReadLayout(stream);
  std::vector<Bytes> frames;
  for (size_t i = 0; i < layout.frames.size(); ++i) {
    // Each piece is a frame header with its archive, up to the next header or, for the last frame,
    // up to the end record.
    frames.push_back(Slice(stream, layout.frames[i], i + 1 < layout.frames.size() ? layout.frames[i + 1] : layout.endRecord));
  }
  const Bytes head = Slice(stream, 0, 16), tail = Slice(stream, layout.endRecord, stream.size());
  // In turn: the last frame dropped, the first dropped, the last repeated, the first repeated, the
  // first two swapped and the last two swapped. Without the last frame, the others still stand in
  // their own places, so it takes the end record to show that one is gone.
  const std::vector<std::vector<size_t>> orders = {{0, 1, 2}, {1, 2, 3}, {0, 1, 2, 3, 3}, {0, 0, 1, 2, 3}, {1, 0, 2, 3}, {0, 1, 3, 2}};
  for (const std::vector<size_t>& order : orders) {
    std::vector<Bytes> parts = {head};
    for (size_t i : order) parts.push_back(frames[i]);
    parts.push_back(tail);
    Bytes restored;
    EXPECT_EQ(RestoreFrames(Join(parts), &restored), YURN_DAMAGED_ARCHIVE);
    EXPECT_EQ(StreamRestoreStatus(Join(parts)), YURN_DAMAGED_ARCHIVE);
  }
}

TEST(Frames, SoundArchiveUnderAFailingBlockCheck) {
  // Frame 1's block check changed, its header check and the stream check made anew: every
  // header is sound and so is the archive, but the block is not what the frame promises.
  Bytes stream = CompressFrames(Text(1000), Options(300));
  const Layout layout = ReadLayout(stream);
  const uint8_t* at = &stream[layout.frames[1]];
  // The fields are copied out before the header is written back over the same bytes. Flipping the
  // lowest bit of the second word changes the block check and leaves the other fields as they
  // were.
  const yurn::FrameHeader header = {yurn::LoadLE32(at), yurn::LoadLE32(at + 4) ^ 1, yurn::LoadLE64(at + 8),
                                    yurn::LoadLE32(at + 16)};
  // The frame's index goes into the store along with the fields, so it must be this frame's own
  // place in the stream, 1.
  yurn::FrameHeader_Store(header, 1, &stream[layout.frames[1]]);
  // The stream check covers the stream header and then each frame header in order, not the
  // archives. It has to be computed after the changed header is stored, or the end record would
  // fail first and hide the mismatch under test.
  yurn::StreamCheck check;
  check.Add(stream.data(), 16);
  for (size_t frame : layout.frames) check.Add(&stream[frame], 24);
  // The end record states the frame count and the total original size, here 4 and 1000, both
  // unchanged.
  yurn::EndRecord_Store({layout.frames.size(), 1000}, check, &stream[layout.endRecord]);
  std::string failure;
  yurn_options options = Options();
  CatchFailure(&options, &failure);
  Bytes restored;
  // This status is distinct from YURN_DAMAGED_ARCHIVE, which the other damage to frames gives.
  EXPECT_EQ(RestoreFrames(stream, &restored, &options), YURN_CRC_MISMATCH);
  EXPECT_EQ(failure, "Frame 1 at offset " + std::to_string(layout.frames[1]) + ": Damaged archive: the block fails its CRC32 check");
  EXPECT_EQ(StreamRestoreStatus(stream), YURN_CRC_MISMATCH);
}

TEST(Frames, InspectReadsTheHeadersAlone) {
  const Bytes data = Text(10000);
  yurn_options options = Options(3000);
  options.coder = 4;
  const Bytes stream = CompressFrames(data, options);
  yurn_archive_info info;
  yurn_archive_info_init(&info);
  ASSERT_EQ(yurn_inspect(stream.data(), stream.size(), &info), YURN_OK);
  EXPECT_EQ(info.kind, YURN_KIND_FRAMED);
  EXPECT_EQ(info.original_size, data.size());
  EXPECT_EQ(info.frame_count, 4u);
  EXPECT_EQ(info.stream_count, 1u);
  EXPECT_EQ(info.block_size, 3000u);
  EXPECT_EQ(info.version, 1);
  EXPECT_EQ(info.coder, 4);
  EXPECT_EQ(info.flags, YURN_FLAG_RUN_TRANSFORM);
  // One byte less cuts into the end record, and inspection must report that even though all frame
  // headers are there.
  const Bytes cut = Slice(stream, 0, stream.size() - 1);
  EXPECT_EQ(yurn_inspect(cut.data(), cut.size(), &info), YURN_TRUNCATED);
  EXPECT_NE(info.problem, nullptr);
}

TEST(Frames, PreconditionAndOptionFailures) {
  const Bytes data = Text(5000), primer = Text(3000, 3);
  yurn_options options = Options(2000);
  // The options only point at the primer's bytes, so primer must outlive the calls that use them.
  options.precondition = primer.data();
  options.precondition_size = primer.size();
  const Bytes stream = CompressFrames(data, options);
  Bytes restored;
  // Without the primer the restore must say what is lacking, not report damage.
  EXPECT_EQ(RestoreFrames(stream, &restored), YURN_PRECONDITION_NEEDED);
  ASSERT_EQ(RestoreFrames(stream, &restored, &options), YURN_OK);
  EXPECT_EQ(restored, data);

  // Starting from fresh options also drops the precondition set above.
  options = Options();
  options.block_size = YURN_MAX_BLOCK_SIZE + 1;
  size_t written = 0;
  Bytes out(1000);
  EXPECT_EQ(yurn_compress_frames(data.data(), data.size(), out.data(), out.size(), &written, &options), YURN_BAD_OPTIONS);
  options = Options();
  options.coder = 20;
  // A bad coder is refused even with no data to compress. Coders run from 0 to 19.
  EXPECT_EQ(yurn_compress_frames(data.data(), 0, out.data(), out.size(), &written, &options), YURN_BAD_OPTIONS);
  options = Options(1000);
  EXPECT_EQ(yurn_compress_frames(data.data(), data.size(), out.data(), 100, &written, &options), YURN_OUTPUT_TOO_SMALL);
  // When the output is too small, written holds the size the whole stream needs, so a caller can
  // allocate that much and try again.
  EXPECT_EQ(written, CompressFrames(data, options).size());
  EXPECT_EQ(RestoreFrames(CompressFrames(data, options), &restored, nullptr, 10), YURN_OUTPUT_TOO_SMALL);
}

// What the callbacks saw, and on which threads.
struct Seen {
  // Taken when the object is made, so a Seen must be created on the thread that will call the
  // library.
  std::thread::id caller = std::this_thread::get_id();
  // Set by the report or progress callback if it runs on another thread, and never cleared again.
  bool elsewhere = false;
  std::vector<std::string> lines;
  std::vector<std::pair<uint64_t, uint64_t>> progress;
  std::string failure;
  int cancelAfter = -1;  // progress calls before the one that cancels; -1: never
};

// Options whose callbacks record into seen. The lambdas capture nothing, so they convert to plain
// function pointers and reach their state through user; seen must therefore outlive every call
// made with these options.
yurn_options Watched(Seen* seen, uint64_t blockSize, int threads) {
  yurn_options options = Options(blockSize, threads);
  options.user = seen;
  options.report = [](void* user, const char* text) {
    Seen* s = static_cast<Seen*>(user);
    s->elsewhere |= std::this_thread::get_id() != s->caller;
    s->lines.emplace_back(text);
  };
  options.progress = [](void* user, uint64_t done, uint64_t total) -> int {
    Seen* s = static_cast<Seen*>(user);
    s->elsewhere |= std::this_thread::get_id() != s->caller;
    s->progress.emplace_back(done, total);
    // The current call is already recorded when the count is compared: cancelAfter 0 cancels the
    // first call, and 3 lets three pass and cancels the fourth.
    return s->cancelAfter >= 0 && static_cast<int>(s->progress.size()) > s->cancelAfter ? 1 : 0;
  };
  options.failure = [](void* user, const char* message) { static_cast<Seen*>(user)->failure = message; };
  return options;
}

TEST(Frames, CallbacksRunOnTheCallingThreadInFrameOrder) {
  const Bytes data = Text(40000);
  Seen packing;
  const Bytes stream = CompressFrames(data, Watched(&packing, 5000, 4));
  Seen restoring;
  Bytes restored;
  // The block size of 0 is no obstacle here, since the frames carry what restoring needs.
  yurn_options options = Watched(&restoring, 0, 4);
  ASSERT_EQ(RestoreFrames(stream, &restored, &options), YURN_OK);
  for (Seen* seen : {&packing, &restoring}) {
    EXPECT_FALSE(seen->elsewhere);
    ASSERT_FALSE(seen->progress.empty());
    // Progress counts original bytes in both directions, so packing and restoring end on the same
    // pair.
    EXPECT_EQ(seen->progress.back(), std::make_pair(uint64_t{40000}, uint64_t{40000}));
    // Equal neighbours are allowed; only a step backwards fails.
    for (size_t i = 1; i < seen->progress.size(); ++i) EXPECT_LE(seen->progress[i - 1].first, seen->progress[i].first);
  }
  EXPECT_EQ(packing.lines.front(), "Compressing...\n");
  // Each frame's lines come together, frames in order.
  std::string order;
  // Skips the opening line and keeps the first eight characters of each report, the length of
  // "Frame 0:". That works while frame numbers have one digit; 40000 bytes in blocks of 5000 make
  // frames 0 to 7. The joined string also shows that each frame reports exactly once.
  for (size_t i = 1; i < packing.lines.size(); ++i) order += packing.lines[i].substr(0, 8);
  EXPECT_EQ(order, "Frame 0:Frame 1:Frame 2:Frame 3:Frame 4:Frame 5:Frame 6:Frame 7:");
  EXPECT_EQ(restoring.lines.back(), "CRC32 checked Ok\n");
}

TEST(Frames, ProgressCancels) {
  const Bytes data = Text(40000);
  for (int after : {0, 3}) {
    Seen seen;
    seen.cancelAfter = after;
    yurn_options options = Watched(&seen, 5000, 3);
    // Room for the largest possible stream, so that a lack of space cannot be what stops the call.
    Bytes stream(yurn_frames_bound(data.size(), &options));
    size_t written = 0;
    EXPECT_EQ(yurn_compress_frames(data.data(), data.size(), stream.data(), stream.size(), &written, &options),
              YURN_CANCELLED);
    EXPECT_EQ(seen.failure, "cancelled by the progress callback");
  }
  const Bytes stream = CompressFrames(data, Options(5000));
  Seen seen;
  seen.cancelAfter = 1;
  yurn_options options = Watched(&seen, 0, 3);
  Bytes restored;
  EXPECT_EQ(RestoreFrames(stream, &restored, &options), YURN_CANCELLED);
  // The same Seen is used again without clearing its progress, which already holds more than one
  // entry, so the stream is cancelled at its first progress call.
  EXPECT_EQ(StreamRestoreStatus(stream, &options), YURN_CANCELLED);
}

}  // namespace
