/*
 * Decodes one frame's archive into its block and keeps the outcome until it is collected. Run
 * leaves a status and log lines in the job, and Collect turns these into hook calls, so it must
 * follow a finished Run. The tally behind held_ lives outside the job: Run adds a block it
 * allocates and subtracts the owned archive it frees.
 */
#include "frames/restore_job.h"

#include <new>

#include "driver/coder_table.h"
#include "frames/frame_failure.h"
#include "frames/thread_count.h"
#include "yurn.h"

namespace yurn {

// Members initialise in declaration order, so archive_ looks at the buffer already moved into
// archiveOwned_, not at the emptied parameter.
RestoreJob::RestoreJob(const yurn_options& options, const FrameHeader& header, uint64_t number, uint64_t offset,
                       OwnedBytes archiveOwned, const uint8_t* archive, uint8_t* block, HeldBytes* held)
    : options_(options), header_(header), number_(number), offset_(offset), archiveOwned_(std::move(archiveOwned)),
      archive_(archiveOwned_.data != nullptr ? archiveOwned_.data.get() : archive), block_(block),
      held_(held) {}

void RestoreJob::Run(const std::atomic<bool>& cancel) {
  log_.progress = &progress;
  log_.cancel = &cancel;
  if (cancel.load()) {
    status_ = YURN_CANCELLED;
  } else {
    try {
      if (block_ == nullptr) {
        ownBlock_ = OwnedBytes_Make(header_.blockLength);
        held_->Add(ownBlock_.size);
        block_ = ownBlock_.data.get();
      }
      status_ = BlockCoder_Restore(options_, header_, archive_, block_, &log_);
    } catch (const std::bad_alloc&) {
      log_.failure = "AllocMem failed!";
      status_ = YURN_OUT_OF_MEMORY;
    }
  }
  // The archive is not needed once its block is restored.
  held_->Sub(archiveOwned_.size);
  archiveOwned_ = {};
}

// Reads the archive's coder byte, so an owned archive must not have been freed by Run yet.
uint64_t RestoreJob::MemoryEstimate() const {
  constexpr size_t kCoderAt = 6;  // of the single archive's header
  const bool stored = header_.archiveLength > kCoderAt && archive_[kCoderAt] == kStoredCoder;
  return ThreadCount_RestoreBytes(header_.blockLength, header_.archiveLength, stored, options_.model_memory_budget);
}

int RestoreJob::Collect(const CallerHooks& hooks) {
  const std::string place = FrameFailure_Place(true, number_, offset_);
  if (status_ != YURN_OK) {
    // A job cancelled before it began has no failure text, so the status text stands in.
    hooks.Failure(place + (log_.failure.empty() ? std::string(yurn_status_text(status_)) : log_.failure));
    return status_;
  }
  const std::string frame = "Frame " + DecimalText(number_) + ": ";
  for (const std::string& line : log_.lines) {
    if (line != kFramesChecked) hooks.Line(frame + line);
  }
  return YURN_OK;
}

}  // namespace yurn
