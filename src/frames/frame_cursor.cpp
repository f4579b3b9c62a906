/*
 * Walks the headers of concatenated framed streams without decoding, giving one FrameSpot per call
 * of Next. Next opens a stream with StartStream, returns its frames and closes it with EndStream,
 * moving position_ past each piece only once it has passed its tests. A false result means either
 * the end or a failure, which status_ tells apart; after a failure each further call returns
 * false.
 */
#include "frames/frame_cursor.h"

#include <cstring>

#include "yurn.h"

namespace yurn {

bool FrameCursor::Fail(int status, const char* problem, uint64_t offset) {
  status_ = status;
  problem_ = problem;
  failedOffset_ = offset;
  return false;
}

bool FrameCursor::StartStream() {
  if (!StreamHeader_Recognised(data_ + position_, Left())) {
    // A stream's first bytes cut short are a truncation; anything else is no stream at all.
    const bool magicCutShort = Left() < sizeof kFramesMagic && std::memcmp(data_ + position_, kFramesMagic, Left()) == 0;
    if (magicCutShort) return Fail(YURN_TRUNCATED, "the stream ends inside its header", position_);
    return Fail(YURN_DAMAGED_ARCHIVE, "bytes follow the end of a stream that begin no stream", position_);
  }
  const char* problem = nullptr;
  const int status = StreamHeader_Parse(data_ + position_, Left(), &header_, &problem);
  // The version is kept even if the header fails its parse, the block size only if it passes.
  if (streams_ == 0) firstVersion_ = header_.version;
  if (status != YURN_OK) return Fail(status, problem, position_);
  if (streams_ == 0) firstBlockSize_ = header_.blockSize;
  check_ = StreamCheck();
  check_.Add(data_ + position_, kStreamHeaderSize);
  position_ += kStreamHeaderSize;
  // These restart with each stream, while frames_ and outputOffset_ run on. After a stream of 3
  // frames, the next stream's first frame is number 3 in its spot but is parsed as frame 0.
  streamFrames_ = streamLength_ = 0;
  inStream_ = true;
  return true;
}

bool FrameCursor::EndStream() {
  if (Left() < kEndRecordSize) return Fail(YURN_TRUNCATED, "the stream ends inside its end record", position_);
  const char* problem = nullptr;
  const int status = EndRecord_Parse(data_ + position_, check_, streamFrames_, streamLength_, &problem);
  if (status != YURN_OK) return Fail(status, problem, position_);
  position_ += kEndRecordSize;
  ++streams_;
  inStream_ = false;
  return true;
}

bool FrameCursor::Next(FrameSpot* spot) {
  while (status_ == YURN_OK) {
    if (!inStream_) {
      // The data may end only after a complete stream, so an empty buffer goes on to StartStream
      // and fails as truncated.
      if (Left() == 0 && streams_ > 0) return false;
      if (!StartStream()) return false;
      continue;
    }
    if (Left() < 4) return Fail(YURN_TRUNCATED, "the stream ends before its end record", position_);
    const uint8_t* record = data_ + position_;
    if (FrameHeader_IsEndRecord(record)) {
      if (!EndStream()) return false;
      continue;
    }
    // Left set by the failure returns below, so that they are reported as a frame's; a failing end
    // record has returned before this.
    failedInFrame_ = true;
    if (Left() < kFrameHeaderSize) return Fail(YURN_TRUNCATED, "the stream ends inside a frame header", position_);
    const char* problem = nullptr;
    FrameHeader header;
    const int status = FrameHeader_Parse(record, streamFrames_, header_.blockSize, &header, &problem);
    failedInFrame_ = true;
    if (status != YURN_OK) return Fail(status, problem, position_);
    // Left() is at least kFrameHeaderSize here, so the subtraction cannot wrap, and no sum with a
    // length from the data is needed.
    if (Left() - kFrameHeaderSize < header.archiveLength) {
      return Fail(YURN_TRUNCATED, "the stream ends inside a frame", position_);
    }
    failedInFrame_ = false;
    check_.Add(record, kFrameHeaderSize);
    *spot = {position_, frames_, outputOffset_, header, record + kFrameHeaderSize};
    position_ += kFrameHeaderSize + header.archiveLength;
    outputOffset_ += header.blockLength;
    streamLength_ += header.blockLength;
    ++streamFrames_;
    ++frames_;
    return true;
  }
  return false;
}

}  // namespace yurn
