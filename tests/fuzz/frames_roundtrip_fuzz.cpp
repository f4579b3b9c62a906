// Compresses arbitrary bytes into framed streams and restores them. The first four bytes choose:
// the coder (byte 0 mod 20); LZP (1), no run transform (2) and LRU (4) by the bits of byte 1;
// the block size, 1 + 16 × byte 2; the pieces the compression stream is fed, 1 + byte 3. The
// data is the rest. One thread, three threads and the stream must write the same bytes, and
// the one-call restore and the restore stream must give the data back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_restore.h"
#include "yurn.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes CompressFrames(const uint8_t* data, size_t size, yurn_options options, int threads) {
  options.threads = threads;
  Bytes stream(yurn_frames_bound(size, &options));
  size_t written = 0;
  if (yurn_compress_frames(data, size, stream.data(), stream.size(), &written, &options) != YURN_OK) std::abort();
  stream.resize(written);
  return stream;
}

Bytes CompressStream(const uint8_t* data, size_t size, const yurn_options& options, size_t piece) {
  yurn_compress_stream* stream = nullptr;
  if (yurn_compress_stream_create(&stream, &options) != YURN_OK) std::abort();
  Bytes packed;
  unsigned char room[97];
  yurn_in_buffer in = {data, 0, 0};
  size_t pending = 1;
  while (in.pos < size || pending != 0) {
    in.size = in.pos + piece < size ? in.pos + piece : size;
    yurn_out_buffer out = {room, sizeof room, 0};
    const int op = in.size == size ? YURN_STREAM_FINISH : YURN_STREAM_CONTINUE;
    if (yurn_compress_stream_step(stream, &out, &in, op, &pending) != YURN_OK) std::abort();
    packed.insert(packed.end(), room, room + out.pos);
    if (op == YURN_STREAM_CONTINUE) pending = 1;
  }
  yurn_compress_stream_free(stream);
  return packed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size < 4) return 0;
  yurn_options options;
  yurn_options_init(&options);
  options.model_memory_budget = fuzz::kModelBudget;
  options.coder = bytes[0] % YURN_CODER_COUNT;
  options.lzp = (bytes[1] & 1) != 0;
  options.run_transform = (bytes[1] & 2) == 0;
  options.lru = (bytes[1] & 4) != 0;
  options.block_size = 1 + 16u * bytes[2];
  options.threads = 2;
  const size_t piece = 1 + bytes[3];
  const uint8_t* data = bytes + 4;
  const size_t length = size - 4;

  const Bytes one = CompressFrames(data, length, options, 1);
  if (CompressFrames(data, length, options, 3) != one) std::abort();
  if (CompressStream(data, length, options, piece) != one) std::abort();

  Bytes restored(length + 1);
  size_t restoredSize = 0;
  if (yurn_restore(one.data(), one.size(), restored.data(), length, &restoredSize, &options) != YURN_OK) std::abort();
  if (restoredSize != length || (length != 0 && std::memcmp(restored.data(), data, length) != 0)) std::abort();
  Bytes streamed;
  if (!fuzz::StreamRestore(one.data(), one.size(), options, &streamed)) std::abort();
  if (streamed.size() != length || (length != 0 && std::memcmp(streamed.data(), data, length) != 0)) std::abort();
  return 0;
}
