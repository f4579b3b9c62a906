// The one-call restore and inspection of framed streams in a buffer. The restore first walks
// every header (frame headers, end records, concatenated streams) so that a stream cut short
// or out of order fails before anything is decoded, then restores the frames on the pool, each
// straight into its place in the caller's buffer, and stops at the first frame that fails.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frames/frame_cursor.h"
#include "yurn.h"

namespace yurn {

// What the headers of the framed streams in a buffer say.
struct FramesSummary {
  uint64_t originalSize;   // of all streams
  uint64_t consumed;       // bytes walked (all of them when status is YURN_OK)
  uint64_t frameCount;
  uint64_t streamCount;
  uint32_t blockSize;      // the first stream's
  int version;             // the first stream's
  int coder;               // the first frame's archive's, or -1 without frames
  int flags;               // the first frame's archive's, or 0
  bool preconditioned;     // some frame's archive needs precondition data
  FrameSpot firstPreconditioned;  // the first such frame
  bool unprimed;           // some frame's archive was made without precondition data
  FrameSpot firstUnprimed;        // the first such frame
  const char* problem;     // with a failure: what is wrong
  bool failedInFrame;      // the failure's place: a frame (else a stream header or end record)
  uint64_t failedFrame;
  uint64_t failedOffset;
};

// Walks the headers of the size bytes at data, which start with the frames magic. Returns
// YURN_OK, YURN_OTHER_VERSION, YURN_TRUNCATED or YURN_DAMAGED_ARCHIVE; *summary is filled as far
// as the walk went.
int BufferRestore_Inspect(const uint8_t* data, size_t size, FramesSummary* summary);

// Restores the framed streams filling the size bytes at data into dst (room for capacity bytes)
// and sets *restored. Fails with the statuses of yurn_restore; YURN_OUTPUT_TOO_SMALL sets
// *restored to the size needed. Every failure is told to the failure callback with its place.
int BufferRestore(const yurn_options& options, const uint8_t* data, size_t size, uint8_t* dst, size_t capacity,
                  size_t* restored);

}  // namespace yurn
