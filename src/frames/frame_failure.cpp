#include "frames/frame_failure.h"

#include "yurn.h"

namespace yurn {

std::string FrameFailure_Place(bool inFrame, uint64_t frame, uint64_t offset) {
  if (inFrame) return "Frame " + std::to_string(frame) + " at offset " + std::to_string(offset) + ": ";
  return "At offset " + std::to_string(offset) + ": ";
}

std::string FrameFailure_Line(int status, const char* problem, bool inFrame, uint64_t frame, uint64_t offset) {
  std::string line = FrameFailure_Place(inFrame, frame, offset);
  if (status == YURN_DAMAGED_ARCHIVE) line += "Damaged archive: ";
  return line + problem;
}

}  // namespace yurn
