// The streams: compression fed in pieces of every size writes the one-call's bytes, a flush
// ends a frame, a finished stream is followed by a new one; the restore stream takes frames in
// pieces, stops exactly at a stream's end (so concatenated streams and whatever follows them can
// be read on), accepts a single archive, and holds a bounded number of blocks however long the
// input: a generated input through small blocks, never held whole.
#include <gtest/gtest.h>
#include <yurn.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "api/stream_accounting.h"
#include "frames/frame_header.h"
#include "frames/frame_words.h"
#include "frames/stream_header.h"
#include "helpers/frames_test_support.h"

namespace {

// Compresses data through a stream, in pieces of inPiece bytes and outPiece bytes of room, with
// op on the last piece (and, when flushAt is inside data, a flush there).
Bytes StreamCompress(const Bytes& data, const yurn_options& options, size_t inPiece, size_t outPiece,
                     size_t flushAt = SIZE_MAX) {
  yurn_compress_stream* stream = nullptr;
  EXPECT_EQ(yurn_compress_stream_create(&stream, &options), YURN_OK);
  Bytes packed, room(outPiece);
  yurn_in_buffer in = {data.data(), 0, 0};
  size_t pending = 1;
  bool flushed = false;
  for (int steps = 0; steps < 10000000; ++steps) {
    const size_t end = std::min({data.size(), in.pos + inPiece, flushed ? SIZE_MAX : flushAt});
    in.size = end;
    const bool last = end == data.size();
    int op = last ? YURN_STREAM_FINISH : YURN_STREAM_CONTINUE;
    if (!flushed && end == flushAt) op = YURN_STREAM_FLUSH;
    yurn_out_buffer out = {room.data(), room.size(), 0};
    EXPECT_EQ(yurn_compress_stream_step(stream, &out, &in, op, &pending), YURN_OK);
    packed.insert(packed.end(), room.begin(), room.begin() + out.pos);
    if (op == YURN_STREAM_FLUSH && in.pos == end && pending == 0) flushed = true;
    if (last && in.pos == data.size() && pending == 0) break;
  }
  yurn_compress_stream_free(stream);
  return packed;
}

TEST(FramesStream, PiecesOfAnySizeWriteTheOneCallsBytes) {
  const Bytes data = Text(20000);
  const yurn_options options = Options(3000, 3);
  const Bytes expected = CompressFrames(data, options);
  for (size_t inPiece : {1, 7, 2999, 3000, 3001, 50000}) {
    for (size_t outPiece : {1, 13, 1 << 16}) {
      if (inPiece == 1 && outPiece == 1) continue;
      EXPECT_EQ(StreamCompress(data, options, inPiece, outPiece), expected) << inPiece << " " << outPiece;
    }
  }
  EXPECT_EQ(StreamCompress({}, options, 1, 1), CompressFrames({}, options));
}

TEST(FramesStream, FlushEndsAFrame) {
  const Bytes data = Text(10000);
  const yurn_options options = Options(3000, 2);
  const Bytes flushed = StreamCompress(data, options, 1000, 4096, 4500);
  Bytes restored;
  ASSERT_EQ(RestoreFrames(flushed, &restored), YURN_OK);
  EXPECT_EQ(restored, data);
  std::vector<uint32_t> blocks;
  for (size_t at = 16; yurn::LoadLE32(&flushed[at]) != 0; at += 24 + yurn::LoadLE64(&flushed[at + 8])) {
    blocks.push_back(yurn::LoadLE32(&flushed[at]));
  }
  EXPECT_EQ(blocks, (std::vector<uint32_t>{3000, 1500, 3000, 2500}));
}

TEST(FramesStream, AFinishedStreamIsFollowedByANewOne) {
  const Bytes a = Text(5000), b = Text(2000, 9);
  const yurn_options options = Options(2048);
  yurn_compress_stream* stream = nullptr;
  ASSERT_EQ(yurn_compress_stream_create(&stream, &options), YURN_OK);
  Bytes packed, room(1 << 16);
  for (const Bytes* data : {&a, &b}) {
    yurn_in_buffer in = {data->data(), data->size(), 0};
    size_t pending = 1;
    while (pending != 0 || in.pos != in.size) {
      yurn_out_buffer out = {room.data(), room.size(), 0};
      ASSERT_EQ(yurn_compress_stream_step(stream, &out, &in, YURN_STREAM_FINISH, &pending), YURN_OK);
      packed.insert(packed.end(), room.begin(), room.begin() + out.pos);
    }
  }
  yurn_compress_stream_free(stream);
  const Bytes first = CompressFrames(a, options), second = CompressFrames(b, options);
  Bytes both = first;
  both.insert(both.end(), second.begin(), second.end());
  EXPECT_EQ(packed, both);
}

// Input that comes while a finished stream still waits for room belongs to the next stream: the
// end record written is the last byte of its stream.
TEST(FramesStream, InputAfterAFinishWaitsForTheNextStream) {
  const Bytes a = Text(3000), b = Text(2000, 9);
  Bytes both = a;
  both.insert(both.end(), b.begin(), b.end());
  const yurn_options options = Options(2048);
  yurn_compress_stream* stream = nullptr;
  ASSERT_EQ(yurn_compress_stream_create(&stream, &options), YURN_OK);
  Bytes expected = CompressFrames(a, options);
  const Bytes second = CompressFrames(b, options);
  Bytes packed, room(1 << 16);
  yurn_in_buffer in = {both.data(), a.size(), 0};
  yurn_out_buffer out = {room.data(), expected.size() - 10, 0};  // all but a part of the end record
  size_t pending = 0;
  ASSERT_EQ(yurn_compress_stream_step(stream, &out, &in, YURN_STREAM_FINISH, &pending), YURN_OK);
  packed.insert(packed.end(), room.begin(), room.begin() + out.pos);
  ASSERT_EQ(in.pos, a.size());
  ASSERT_EQ(pending, 10u);
  in.size = both.size();  // the caller's next input, given before the first stream is out
  for (int steps = 0; steps < 1000 && (pending != 0 || in.pos != in.size); ++steps) {
    out = {room.data(), room.size(), 0};
    ASSERT_EQ(yurn_compress_stream_step(stream, &out, &in, YURN_STREAM_FINISH, &pending), YURN_OK);
    packed.insert(packed.end(), room.begin(), room.begin() + out.pos);
  }
  yurn_compress_stream_free(stream);
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(packed, expected);
}

TEST(FramesStream, RestoreStopsExactlyAtEachStreamsEnd) {
  const Bytes a = Text(7000), b = Text(100, 4);
  Bytes joined = CompressFrames(a, Options(1000));
  const size_t firstEnd = joined.size();
  const Bytes second = CompressFrames(b, Options(64));
  joined.insert(joined.end(), second.begin(), second.end());
  const std::string after = "what follows";
  joined.insert(joined.end(), after.begin(), after.end());
  for (size_t piece : {1, 100, 1 << 20}) {
    yurn_restore_stream* stream = nullptr;
    ASSERT_EQ(yurn_restore_stream_create(&stream, nullptr), YURN_OK);
    Bytes restored, room(333);
    yurn_in_buffer in = {joined.data(), 0, 0};
    std::vector<size_t> ends;
    while (ends.size() < 2) {
      in.size = std::min(joined.size(), in.pos + piece);
      yurn_out_buffer out = {room.data(), room.size(), 0};
      int ended = 0;
      ASSERT_EQ(yurn_restore_stream_step(stream, &out, &in, 0, &ended), YURN_OK);
      restored.insert(restored.end(), room.begin(), room.begin() + out.pos);
      if (ended) {
        ends.push_back(in.pos);
        yurn_restore_stream_reset(stream);
      }
    }
    yurn_restore_stream_free(stream);
    EXPECT_EQ(ends[0], firstEnd);
    EXPECT_EQ(ends[1], joined.size() - after.size());
    Bytes expected = a;
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(restored, expected);
  }
}

TEST(FramesStream, RestoreTakesASingleArchiveWhole) {
  const Bytes data = Text(30000);
  const Bytes archive = CompressSingle(data, Options());
  EXPECT_EQ(StreamRestore(archive, 1000, 4096), data);
  Bytes damaged = archive;
  damaged[damaged.size() / 2] ^= 4;
  EXPECT_NE(StreamRestoreStatus(damaged), YURN_OK);
  EXPECT_EQ(StreamRestoreStatus(Bytes{'n', 'o', 'p', 'e', '!'}), YURN_NOT_AN_ARCHIVE);
  EXPECT_EQ(StreamRestoreStatus(Bytes{}), YURN_NOT_AN_ARCHIVE);
}

TEST(FramesStream, AFailureIsReturnedByEveryLaterCall) {
  Bytes stream = CompressFrames(Text(3000), Options(1000));
  stream[16 + 24 + 40] ^= 1;  // inside frame 0's archive
  yurn_restore_stream* restore = nullptr;
  ASSERT_EQ(yurn_restore_stream_create(&restore, nullptr), YURN_OK);
  Bytes room(1 << 16);
  yurn_in_buffer in = {stream.data(), stream.size(), 0};
  yurn_out_buffer out = {room.data(), room.size(), 0};
  int ended = 0, status = YURN_OK;
  while (status == YURN_OK && !ended) status = yurn_restore_stream_step(restore, &out, &in, 1, &ended);
  EXPECT_EQ(status, YURN_DAMAGED_ARCHIVE);
  EXPECT_EQ(out.pos, 0u);  // nothing of a frame that fails leaves the stream
  EXPECT_EQ(yurn_restore_stream_step(restore, &out, &in, 1, &ended), YURN_DAMAGED_ARCHIVE);
  yurn_restore_stream_free(restore);
}

// A frame header is only a promise: a hostile one announcing the longest archive of the longest
// block costs the reader room for the bytes that have come, not for the length it claims.
TEST(FramesStream, AnArchiveLengthIsNotHeldBeforeItsBytesCome) {
  Bytes stream(yurn::kStreamHeaderSize + yurn::kFrameHeaderSize + 1000, 0x5a);
  yurn::StreamHeader_Store(UINT32_MAX, stream.data());
  const yurn::FrameHeader claim = {UINT32_MAX, 0, yurn::FrameHeader_ArchiveBound(UINT32_MAX), 0};
  yurn::FrameHeader_Store(claim, 0, stream.data() + yurn::kStreamHeaderSize);
  yurn_restore_stream* restore = nullptr;
  ASSERT_EQ(yurn_restore_stream_create(&restore, nullptr), YURN_OK);
  Bytes room(1 << 10);
  yurn_in_buffer in = {stream.data(), stream.size(), 0};
  yurn_out_buffer out = {room.data(), room.size(), 0};
  int ended = 0;
  EXPECT_EQ(yurn_restore_stream_step(restore, &out, &in, 0, &ended), YURN_OK);
  EXPECT_EQ(in.pos, stream.size());
  EXPECT_LE(yurn::RestoreStream_PeakHeld(restore), 1u << 20);
  EXPECT_EQ(yurn_restore_stream_step(restore, &out, &in, 1, &ended), YURN_TRUNCATED);
  yurn_restore_stream_free(restore);
}

// A long input made piece by piece and checked piece by piece, through both streams at once.
TEST(FramesStream, ALongInputGoesThroughInBoundedMemory) {
  const uint64_t blockSize = 16 << 10;
  const int threads = 4;
  const size_t total = 24 << 20;
  const Bytes pattern = Text(1 << 20, 5);
  const yurn_options options = Options(blockSize, threads);
  yurn_compress_stream* compress = nullptr;
  yurn_restore_stream* restore = nullptr;
  ASSERT_EQ(yurn_compress_stream_create(&compress, &options), YURN_OK);
  ASSERT_EQ(yurn_restore_stream_create(&restore, &options), YURN_OK);
  Bytes packed(100000), restored(70000);
  size_t made = 0, checked = 0, pending = 1;
  int ended = 0;
  while (!ended) {
    // A piece of input, offset into the pattern so that blocks differ.
    const size_t piece = std::min<size_t>(total - made, 50000);
    Bytes input(piece);
    for (size_t i = 0; i < piece; ++i) input[i] = pattern[(made + i) % pattern.size()] ^ static_cast<uint8_t>((made + i) >> 20);
    yurn_in_buffer in = {input.data(), input.size(), 0};
    do {
      yurn_out_buffer out = {packed.data(), packed.size(), 0};
      const int op = made + piece == total ? YURN_STREAM_FINISH : YURN_STREAM_CONTINUE;
      ASSERT_EQ(yurn_compress_stream_step(compress, &out, &in, op, &pending), YURN_OK);
      yurn_in_buffer frames = {packed.data(), out.pos, 0};
      while (frames.pos < frames.size || (pending == 0 && in.pos == in.size && !ended)) {
        yurn_out_buffer back = {restored.data(), restored.size(), 0};
        ASSERT_EQ(yurn_restore_stream_step(restore, &back, &frames, 0, &ended), YURN_OK);
        for (size_t i = 0; i < back.pos; ++i, ++checked) {
          const uint8_t expected = pattern[checked % pattern.size()] ^ static_cast<uint8_t>(checked >> 20);
          ASSERT_EQ(restored[i], expected) << "at " << checked;
        }
        if (ended || (frames.pos == frames.size && back.pos == 0)) break;
      }
    } while (in.pos < in.size || (made + piece == total && pending != 0));
    made += piece;
  }
  EXPECT_EQ(checked, total);
  // What the streams held at most: the blocks in flight and waiting (twice the threads), the
  // block being filled and its frame: a bound of the block size, not of the input.
  const uint64_t perBlock = blockSize + yurn::kFrameHeaderSize + yurn::FrameHeader_ArchiveBound(blockSize);
  EXPECT_LE(yurn::CompressStream_PeakHeld(compress), (2 * threads + 2) * perBlock);
  EXPECT_LE(yurn::RestoreStream_PeakHeld(restore), (2 * threads + 2) * perBlock);
  yurn_compress_stream_free(compress);
  yurn_restore_stream_free(restore);
}

}  // namespace
