/*
 * Turns pieces of input into restored bytes with a state machine, phase_, that the caller drives
 * through Step. Each round of Step collects finished jobs, writes out their blocks and then takes
 * input: headers and records gather in small_, a frame's archive in archive_, which goes to the
 * pool as a RestoreJob once complete. Restored blocks queue in output_ in stream order, and the
 * frames in flight plus the blocks queued there decide whether another frame may start. The first
 * failure stays in status_ and is what later calls return.
 */
#include "frames/frame_reader.h"

#include <algorithm>
#include <cstring>

#include "driver/archive_header.h"
#include "frames/frame_failure.h"
#include "frames/restore_job.h"
#include "frames/thread_count.h"

namespace yurn {

namespace {

constexpr uint8_t kArchiveSignature4[4] = {'Y', 'U', 'R', 'N'};
constexpr size_t kMagicSize = 4;
constexpr size_t kFirstArchiveCapacity = 64u << 10;

bool PrefixOf(const uint8_t* bytes, size_t n, const uint8_t* of) { return std::memcmp(bytes, of, n) == 0; }

}  // namespace

FrameReader::FrameReader(const yurn_options& options)
    : options_(options), hooks_(options), held_(std::make_unique<HeldBytes>()) {}

FrameReader::~FrameReader() {
  if (pool_ != nullptr) pool_->Cancel();
  pool_.reset();
}

int FrameReader::Fail(int status, const std::string& line) {
  status_ = status;
  if (pool_ != nullptr) pool_->Cancel();
  hooks_.Failure(line);
  return status;
}

int FrameReader::FailAt(int status, const char* problem, bool inFrame) {
  return Fail(status, FrameFailure_Line(status, problem, inFrame, frames_, elementOffset_));
}

// Gathers input into small_ until it holds want bytes; true once it does.
bool FrameReader::Gather(yurn_in_buffer* in, size_t want) {
  // smallSize_ carries over between calls and phases, so want is the total and not the amount to
  // add. The four bytes gathered for kRecord stay as the start of a frame header, and asking for
  // 24 then takes 20 more; asking again once all 24 are there takes none and returns true.
  const size_t n = std::min(want - smallSize_, in->size - in->pos);
  std::memcpy(small_ + smallSize_, static_cast<const uint8_t*>(in->src) + in->pos, n);
  smallSize_ += n;
  in->pos += n;
  consumed_ += n;
  return smallSize_ == want;
}

int FrameReader::StartStream() {
  const char* problem = nullptr;
  // smallSize_ can be short of a whole header here, when the version byte alone brought the stream
  // this far.
  const int status = StreamHeader_Parse(small_, smallSize_, &header_, &problem);
  if (status != YURN_OK) return FailAt(status, problem, false);
  check_ = StreamCheck();
  check_.Add(small_, kStreamHeaderSize);
  const int threads =
      ThreadCount_For(options_.threads, 0, header_.blockSize, options_.model_memory_budget, options_.memory_budget);
  pool_ = std::make_unique<BlockPool>(threads, SIZE_MAX, options_.memory_budget);
  // Two frames for each thread, counting those in flight and the restored blocks still queued:
  // with 4 threads, Full() holds back the ninth.
  limit_ = 2 * static_cast<size_t>(threads);
  return YURN_OK;
}

int FrameReader::StartFrame() {
  const char* problem = nullptr;
  const int status = FrameHeader_Parse(small_, frames_, header_.blockSize, &frame_, &problem);
  if (status != YURN_OK) return FailAt(status, problem, true);
  // Keeps the later casts of archiveLength to size_t exact where size_t is narrower than 64 bits.
  if (frame_.archiveLength > SIZE_MAX) return FailAt(YURN_OUT_OF_MEMORY, "AllocMem failed!", true);
  // The stream header went in first and the frame headers follow in stream order, the same
  // sequence the writer feeds its own check before it stores the end record.
  check_.Add(small_, kFrameHeaderSize);
  // The header's length is not yet backed by input: the archive's room grows as its bytes come.
  archive_ = OwnedBytes_Make(std::min<size_t>(static_cast<size_t>(frame_.archiveLength), kFirstArchiveCapacity));
  held_->Add(archive_.size);
  archiveFilled_ = 0;
  return YURN_OK;
}

// Doubles the archive's room, up to its length in the frame header, keeping what it holds.
void FrameReader::GrowArchive() {
  const size_t length = static_cast<size_t>(frame_.archiveLength);
  // An archive of 200 KiB gets room for 64, then 128, then 200 KiB. Doubling cannot stick at 0,
  // because FrameHeader_Parse refuses archive lengths below kShortestArchive.
  OwnedBytes grown = OwnedBytes_Make(std::min(length, 2 * archive_.size));
  std::memcpy(grown.data.get(), archive_.data.get(), archiveFilled_);
  // The new room is added before the old is taken off, since both exist during the copy.
  held_->Add(grown.size);
  held_->Sub(archive_.size);
  archive_ = std::move(grown);
}

int FrameReader::EndStream() {
  const char* problem = nullptr;
  const int status = EndRecord_Parse(small_, check_, frames_, blocks_, &problem);
  if (status != YURN_OK) return FailAt(status, problem, false);
  return YURN_OK;
}

int FrameReader::RestoreSingle() {
  yurn_archive_info info;
  yurn_archive_info_init(&info);
  const int inspected = yurn_inspect(single_.data(), single_.size(), &info);
  // When the inspection fails, the restore still runs with a block of no bytes, and its status is
  // the one returned.
  OwnedBytes block = OwnedBytes_Make(inspected == YURN_OK ? info.original_size : 0);
  size_t restored = 0;
  const int status = yurn_restore(single_.data(), single_.size(), block.data.get(), block.size, &restored, &options_);
  if (status != YURN_OK) {
    status_ = status;  // the restore has told the failure callback itself
    return status;
  }
  // Swapping with an empty vector gives the storage back, which clear() would not do.
  std::vector<uint8_t>().swap(single_);
  // Set before the block is counted, so that Drain later takes off the same number that is added
  // here.
  block.size = restored;
  done_ = restored;
  held_->Add(block.size);
  output_.push_back(std::move(block));
  return YURN_OK;
}

// Takes input as the phase asks; *blocked: no more can be taken until frames are written.
int FrameReader::TakeInput(yurn_in_buffer* in, bool* blocked) {
  *blocked = false;
  const auto* src = static_cast<const uint8_t*>(in->src);
  while (status_ == YURN_OK && in->pos < in->size) {
    switch (phase_) {
      case Phase::kStart:
        if (!Gather(in, kMagicSize)) break;
        if (PrefixOf(small_, kMagicSize, kFramesMagic)) {
          phase_ = Phase::kStreamHeader;
        } else if (PrefixOf(small_, kMagicSize, kArchiveSignature4)) {
          // The four signature bytes have already been taken from the caller's input, so they are
          // put back at the front of the archive.
          single_.assign(small_, small_ + kMagicSize);
          phase_ = Phase::kSingle;
        } else {
          return Fail(YURN_NOT_AN_ARCHIVE, "no archive signature");
        }
        break;
      case Phase::kStreamHeader:
        // Another version is refused from its version byte, before the rest of its header.
        if (!Gather(in, kStreamHeaderSize) && (smallSize_ <= kMagicSize || small_[kMagicSize] == kFramesVersion)) break;
        if (const int status = StartStream()) return status;
        phase_ = Phase::kRecord;
        smallSize_ = 0;
        break;
      case Phase::kRecord:
        // Noted only before the first byte of a record, which may arrive spread over several
        // calls.
        if (smallSize_ == 0) elementOffset_ = consumed_;
        if (!Gather(in, 4)) break;
        phase_ = FrameHeader_IsEndRecord(small_) ? Phase::kEndRecord : Phase::kFrameHeader;
        break;
      case Phase::kFrameHeader:
        if (!Gather(in, kFrameHeaderSize)) break;
        // Asked before StartFrame, so a frame that must wait has no archive room yet. Its header
        // stays whole in small_, and the phase does not change, so a later call resumes right
        // here.
        if (Full()) {
          *blocked = true;
          return YURN_OK;
        }
        if (const int status = StartFrame()) return status;
        phase_ = Phase::kArchive;
        break;
      case Phase::kArchive: {
        if (archiveFilled_ == archive_.size) GrowArchive();
        const size_t n = std::min(archive_.size - archiveFilled_, in->size - in->pos);
        std::memcpy(archive_.data.get() + archiveFilled_, src + in->pos, n);
        archiveFilled_ += n;
        in->pos += n;
        consumed_ += n;
        // Compared with the length in the header, not with the present room: when the room is full
        // but the archive is not complete, the next pass grows it.
        if (archiveFilled_ < frame_.archiveLength) break;
        pool_->Submit(std::make_unique<RestoreJob>(options_, frame_, frames_, elementOffset_, std::move(archive_),
                                                   nullptr, nullptr, held_.get()));
        archive_ = {};
        ++frames_;
        blocks_ += frame_.blockLength;
        phase_ = Phase::kRecord;
        smallSize_ = 0;
        break;
      }
      case Phase::kEndRecord:
        if (!Gather(in, kEndRecordSize)) break;
        if (const int status = EndStream()) return status;
        phase_ = Phase::kTail;
        return YURN_OK;
      case Phase::kSingle:
        single_.insert(single_.end(), src + in->pos, src + in->size);
        consumed_ += in->size - in->pos;
        in->pos = in->size;
        break;
      case Phase::kTail:
      case Phase::kEnded:
        return YURN_OK;  // nothing of what follows the stream is taken
    }
  }
  return status_;
}

int FrameReader::Collect() {
  // Stops at the oldest frame that is not done, even if younger ones are, which keeps output_ in
  // stream order.
  while (status_ == YURN_OK && pool_ != nullptr && pool_->OldestDone()) {
    std::unique_ptr<BlockJob> taken = pool_->TakeOldest();
    // The cast holds because TakeInput submits nothing but RestoreJob objects to this pool.
    RestoreJob& job = static_cast<RestoreJob&>(*taken);
    if (const int status = job.Collect(hooks_)) {
      status_ = status;
      pool_->Cancel();
      return status;
    }
    done_ += job.header().blockLength;
    output_.push_back(job.TakeBlock());
    if (hooks_.Progress(done_, 0)) return Fail(YURN_CANCELLED, kProgressCancelled);
  }
  return status_;
}

int FrameReader::WaitOldest() {
  pool_->WaitOldest([this] {
    // After the first request to cancel, progress is no longer reported; the failure itself is
    // told once the wait is over. The caller must have a job in flight, as Step makes sure through
    // busy.
    if (!cancelRequested_ && hooks_.Progress(done_ + pool_->ProgressInFlight(), 0)) {
      cancelRequested_ = true;
      pool_->Cancel();
    }
  });
  if (cancelRequested_) return Fail(YURN_CANCELLED, kProgressCancelled);
  return Collect();
}

size_t FrameReader::Drain(yurn_out_buffer* out) {
  size_t written = 0;
  auto* dst = static_cast<uint8_t*>(out->dst);
  while (out->pos < out->size && !output_.empty()) {
    OwnedBytes& front = output_.front();
    // outputFrontDone_ remembers the place inside the front block between calls. With 60 bytes of
    // room, a block of 100 gives 60 now and 40 next time, and only then leaves the queue and the
    // held count.
    const size_t n = std::min(out->size - out->pos, front.size - outputFrontDone_);
    std::memcpy(dst + out->pos, front.data.get() + outputFrontDone_, n);
    out->pos += n;
    written += n;
    outputFrontDone_ += n;
    if (outputFrontDone_ == front.size) {
      held_->Sub(front.size);
      output_.pop_front();
      outputFrontDone_ = 0;
    }
  }
  return written;
}

int FrameReader::Step(yurn_out_buffer* out, yurn_in_buffer* in, bool inputEnded, bool* ended) {
  *ended = false;
  if (status_ != YURN_OK) return status_;
  bool progressed = false;
  for (;;) {
    // The order matters: collecting fills the queue, draining empties it, and only that lowers the
    // count Full() tests before input is taken.
    if (const int status = Collect()) return status;
    progressed |= Drain(out) != 0;
    const size_t before = in->pos;
    bool blocked = false;
    if (const int status = TakeInput(in, &blocked)) return status;
    progressed |= in->pos != before;
    // Read after TakeInput, which may just have created the pool or handed it a frame.
    const bool busy = pool_ != nullptr && !pool_->Empty();
    if (in->pos == in->size && inputEnded) {
      if (phase_ == Phase::kSingle) {
        if (const int status = RestoreSingle()) return status;
        // This round's drain has already passed, so the restored block is written from the next
        // call on.
        phase_ = Phase::kTail;
      } else if (phase_ == Phase::kStart) {
        return Fail(YURN_NOT_AN_ARCHIVE, "no archive signature");  // not even a signature's four bytes
      } else if (phase_ != Phase::kTail && phase_ != Phase::kEnded) {
        const bool inFrame = phase_ == Phase::kFrameHeader || phase_ == Phase::kArchive;
        // A blocked reader has a whole frame header waiting for room, so the end of input is not
        // judged yet. Once frames have been written, a later round takes the header up or finds
        // the input short.
        if (!blocked) {
          return FailAt(YURN_TRUNCATED,
                        inFrame ? "the stream ends inside a frame"
                        : phase_ == Phase::kStreamHeader ? "the stream ends inside its header"
                                                         : "the stream ends before its end record",
                        inFrame);
        }
      }
    }
    // The end is declared only when no job is left in the pool and the last restored block has
    // been written.
    if (phase_ == Phase::kTail && !busy && output_.empty()) {
      if (hooks_.Progress(done_, done_)) return Fail(YURN_CANCELLED, kProgressCancelled);
      // A single archive never creates the pool, so this line is reported for framed streams
      // alone.
      if (pool_ != nullptr) hooks_.Line(kFramesChecked);
      phase_ = Phase::kEnded;
    }
    if (phase_ == Phase::kEnded) {
      *ended = true;
      return YURN_OK;
    }
    const bool outFull = out->pos == out->size;
    if (!output_.empty() && outFull) return YURN_OK;  // the caller must make room
    // Waits for the workers only where nothing else can move: blocked by the bound, at the
    // stream's tail, or with no progress at all this call (so a caller does not spin).
    const bool mustWait = busy && output_.empty() && (blocked || phase_ == Phase::kTail || !progressed);
    if (mustWait) {
      if (const int status = WaitOldest()) return status;
      progressed = true;
      continue;
    }
    if (in->pos == in->size || blocked) return YURN_OK;
  }
}

}  // namespace yurn
