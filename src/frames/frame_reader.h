// The restoring side of streams: input taken in pieces of any size, never beyond the end of the
// stream it holds. A framed stream is read header by header, each frame's archive gathered and
// restored on the pool, the blocks written out in order; a single archive (which does not say
// where it ends) is gathered whole and restored once the input has ended. Holds at most a limit
// of frames in flight (gathered, restoring, or restored and waiting to be written) and the one
// being gathered; the callbacks run on the calling thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "frames/block_coder.h"
#include "frames/block_pool.h"
#include "frames/caller_hooks.h"
#include "frames/end_record.h"
#include "frames/frame_header.h"
#include "frames/stream_header.h"
#include "yurn.h"

namespace yurn {

class FrameReader {
 public:
  // options must stay valid.
  explicit FrameReader(const yurn_options& options);
  ~FrameReader();

  // Moves in->pos over the input it takes and out->pos over what it writes. Returns YURN_OK or a
  // failure (told once to the failure callback; then returned by every call). *ended: the stream
  // has ended and everything restored is in out. inputEnded: no input follows in's bytes.
  int Step(yurn_out_buffer* out, yurn_in_buffer* in, bool inputEnded, bool* ended);
  const HeldBytes& held() const { return *held_; }

 private:
  enum class Phase { kStart, kStreamHeader, kRecord, kFrameHeader, kEndRecord, kArchive, kSingle, kTail, kEnded };

  bool Gather(yurn_in_buffer* in, size_t want);
  int TakeInput(yurn_in_buffer* in, bool* blocked);
  int StartStream();
  int StartFrame();
  void GrowArchive();
  int EndStream();
  int RestoreSingle();
  int Collect();
  size_t Drain(yurn_out_buffer* out);
  int WaitOldest();
  int Fail(int status, const std::string& line);
  int FailAt(int status, const char* problem, bool inFrame);
  bool Full() const { return pool_ != nullptr && pool_->InFlight() + output_.size() >= limit_; }

  const yurn_options& options_;
  CallerHooks hooks_;
  std::unique_ptr<HeldBytes> held_;  // outlives the pool and its jobs, which count into it
  Phase phase_ = Phase::kStart;
  uint8_t small_[kEndRecordSize];  // the header or record being gathered
  size_t smallSize_ = 0;
  uint64_t consumed_ = 0;          // input bytes taken since the stream began
  uint64_t elementOffset_ = 0;     // where the header, record or frame being read began
  StreamHeader header_ = {};
  StreamCheck check_;
  std::unique_ptr<BlockPool> pool_;
  size_t limit_ = 1;
  FrameHeader frame_ = {};
  OwnedBytes archive_;
  size_t archiveFilled_ = 0;
  uint64_t frames_ = 0;            // frame headers read
  uint64_t blocks_ = 0;            // block bytes of those frames
  uint64_t done_ = 0;              // bytes restored and collected
  std::vector<uint8_t> single_;
  std::deque<OwnedBytes> output_;
  size_t outputFrontDone_ = 0;
  bool cancelRequested_ = false;
  int status_ = YURN_OK;
};

}  // namespace yurn
