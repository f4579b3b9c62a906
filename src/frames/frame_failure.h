// The failure lines of framed streams, which say where the failure is: "Frame N at offset X: "
// for a frame (N counts the frames from 0, X is the offset of its header in the input), or
// "At offset X: " for a stream header or an end record, then what is wrong; damage reads
// "Damaged archive: ..." as it does for single archives.
#pragma once

#include <cstdint>
#include <string>

namespace yurn {

// A number in decimal digits (std::to_string's would be exported from a shared library).
std::string DecimalText(uint64_t value);

// The place alone: "Frame N at offset X: " or "At offset X: ".
std::string FrameFailure_Place(bool inFrame, uint64_t frame, uint64_t offset);

// The place and what is wrong, with "Damaged archive: " before it for YURN_DAMAGED_ARCHIVE.
std::string FrameFailure_Line(int status, const char* problem, bool inFrame, uint64_t frame, uint64_t offset);

}  // namespace yurn
