// One block's coding, as a worker thread does it: the frame of a block (its header and the
// single archive of its bytes, made with the caller's options), or a frame's archive restored
// into its block and checked against the frame header's length and CRC-32. The coding reports
// into the block's log, never to the caller's callbacks, which belong to the calling thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frames/frame_header.h"
#include "yurn.h"

namespace yurn {

// Bytes that free themselves, left uninitialised.
struct OwnedBytes {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
};
OwnedBytes OwnedBytes_Make(size_t size);  // throws std::bad_alloc

struct BlockLog {
  std::vector<std::string> lines;   // status lines of the coding, in order
  std::string failure;              // the line of its failure, if it failed
  std::atomic<uint64_t>* progress;  // bytes of the block done so far
  const std::atomic<bool>* cancel;  // set: the coding is asked to stop
};

// The frame of block number index of its stream, n bytes at block, into *frame (its exact size).
// Returns a status of yurn_compress.
int BlockCoder_Compress(const yurn_options& options, const uint8_t* block, uint32_t n, uint64_t index,
                        OwnedBytes* frame, BlockLog* log);

// Restores the frame whose header is header and whose archive is at archive into block
// (header.blockLength bytes). Returns YURN_OK, a status of yurn_restore, YURN_DAMAGED_ARCHIVE
// when the archive fails the frame's CRC-32 of it or holds no single archive of the block's
// length, or YURN_CRC_MISMATCH when the block fails the frame's CRC-32 of it.
int BlockCoder_Restore(const yurn_options& options, const FrameHeader& header, const uint8_t* archive,
                       uint8_t* block, BlockLog* log);

}  // namespace yurn
