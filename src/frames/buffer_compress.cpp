/*
 * Cuts the input into blocks, has a FrameWriter code them on several threads and copies the
 * finished frames into the caller's buffer. BufferCompress submits, collects and drains in turn,
 * then waits for the blocks still busy before it ends the stream. BoundedOutput goes on counting
 * once the buffer is full, so a call that does not fit still learns the whole size.
 */
#include "frames/buffer_compress.h"

#include <algorithm>

#include "frames/caller_hooks.h"
#include "frames/end_record.h"
#include "frames/frame_header.h"
#include "frames/frame_writer.h"
#include "frames/stream_header.h"
#include "frames/thread_count.h"

namespace yurn {

namespace {

// Writes what the writer has ready into dst; once dst is full, only counts it.
class BoundedOutput {
 public:
  BoundedOutput(uint8_t* dst, size_t capacity) : dst_(dst), capacity_(capacity) {}
  void DrainFrom(FrameWriter* writer) {
    while (writer->Ready()) {
      if (written_ < capacity_) {
        written_ += writer->Drain(dst_ + written_, capacity_ - written_);
      } else {
        // With a capacity of 10 and a stream of 25 bytes, written_ stops at 10 and needed_ grows
        // to 15, so Total gives 25. A stream of exactly 10 leaves needed_ at 0 and is no overflow.
        needed_ += writer->Drain(nullptr, SIZE_MAX);
      }
    }
  }
  bool Overflowed() const { return needed_ != 0; }
  uint64_t Total() const { return written_ + needed_; }

 private:
  uint8_t* dst_;
  size_t capacity_;
  size_t written_ = 0;
  uint64_t needed_ = 0;
};

}  // namespace

uint64_t BufferCompress_Bound(uint64_t size, uint32_t blockSize) {
  const uint64_t fixed = kStreamHeaderSize + kEndRecordSize;
  const uint64_t whole = size / blockSize;
  const uint64_t rest = size % blockSize;
  const uint64_t perBlock = kFrameHeaderSize + FrameHeader_ArchiveBound(blockSize);
  // Dividing tests the product for overflow without forming it. blockSize must not be 0.
  if (whole != 0 && perBlock > (UINT64_MAX - fixed) / whole) return UINT64_MAX;
  uint64_t bound = fixed + whole * perBlock;
  if (rest != 0) {
    const uint64_t last = kFrameHeaderSize + FrameHeader_ArchiveBound(rest);
    if (bound > UINT64_MAX - last) return UINT64_MAX;
    bound += last;
  }
  return bound;
}

int BufferCompress(const yurn_options& options, uint32_t blockSize, const uint8_t* src, size_t size, uint8_t* dst,
                   size_t capacity, size_t* written) {
  // Rounds up: 10 bytes in blocks of 4 give 13 / 4 = 3 blocks. Empty input gives 0, raised to 1
  // for the thread count; the loops are then skipped, but EndStream still runs.
  const uint64_t blocks = (size + static_cast<uint64_t>(blockSize) - 1) / blockSize;
  const uint64_t longest = std::min<uint64_t>(size, blockSize);
  const int threads = ThreadCount_For(options.threads, std::max<uint64_t>(blocks, 1), longest,
                                      options.model_memory_budget, options.memory_budget);
  FrameWriter writer(options, blockSize, threads, size);
  BoundedOutput output(dst, capacity);
  int status = YURN_OK;
  for (uint64_t offset = 0; offset < size && status == YURN_OK;) {
    while (status == YURN_OK && writer.Full()) {
      output.DrainFrom(&writer);
      // Asked again after draining, so the thread blocks only if the writer is still full.
      if (writer.Full()) status = writer.WaitOldest();
    }
    if (status != YURN_OK) break;
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(blockSize, size - offset));
    writer.SubmitView(src + offset, n);
    offset += n;
    status = writer.Collect();
    output.DrainFrom(&writer);
  }
  while (status == YURN_OK && writer.Busy()) {
    status = writer.WaitOldest();
    output.DrainFrom(&writer);
  }
  if (status == YURN_OK) status = writer.EndStream();
  if (status != YURN_OK) return status;
  output.DrainFrom(&writer);
  *written = static_cast<size_t>(std::min<uint64_t>(output.Total(), SIZE_MAX));
  if (output.Overflowed()) {
    CallerHooks(options).Failure("the framed stream does not fit the output buffer");
    return YURN_OUTPUT_TOO_SMALL;
  }
  return YURN_OK;
}

}  // namespace yurn
