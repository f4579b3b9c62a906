// How the library's work on one file went: a failure's reason (empty for success), whether it is
// the output's (a write) rather than the input's, and the bytes read and written.
#pragma once

#include <cstdint>
#include <string>

struct CodecResult {
  std::string failure;
  bool outputFault = false;
  uint64_t bytesIn = 0;
  uint64_t bytesOut = 0;

  bool ok() const { return failure.empty(); }
};

inline CodecResult CodecFailure(std::string reason, bool outputFault = false) {
  CodecResult result;
  result.failure = std::move(reason);
  result.outputFault = outputFault;
  return result;
}
