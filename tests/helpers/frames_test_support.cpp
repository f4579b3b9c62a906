/*
 * Builds repeatable test text and wraps the one-call and stepwise library calls in byte vectors.
 * The compress wrappers take their room from the library's bound functions, expect success and cut
 * the vector to the bytes written. RestoreFrames and StreamRestoreStatus hand the status back so a
 * test can expect a failure, while StreamRestore expects success at each step. Each stream wrapper
 * creates, steps and frees its own restore object within one call.
 */
#include "helpers/frames_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

void KeepLine(void* user, const char* message) { *static_cast<std::string*>(user) = message; }

}  // namespace

Bytes Text(size_t n, uint32_t seed) {
  static const char* const kWords[] = {"the",   "frame", "of",     "block", "stream", "and",   "a",
                                       "model", "coder", "order",  "with",  "every",  "byte",  "check",
                                       "into",  "from",  "length", "run",   "match",  "table", "escape"};
  Bytes text;
  text.reserve(n);
  uint32_t state = seed * 2654435761u + 12345;
  while (text.size() < n) {
    state = state * 1103515245u + 12345;
    // The low bits of such a generator repeat after short periods, so the pick uses the upper 16.
    const uint32_t pick = state >> 16;
    std::string piece = kWords[pick % (sizeof kWords / sizeof *kWords)];
    // The newline test comes first: a pick of 221, a multiple of both 13 and 17, ends a line,
    // while 34 gives the number "34,".
    if (pick % 13 == 0) piece += "\n";
    else if (pick % 17 == 0) piece = std::to_string(pick % 1000) + ",";
    piece += ' ';
    text.insert(text.end(), piece.begin(), piece.end());
  }
  // The last piece may run past n, so it is cut there, even in mid-word.
  text.resize(n);
  return text;
}

yurn_options Options(uint64_t blockSize, int threads) {
  yurn_options options;
  yurn_options_init(&options);
  options.block_size = blockSize;
  options.threads = threads;
  return options;
}

// options keeps the bare pointer, so *line must outlive the calls made with these options.
void CatchFailure(yurn_options* options, std::string* line) {
  options->failure = KeepLine;
  options->user = line;
}

Bytes CompressFrames(const Bytes& data, const yurn_options& options) {
  Bytes stream(yurn_frames_bound(data.size(), &options));
  size_t written = 0;
  EXPECT_EQ(yurn_compress_frames(data.data(), data.size(), stream.data(), stream.size(), &written, &options), YURN_OK);
  stream.resize(written);
  return stream;
}

Bytes CompressSingle(const Bytes& data, const yurn_options& options) {
  Bytes archive(yurn_compress_bound(data.size()));
  size_t written = 0;
  EXPECT_EQ(yurn_compress(data.data(), data.size(), archive.data(), archive.size(), &written, &options), YURN_OK);
  archive.resize(written);
  return archive;
}

int RestoreFrames(const Bytes& stream, Bytes* restored, const yurn_options* options, size_t capacity) {
  // The default capacity of SIZE_MAX cannot be allocated, so the room is also held to 64 times the
  // stream plus 4096: 100 bytes of stream give at most 10496.
  restored->assign(std::min<size_t>(capacity, 64 * stream.size() + 4096), 0);
  size_t size = 0;
  const int status = yurn_restore(stream.data(), stream.size(), restored->data(), restored->size(), &size, options);
  restored->resize(status == YURN_OK ? size : 0);
  return status;
}

Bytes StreamRestore(const Bytes& stream, size_t inPiece, size_t outPiece, const yurn_options* options) {
  yurn_restore_stream* restore = nullptr;
  EXPECT_EQ(yurn_restore_stream_create(&restore, options), YURN_OK);
  Bytes restored, room(outPiece);
  yurn_in_buffer in = {stream.data(), 0, 0};
  int ended = 0;
  // The step limit turns a restore that stops advancing into a failed check of ended instead of a
  // hang.
  for (int steps = 0; !ended && steps < 10000000; ++steps) {
    // in.size is an end offset, not a count: with pos 10 and pieces of 4 it becomes 14, and bytes
    // left unread are offered again.
    in.size = std::min(stream.size(), in.pos + inPiece);
    yurn_out_buffer out = {room.data(), room.size(), 0};
    const int status = yurn_restore_stream_step(restore, &out, &in, in.size == stream.size(), &ended);
    EXPECT_EQ(status, YURN_OK);
    if (status != YURN_OK) break;
    restored.insert(restored.end(), room.begin(), room.begin() + out.pos);
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(in.pos, stream.size());
  yurn_restore_stream_free(restore);
  return restored;
}

int StreamRestoreStatus(const Bytes& stream, const yurn_options* options) {
  yurn_restore_stream* restore = nullptr;
  EXPECT_EQ(yurn_restore_stream_create(&restore, options), YURN_OK);
  Bytes room(1 << 16);
  yurn_in_buffer in = {stream.data(), stream.size(), 0};
  int ended = 0, status = YURN_OK;
  while (status == YURN_OK && !ended) {
    // Each step writes over the same room, because just the status matters here.
    yurn_out_buffer out = {room.data(), room.size(), 0};
    status = yurn_restore_stream_step(restore, &out, &in, 1, &ended);
  }
  yurn_restore_stream_free(restore);
  return status;
}
