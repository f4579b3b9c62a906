// Steps through the framed streams that fill a buffer, from header to header, without reading
// any frame's payload: each stream header, frame header and end record is checked as it is
// passed, and a stream that ends early, a frame out of its place or bytes after a stream that
// begin no stream end the walk with a failure. Serves inspection and the one-call restore.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frames/end_record.h"
#include "frames/frame_header.h"
#include "frames/stream_header.h"

namespace yurn {

struct FrameSpot {
  uint64_t offset;        // of the frame header in the buffer
  uint64_t number;        // of the frame among all frames of the buffer, from 0
  uint64_t outputOffset;  // of its block in the restored data
  FrameHeader header;
  const uint8_t* archive; // its single archive: header.archiveLength bytes
};

class FrameCursor {
 public:
  // data starts with the frames magic.
  FrameCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // The next frame; false at the end of the buffer (status() YURN_OK) or on a failure.
  bool Next(FrameSpot* spot);

  int status() const { return status_; }
  const char* problem() const { return problem_; }  // with a failure: what is wrong
  uint64_t failedOffset() const { return failedOffset_; }  // where the element that failed begins
  uint64_t failedFrame() const { return frames_; }  // the frame at or after that element
  bool failedInFrame() const { return failedInFrame_; }  // the failure is in a frame's header or body
  uint64_t position() const { return position_; }
  uint64_t streams() const { return streams_; }  // streams ended so far
  uint64_t frames() const { return frames_; }
  uint64_t totalLength() const { return outputOffset_; }
  uint32_t firstBlockSize() const { return firstBlockSize_; }
  int firstVersion() const { return firstVersion_; }  // of the first stream header, as read

 private:
  bool Fail(int status, const char* problem, uint64_t offset);
  bool StartStream();
  bool EndStream();
  size_t Left() const { return size_ - position_; }

  const uint8_t* data_;
  size_t size_;
  uint64_t position_ = 0;
  bool inStream_ = false;
  StreamHeader header_ = {};
  StreamCheck check_;
  uint64_t streamFrames_ = 0;
  uint64_t streamLength_ = 0;
  uint64_t streams_ = 0;
  uint64_t frames_ = 0;
  uint64_t outputOffset_ = 0;
  uint32_t firstBlockSize_ = 0;
  int firstVersion_ = 0;
  int status_ = 0;
  const char* problem_ = nullptr;
  uint64_t failedOffset_ = 0;
  bool failedInFrame_ = false;
};

}  // namespace yurn
