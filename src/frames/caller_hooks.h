// The caller's callbacks as the framed streams use them, always on the calling thread: status
// lines, progress (whose answer may cancel the call) and the failure line. Also the tally of
// the bytes the blocks hold, with its peak, which is how the streams account for their memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>

#include "yurn.h"

namespace yurn {

constexpr const char* kProgressCancelled = "cancelled by the progress callback";

class CallerHooks {
 public:
  explicit CallerHooks(const yurn_options& options)
      : report_(options.report), failure_(options.failure), progress_(options.progress), user_(options.user) {}

  void Line(const std::string& text) const {
    if (report_ != nullptr) report_(user_, text.c_str());
  }
  void Failure(const std::string& message) const {
    if (failure_ != nullptr) failure_(user_, message.c_str());
  }
  // True when the caller asks to stop.
  bool Progress(uint64_t done, uint64_t total) const { return progress_ != nullptr && Call(progress_, done, total); }

 private:
  template <class Result>
  bool Call(Result (*progress)(void*, uint64_t, uint64_t), uint64_t done, uint64_t total) const {
    if constexpr (std::is_void_v<Result>) {
      progress(user_, done, total);
      return false;
    } else {
      return progress(user_, done, total) != 0;
    }
  }

  decltype(yurn_options::report) report_;
  decltype(yurn_options::failure) failure_;
  decltype(yurn_options::progress) progress_;
  void* user_;
};

// Bytes held by a stream's blocks, buffers and output, from any thread, and the most ever held.
class HeldBytes {
 public:
  void Add(uint64_t n) {
    const uint64_t now = held_.fetch_add(n) + n;
    uint64_t peak = peak_.load();
    while (now > peak && !peak_.compare_exchange_weak(peak, now)) {
    }
  }
  void Sub(uint64_t n) { held_.fetch_sub(n); }
  uint64_t Now() const { return held_.load(); }
  uint64_t Peak() const { return peak_.load(); }

 private:
  std::atomic<uint64_t> held_{0};
  std::atomic<uint64_t> peak_{0};
};

}  // namespace yurn
