// The two buffers a stream loop moves its pieces through: input read from the file and output
// to be written, a mebibyte each, so a file of any length costs no more than these and what the
// library holds in flight.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class StreamBuffers {
 public:
  static constexpr size_t kPieceSize = size_t{1} << 20;

  // false when the memory runs out.
  bool Allocate();
  uint8_t* in() const { return in_.get(); }
  uint8_t* out() const { return out_.get(); }

 private:
  std::unique_ptr<uint8_t[]> in_;
  std::unique_ptr<uint8_t[]> out_;
};
