/*
 * Cuts input into blocks, has the pool code them and queues the results as one stream. Blocks come
 * in through Take and EndBlock or through SubmitView, and both paths meet in Submit, which numbers
 * them. Collect moves finished jobs to output_ in that order and adds their headers to check_, and
 * Drain copies the queue out. EndStream closes the stream from the totals that Collect has kept,
 * so it has to come after the last block is collected.
 */
#include "frames/frame_writer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "frames/frame_failure.h"
#include "frames/frame_header.h"
#include "frames/stream_header.h"
#include "frames/thread_count.h"

namespace yurn {

namespace {

constexpr size_t kFirstFillCapacity = 64u << 10;
constexpr const char* kCompressing = "Compressing...\n";

OwnedBytes CopyOf(const uint8_t* data, size_t n) {
  OwnedBytes bytes = OwnedBytes_Make(n);
  std::memcpy(bytes.data.get(), data, n);
  return bytes;
}

}  // namespace

class FrameWriter::Job : public BlockJob {
 public:
  Job(const yurn_options& options, std::vector<uint8_t> owned, const uint8_t* data, uint32_t n, uint64_t index,
      uint64_t inputOffset, HeldBytes* held)
      : options_(options), owned_(std::move(owned)), data_(owned_.empty() ? data : owned_.data()), n_(n),
        index_(index), inputOffset_(inputOffset), held_(held) {}

  uint64_t MemoryEstimate() const override {
    return ThreadCount_CompressBytes(data_, n_, options_.model_memory_budget);
  }

  void Run(const std::atomic<bool>& cancel) override {
    log_.progress = &progress;
    log_.cancel = &cancel;
    if (cancel.load()) {
      status_ = YURN_CANCELLED;
    } else {
      // While coding runs, the frame is counted at its largest possible size, and afterwards at
      // its real one.
      const uint64_t working = kFrameHeaderSize + FrameHeader_ArchiveBound(n_);
      held_->Add(working);
      status_ = BlockCoder_Compress(options_, data_, n_, index_, &frame_, &log_);
      held_->Add(frame_.size);
      held_->Sub(working);
    }
    // The block's input is not needed once its frame is made.
    held_->Sub(owned_.capacity());
    std::vector<uint8_t>().swap(owned_);
  }

  const yurn_options& options_;
  std::vector<uint8_t> owned_;
  // Points into owned_ or at the caller's buffer. It must stay declared after owned_, since its
  // initializer reads the vector already moved there, and for an owned block it must not be used
  // once Run has released the storage.
  const uint8_t* data_;
  uint32_t n_;
  uint64_t index_;
  uint64_t inputOffset_;
  HeldBytes* held_;
  BlockLog log_ = {};
  OwnedBytes frame_;
  int status_ = YURN_OK;
};

FrameWriter::FrameWriter(const yurn_options& options, uint32_t blockSize, int threads, uint64_t total)
    : options_(options), hooks_(options), blockSize_(blockSize), total_(total),
      limit_(2 * static_cast<size_t>(std::max(threads, 1))), held_(std::make_unique<HeldBytes>()),
      pool_(threads, SIZE_MAX, options.memory_budget) {
  hooks_.Line(kCompressing);
  uint8_t header[kStreamHeaderSize];
  StreamHeader_Store(blockSize, header);
  check_.Add(header, sizeof header);
  held_->Add(sizeof header);
  // The header takes one place in output_, and so counts in Full(), until it is drained.
  Output(CopyOf(header, sizeof header));
}

FrameWriter::~FrameWriter() {
  pool_.Cancel();
  held_->Sub(fill_.capacity());
}

size_t FrameWriter::Take(const uint8_t* data, size_t n) {
  n = std::min<size_t>(n, blockSize_ - fill_.size());
  if (n == 0) return 0;
  if (fill_.size() + n > fill_.capacity()) {
    // Grows by doubling up to the block size, so a short input never costs a whole block.
    const size_t before = fill_.capacity();
    // With a block size of 100 KiB, the room goes from 64 KiB straight to 100. EndBlock leaves
    // fill_ without storage, so each block grows afresh.
    const size_t wanted = std::max({fill_.size() + n, 2 * before, kFirstFillCapacity});
    fill_.reserve(std::min<size_t>(wanted, blockSize_));
    held_->Add(fill_.capacity() - before);
  }
  fill_.insert(fill_.end(), data, data + n);
  return n;
}

void FrameWriter::EndBlock() {
  // An empty block must not become a frame, because a block length of 0 marks the end record.
  if (fill_.empty()) return;
  const uint32_t n = static_cast<uint32_t>(fill_.size());
  std::vector<uint8_t> block;
  block.swap(fill_);
  Submit(std::move(block), nullptr, n);
}

void FrameWriter::SubmitView(const uint8_t* data, uint32_t n) { Submit({}, data, n); }

void FrameWriter::Submit(std::vector<uint8_t> owned, const uint8_t* data, uint32_t n) {
  // Number and offset are passed before they advance: blocks of 100 and 50 bytes become 0 at
  // offset 0 and 1 at offset 100.
  pool_.Submit(std::make_unique<Job>(options_, std::move(owned), data, n, submitted_, inputOffset_, held_.get()));
  ++submitted_;
  inputOffset_ += n;
  inFlightBytes_ += n;
}

void FrameWriter::Output(OwnedBytes bytes) {
  // The bytes are not added to held_ here; whoever made them has already done so.
  outputBytes_ += bytes.size;
  output_.push_back(std::move(bytes));
}

int FrameWriter::Fail(int status, const std::string& message) {
  status_ = status;
  pool_.Cancel();
  hooks_.Failure(message);
  return status;
}

bool FrameWriter::ReportProgress() {
  // Capped at the input in flight, so the report cannot run past the bytes handed in.
  const uint64_t inFlight = std::min(pool_.ProgressInFlight(), inFlightBytes_);
  return hooks_.Progress(done_ + inFlight, total_);
}

int FrameWriter::Collect() {
  while (status_ == YURN_OK && pool_.OldestDone()) {
    std::unique_ptr<BlockJob> taken = pool_.TakeOldest();
    Job& job = static_cast<Job&>(*taken);
    inFlightBytes_ -= job.n_;
    const std::string frame = "Frame " + DecimalText(job.index_);
    if (job.status_ != YURN_OK) {
      return Fail(job.status_, frame + " at input offset " + DecimalText(job.inputOffset_) + ": " + job.log_.failure);
    }
    for (const std::string& line : job.log_.lines) {
      // The constructor has already reported this line once for the whole stream, so each frame's
      // copy is dropped.
      if (line != kCompressing) hooks_.Line(frame + ": " + line);
    }
    // Must come before the frame is moved to the output. The reader adds the same header bytes in
    // the same order.
    check_.Add(job.frame_.data.get(), kFrameHeaderSize);
    done_ += job.n_;
    ++frames_;
    Output(std::move(job.frame_));
    if (ReportProgress()) return Fail(YURN_CANCELLED, kProgressCancelled);
  }
  return status_;
}

int FrameWriter::WaitOldest() {
  if (status_ != YURN_OK) return status_;
  pool_.WaitOldest([this] {
    if (!cancelRequested_ && ReportProgress()) {
      cancelRequested_ = true;
      pool_.Cancel();
    }
  });
  if (cancelRequested_) return Fail(YURN_CANCELLED, kProgressCancelled);
  return Collect();
}

int FrameWriter::EndStream() {
  uint8_t record[kEndRecordSize];
  EndRecord_Store({frames_, done_}, check_, record);
  held_->Add(sizeof record);
  Output(CopyOf(record, sizeof record));
  ended_ = true;
  // With no total known, the bytes done serve as the total, so the last report reads as complete.
  if (hooks_.Progress(done_, total_ != 0 ? total_ : done_)) return Fail(YURN_CANCELLED, kProgressCancelled);
  return YURN_OK;
}

size_t FrameWriter::Drain(uint8_t* out, size_t room) {
  size_t written = 0;
  while (written < room && !output_.empty()) {
    OwnedBytes& front = output_.front();
    const size_t n = std::min(room - written, front.size - outputFrontDone_);
    // A null out drops the bytes, yet they are counted and leave the queue just the same.
    if (out != nullptr) std::memcpy(out + written, front.data.get() + outputFrontDone_, n);
    written += n;
    outputFrontDone_ += n;
    if (outputFrontDone_ == front.size) {
      outputBytes_ -= front.size;
      held_->Sub(front.size);
      output_.pop_front();
      outputFrontDone_ = 0;
    }
  }
  return written;
}

uint64_t FrameWriter::Pending() const {
  // outputBytes_ keeps the front entry whole until it is popped, hence the subtraction. With 300
  // of 1000 queued bytes written and two 500-byte blocks in flight, this is 700 + 1000 + 48 =
  // 1748.
  return outputBytes_ - outputFrontDone_ + inFlightBytes_ + kFrameHeaderSize * pool_.InFlight();
}

}  // namespace yurn
