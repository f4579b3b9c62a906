/*
 * Restores framed streams from one buffer into another in two passes. BufferRestore_Inspect walks
 * the headers with a FrameCursor and sums up what they say; BufferRestore uses that summary to
 * refuse bad headers, unsuitable precondition data or a small buffer before any decoding.
 * RestoreFrames then walks the same bytes again, submits one job per frame to a BlockPool and
 * collects the jobs in frame order, which decides the failure reported.
 */
#include "frames/buffer_restore.h"

#include <algorithm>
#include <memory>

#include "driver/archive_header.h"
#include "frames/block_crc.h"
#include "frames/block_pool.h"
#include "frames/caller_hooks.h"
#include "frames/frame_cursor.h"
#include "frames/frame_failure.h"
#include "frames/restore_job.h"
#include "frames/thread_count.h"

namespace yurn {

namespace {

constexpr size_t kArchiveCoderAt = 6;
constexpr size_t kArchiveFlagsAt = 7;
constexpr const char* kPreconditionNeeded =
    " File was encoded with a precoditioning file.\n You must supply the same file to the decoder";
constexpr const char* kPreconditionUnexpected = "precondition data was given for an archive made without it";

// Restores the frames one cursor walks, on threads workers, each into its place at dst.
int RestoreFrames(const yurn_options& options, const uint8_t* data, size_t size, uint8_t* dst, uint64_t total,
                  int threads) {
  const CallerHooks hooks(options);
  // Declared before the pool, so it is destroyed after it: on an early return the pool's
  // destructor joins the workers while the tally their jobs point to still exists.
  HeldBytes held;
  BlockPool pool(threads, 2 * static_cast<size_t>(threads), options.memory_budget);
  FrameCursor cursor(data, size);
  uint64_t done = 0;
  bool cancelled = false;
  auto tick = [&] {
    // Counts the frames collected plus the partial progress of those in flight. After the caller
    // has asked to stop, the callback is not called again.
    if (!cancelled && hooks.Progress(done + pool.ProgressInFlight(), total)) {
      cancelled = true;
      pool.Cancel();
    }
  };
  auto collectOldest = [&]() -> int {
    pool.WaitOldest(tick);
    std::unique_ptr<BlockJob> taken = pool.TakeOldest();
    RestoreJob& job = static_cast<RestoreJob&>(*taken);
    // A job's own failure comes before a cancellation. As jobs are collected oldest first, the
    // earliest failing frame is the one reported, even if a later one failed sooner.
    if (const int status = job.Collect(hooks)) return status;
    done += job.header().blockLength;
    // A job may finish well although a tick has cancelled the call, so the flag is tested here
    // too, and first, which spares the callback another call.
    if (cancelled || hooks.Progress(done, total)) {
      hooks.Failure(kProgressCancelled);
      return YURN_CANCELLED;
    }
    return YURN_OK;
  };
  FrameSpot spot;
  while (cursor.Next(&spot)) {
    while (pool.Full()) {
      if (const int status = collectOldest()) return status;
    }
    // The empty OwnedBytes goes with an archive read where it lies in the caller's data, so data
    // and dst must outlive the pool.
    pool.Submit(std::make_unique<RestoreJob>(options, spot.header, spot.number, spot.offset, OwnedBytes{}, spot.archive,
                                             dst + spot.outputOffset, &held));
  }
  while (!pool.Empty()) {
    if (const int status = collectOldest()) return status;
  }
  // An empty stream has no frame to collect, so this is the callback's one call, and its answer
  // can still cancel.
  if (total == 0 && hooks.Progress(0, 0)) {
    hooks.Failure(kProgressCancelled);
    return YURN_CANCELLED;
  }
  hooks.Line(kFramesChecked);
  return YURN_OK;
}

}  // namespace

int BufferRestore_Inspect(const uint8_t* data, size_t size, FramesSummary* summary) {
  *summary = {};
  summary->coder = -1;
  FrameCursor cursor(data, size);
  FrameSpot spot;
  while (cursor.Next(&spot)) {
    const uint8_t flags = spot.archive[kArchiveFlagsAt];
    // Next has already counted the frame it returned, so 1 means the first frame of the whole
    // buffer, not of each stream.
    if (cursor.frames() == 1) {
      summary->coder = spot.archive[kArchiveCoderAt];
      summary->flags = flags;
    }
    if ((flags & kFlagPrecondition) != 0 && !summary->preconditioned) {
      summary->preconditioned = true;
      summary->firstPreconditioned = spot;
    }
    if ((flags & kFlagPrecondition) == 0 && !summary->unprimed) {
      summary->unprimed = true;
      summary->firstUnprimed = spot;
    }
  }
  // Copied whether the walk ended well or failed, so a failure still comes with the totals up to
  // that point and its place.
  summary->originalSize = cursor.totalLength();
  summary->consumed = cursor.position();
  summary->frameCount = cursor.frames();
  summary->streamCount = cursor.streams();
  summary->blockSize = cursor.firstBlockSize();
  summary->version = cursor.firstVersion();
  summary->problem = cursor.problem();
  summary->failedInFrame = cursor.failedInFrame();
  summary->failedFrame = cursor.failedFrame();
  summary->failedOffset = cursor.failedOffset();
  return cursor.status();
}

int BufferRestore(const yurn_options& options, const uint8_t* data, size_t size, uint8_t* dst, size_t capacity,
                  size_t* restored) {
  const CallerHooks hooks(options);
  FramesSummary summary;
  const int status = BufferRestore_Inspect(data, size, &summary);
  if (status != YURN_OK) {
    hooks.Failure(FrameFailure_Line(status, summary.problem, summary.failedInFrame, summary.failedFrame,
                                    summary.failedOffset));
    return status;
  }
  // The precondition tests follow every header's check. A flag read from an archive is trusted
  // only once that archive passes its check.
  const bool needed = summary.preconditioned && options.precondition == nullptr;
  // A buffer that mixes both kinds of frame fails either way: without precondition data on its
  // first preconditioned frame, with it on its first unprimed one.
  const bool unexpected = summary.unprimed && options.precondition != nullptr;
  if (needed || unexpected) {
    const FrameSpot& spot = needed ? summary.firstPreconditioned : summary.firstUnprimed;
    if (BlockCrc(spot.archive, spot.header.archiveLength) != spot.header.archiveCrc) {
      hooks.Failure(FrameFailure_Line(YURN_DAMAGED_ARCHIVE, "the frame's archive fails its CRC32 check", true,
                                      spot.number, spot.offset));
      return YURN_DAMAGED_ARCHIVE;
    }
    hooks.Failure(needed ? kPreconditionNeeded : kPreconditionUnexpected);
    return needed ? YURN_PRECONDITION_NEEDED : YURN_PRECONDITION_UNEXPECTED;
  }
  // A null dst with capacity 0 works as a size query: for 100 bytes it sets *restored to 100 and
  // returns YURN_OUTPUT_TOO_SMALL. A null dst with capacity 100 claims room that is not there and
  // gets YURN_BAD_OPTIONS.
  if (summary.originalSize > capacity || (dst == nullptr && summary.originalSize != 0)) {
    *restored = static_cast<size_t>(std::min<uint64_t>(summary.originalSize, SIZE_MAX));
    if (dst == nullptr && summary.originalSize != 0 && summary.originalSize <= capacity) {
      hooks.Failure("null buffer");
      return YURN_BAD_OPTIONS;
    }
    hooks.Failure("the restored data does not fit the output buffer");
    return YURN_OUTPUT_TOO_SMALL;
  }
  const int threads = ThreadCount_For(options.threads, std::max<uint64_t>(summary.frameCount, 1),
                                      std::min<uint64_t>(summary.blockSize, summary.originalSize),
                                      options.model_memory_budget, options.memory_budget);
  if (const int restoreStatus = RestoreFrames(options, data, size, dst, summary.originalSize, threads)) {
    return restoreStatus;
  }
  *restored = static_cast<size_t>(summary.originalSize);
  return YURN_OK;
}

}  // namespace yurn
