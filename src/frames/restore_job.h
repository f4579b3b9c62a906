// One frame restored on a worker: its archive (read in place, or owned when a stream gathered
// it) decoded into its block (the caller's buffer, or one of its own for a stream) and checked
// against the frame header. RestoreJob_Collect hands a done job's report lines on, in frame
// order on the calling thread, and words its failure with the frame's place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "frames/block_coder.h"
#include "frames/block_pool.h"
#include "frames/caller_hooks.h"
#include "frames/frame_header.h"

namespace yurn {

class RestoreJob : public BlockJob {
 public:
  // archive: header.archiveLength bytes, owned (when archiveOwned holds them) or the caller's;
  // block: where the block goes, or null to restore into a buffer of the job's own.
  RestoreJob(const yurn_options& options, const FrameHeader& header, uint64_t number, uint64_t offset,
             OwnedBytes archiveOwned, const uint8_t* archive, uint8_t* block, HeldBytes* held);
  void Run(const std::atomic<bool>& cancel) override;
  uint64_t MemoryEstimate() const override;

  const FrameHeader& header() const { return header_; }
  OwnedBytes TakeBlock() { return std::move(ownBlock_); }

  // Sends the job's report lines to hooks ("Frame N: " before each, the per-frame CRC line left
  // out: the stream reports its check once). Returns YURN_OK, or the job's failure after telling
  // it to the failure callback with the frame's place.
  int Collect(const CallerHooks& hooks);

 private:
  const yurn_options& options_;
  FrameHeader header_;
  uint64_t number_;
  uint64_t offset_;
  OwnedBytes archiveOwned_;
  const uint8_t* archive_;
  uint8_t* block_;
  OwnedBytes ownBlock_;
  HeldBytes* held_;
  BlockLog log_ = {};
  int status_ = 0;
};

// What a framed restore reports once every frame and end record has passed its checks.
constexpr const char* kFramesChecked = "CRC32 checked Ok\n";

}  // namespace yurn
