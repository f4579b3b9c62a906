/*
 * Checks shared by the paths, each ending the run through CleanupExit when it fails.
 */
#include <cstdint>
#include <string>

#include "driver/run_paths.h"
#include "driver/run_resources.h"

uint32_t InputLengthOrExit() {
  const int64_t length = FileLength(gRun.input);
  if (length < 0) CleanupExit(kReadError);
  // The negative test has to come first: -1 cast to uint64_t would pass for an oversized file.
  if (static_cast<uint64_t>(length) > UINT32_MAX) {
    CleanupExit("Input file too large: its length does not fit in 32 bits (4294967295 bytes at most)");
  }
  return static_cast<uint32_t>(length);
}

void RefuseSameFileOrExit(const char* outputName, const char* otherName, const char* what) {
  // An output that does not exist yet passes. Call this before opening the output for writing,
  // which would empty the other file.
  if (otherName == nullptr || !SameFile(outputName, otherName)) return;
  static std::string message;
  message = std::string("Output file ") + outputName + " is the " + what + " file itself";
  CleanupExit(message.c_str());
}
