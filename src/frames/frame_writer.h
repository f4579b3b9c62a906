// The compressing side of framed streams: blocks coded into frames on the pool, the frames
// written out in order behind the stream header and followed by the end record. Blocks are
// either the writer's own copies of a caller's pieces of input (streams) or views of a buffer
// that stays valid (the one-call compress). Holds at most the pool's limit of blocks in flight,
// the block being filled and the output not yet written; the callbacks run on the calling
// thread only, each frame's report lines in frame order.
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
#include "yurn.h"

namespace yurn {

class FrameWriter {
 public:
  // options must stay valid; blockSize 1..0xFFFFFFFF; total: input bytes when known, else 0.
  FrameWriter(const yurn_options& options, uint32_t blockSize, int threads, uint64_t total);
  ~FrameWriter();

  // Copies up to n bytes into the block being filled; returns the bytes taken (0 once it is full).
  size_t Take(const uint8_t* data, size_t n);
  bool BlockFull() const { return fill_.size() == blockSize_; }
  bool BlockEmpty() const { return fill_.empty(); }
  size_t BlockSizeFilled() const { return fill_.size(); }
  // Hands the block being filled to the pool, which must not be full.
  void EndBlock();
  // Hands in n bytes (1..blockSize) at data as one block; they stay valid until it is written.
  void SubmitView(const uint8_t* data, uint32_t n);
  // True when no further block may be handed in until frames are collected and written.
  bool Full() const { return pool_.InFlight() + output_.size() >= limit_; }
  bool Busy() const { return !pool_.Empty(); }
  // True when frames wait to be written.
  bool Ready() const { return !output_.empty(); }

  // Moves every done frame, oldest first, to the output, with its report lines and a progress
  // report. Returns YURN_OK or the failure of the first frame that failed (told to the failure
  // callback once); after a failure every call returns it.
  int Collect();
  // Waits for the oldest block in flight (there must be one), reporting progress meanwhile,
  // then collects.
  int WaitOldest();
  // Appends the end record; every block must have been collected. Fails only when the final
  // progress report cancels the call.
  int EndStream();
  bool Ended() const { return ended_; }

  // Writes up to room bytes of the output to out; returns how many.
  size_t Drain(uint8_t* out, size_t room);
  // Bytes still to be written of the frames collected, and an estimate of those in flight (their
  // input length and frame header: at least one byte each).
  uint64_t Pending() const;
  // Input bytes collected into frames so far.
  uint64_t Done() const { return done_; }
  const HeldBytes& held() const { return *held_; }

 private:
  class Job;
  void Submit(std::vector<uint8_t> owned, const uint8_t* data, uint32_t n);
  void Output(OwnedBytes bytes);
  int Fail(int status, const std::string& message);
  bool ReportProgress();
  bool cancelRequested_ = false;

  const yurn_options& options_;
  CallerHooks hooks_;
  uint32_t blockSize_;
  uint64_t total_;
  size_t limit_;
  std::unique_ptr<HeldBytes> held_;  // outlives the pool and its jobs, which count into it
  std::vector<uint8_t> fill_;
  BlockPool pool_;
  std::deque<OwnedBytes> output_;
  size_t outputFrontDone_ = 0;
  uint64_t outputBytes_ = 0;
  uint64_t inFlightBytes_ = 0;  // input bytes of the blocks in flight
  uint64_t submitted_ = 0;      // blocks handed in
  uint64_t inputOffset_ = 0;    // of the next block handed in
  uint64_t done_ = 0;
  uint64_t frames_ = 0;
  StreamCheck check_;
  bool ended_ = false;
  int status_ = YURN_OK;
};

}  // namespace yurn
