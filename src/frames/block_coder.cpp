#include "frames/block_coder.h"

#include <cstring>
#include <new>
#include <type_traits>

#include "frames/block_crc.h"

namespace yurn {

namespace {

void KeepLine(void* user, const char* text) { static_cast<BlockLog*>(user)->lines.emplace_back(text); }

void KeepFailure(void* user, const char* message) { static_cast<BlockLog*>(user)->failure = message; }

// The progress hook of a block's coding: records how far it is and, where the callback can
// answer, asks the coding to stop once the block is cancelled.
template <class Callback>
struct ProgressHook;
template <class Result>
struct ProgressHook<Result (*)(void*, uint64_t, uint64_t)> {
  static Result Call(void* user, uint64_t done, uint64_t /*total*/) {
    BlockLog* log = static_cast<BlockLog*>(user);
    log->progress->store(done, std::memory_order_relaxed);
    if constexpr (!std::is_void_v<Result>) return log->cancel->load(std::memory_order_relaxed) ? 1 : 0;
  }
};

// The caller's options for one block: its callbacks replaced by the block's log; one thread
// (the blocks themselves are the parallel work) and no budget of the whole call.
yurn_options BlockOptions(const yurn_options& options, BlockLog* log) {
  yurn_options block = options;
  block.size = sizeof block;
  block.report = KeepLine;
  block.failure = KeepFailure;
  block.progress = &ProgressHook<decltype(block.progress)>::Call;
  block.user = log;
  block.threads = 1;
  block.memory_budget = 0;
  return block;
}

int FailLine(BlockLog* log, int status, const char* line) {
  log->failure = line;
  return status;
}

}  // namespace

OwnedBytes OwnedBytes_Make(size_t size) {
  OwnedBytes bytes;
  bytes.data.reset(new uint8_t[size == 0 ? 1 : size]);
  bytes.size = size;
  return bytes;
}

int BlockCoder_Compress(const yurn_options& options, const uint8_t* block, uint32_t n, uint64_t index,
                        OwnedBytes* frame, BlockLog* log) {
  try {
    const yurn_options blockOptions = BlockOptions(options, log);
    OwnedBytes coded = OwnedBytes_Make(kFrameHeaderSize + yurn_compress_bound(n));
    size_t archiveLength = 0;
    const int status = yurn_compress(block, n, coded.data.get() + kFrameHeaderSize, coded.size - kFrameHeaderSize,
                                     &archiveLength, &blockOptions);
    if (status != YURN_OK) return status;
    const uint8_t* archive = coded.data.get() + kFrameHeaderSize;
    const FrameHeader header = {n, BlockCrc(block, n), archiveLength, BlockCrc(archive, archiveLength)};
    FrameHeader_Store(header, index, coded.data.get());
    // The frame keeps its exact size while it waits to be written.
    *frame = OwnedBytes_Make(kFrameHeaderSize + archiveLength);
    std::memcpy(frame->data.get(), coded.data.get(), frame->size);
    log->progress->store(n, std::memory_order_relaxed);
    return YURN_OK;
  } catch (const std::bad_alloc&) {
    return FailLine(log, YURN_OUT_OF_MEMORY, "AllocMem failed!");
  }
}

int BlockCoder_Restore(const yurn_options& options, const FrameHeader& header, const uint8_t* archive,
                       uint8_t* block, BlockLog* log) {
  if (BlockCrc(archive, header.archiveLength) != header.archiveCrc) {
    return FailLine(log, YURN_DAMAGED_ARCHIVE, "Damaged archive: the frame's archive fails its CRC32 check");
  }
  const yurn_options blockOptions = BlockOptions(options, log);
  size_t restored = 0;
  const int status = yurn_restore(archive, header.archiveLength, block, header.blockLength, &restored, &blockOptions);
  if (status == YURN_NOT_AN_ARCHIVE) return FailLine(log, YURN_DAMAGED_ARCHIVE, "Damaged archive: the frame holds no single archive");
  if (status == YURN_OUTPUT_TOO_SMALL || (status == YURN_OK && restored != header.blockLength)) {
    return FailLine(log, YURN_DAMAGED_ARCHIVE, "Damaged archive: the frame's archive does not hold its block's length");
  }
  if (status != YURN_OK) return status;
  if (BlockCrc(block, header.blockLength) != header.blockCrc) {
    return FailLine(log, YURN_CRC_MISMATCH, "Damaged archive: the block fails its CRC32 check");
  }
  log->progress->store(header.blockLength, std::memory_order_relaxed);
  return YURN_OK;
}

}  // namespace yurn
