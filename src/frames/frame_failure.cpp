/*
 * Builds the text that tells where a framed stream failed and why, the place first and the problem
 * after it.
 */
#include "frames/frame_failure.h"

#include <cstdio>

#include "yurn.h"

namespace yurn {

std::string DecimalText(uint64_t value) {
  // The largest 64-bit value has 20 digits, which fit here with the terminating null.
  char digits[24];
  std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
  return digits;
}

std::string FrameFailure_Place(bool inFrame, uint64_t frame, uint64_t offset) {
  if (inFrame) return "Frame " + DecimalText(frame) + " at offset " + DecimalText(offset) + ": ";
  return "At offset " + DecimalText(offset) + ": ";
}

std::string FrameFailure_Line(int status, const char* problem, bool inFrame, uint64_t frame, uint64_t offset) {
  std::string line = FrameFailure_Place(inFrame, frame, offset);
  if (status == YURN_DAMAGED_ARCHIVE) line += "Damaged archive: ";
  return line + problem;
}

}  // namespace yurn
