// Shared by the PPM and array-coder tests: files of the shared corpus, data buffers laid out
// as the program lays them out (history pad in front, spare bytes behind), and one-call
// encode/decode runs of a coder from the coder table.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "helpers/console_env.h"
#include "driver/array_coder.h"
#include "coding/bit_io.h"
#include "coding/fast_arith.h"
#include "driver/coder_table.h"
#include "support/history_pad.h"

namespace yurn {

inline std::string SharedPath(const std::string& relative) { return std::string(YURN_SHARED_DIR) + "/" + relative; }

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// [history pad | data | spare], as the program allocates it.
class PaddedBuffer {
 public:
  explicit PaddedBuffer(uint32_t length) : bytes_(kHistoryPad + length + kDataSpare, 0), length_(length) {
    FillHistoryPad(bytes_.data());
  }
  PaddedBuffer(const std::vector<uint8_t>& content) : PaddedBuffer(static_cast<uint32_t>(content.size())) {
    std::copy(content.begin(), content.end(), data());
  }
  uint8_t* data() { return bytes_.data() + kHistoryPad; }
  uint32_t length() const { return length_; }
  std::vector<uint8_t> Content() const {
    return std::vector<uint8_t>(bytes_.begin() + kHistoryPad, bytes_.begin() + kHistoryPad + length_);
  }

 private:
  std::vector<uint8_t> bytes_;
  uint32_t length_;
};

struct EncodeResult {
  uint32_t size;               // the encoder's result
  std::vector<uint8_t> coded;  // its first min(size, capacity) output bytes
};

// Output area as the program sizes it: floor(5n / 4) + 10000 bytes.
inline uint64_t CodedCapacity(uint32_t n) { return ((5u * n) >> 2) + 10000u; }

inline EncodeResult EncodeWithCoder(int coderNumber, const std::vector<uint8_t>& input,
                                    const std::vector<uint8_t>* precondition = nullptr,
                                    uint64_t capacity = 0) {
  PaddedBuffer data(input);
  const uint32_t n = static_cast<uint32_t>(input.size());
  if (capacity == 0) capacity = CodedCapacity(n);
  std::vector<uint8_t> out(capacity + 64, 0xA5);  // guard bytes behind the area stay untouched
  const CoderTableRow& row = CoderTable[coderNumber];
  const uint32_t size = PPMcoder_EncodeArray(
      data.data(), out.data(), capacity, n, row.encode, row.init, precondition ? precondition->data() : nullptr,
      precondition ? static_cast<uint32_t>(precondition->size()) : 0, 0, kConsoleEnv);
  EncodeResult result{size, {}};
  for (uint64_t i = capacity; i < out.size(); ++i) {
    if (out[i] != 0xA5) result.size = 0xFFFFFFFFu;  // a write past the area: never acceptable
  }
  const uint64_t kept = size < capacity ? size : capacity;
  result.coded.assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(kept));
  return result;
}

// Decodes into a padded buffer; returns the driver's result and leaves the bytes in *output.
inline int DecodeWithCoder(int coderNumber, const std::vector<uint8_t>& coded, uint32_t n,
                           std::vector<uint8_t>* output, const std::vector<uint8_t>* precondition = nullptr) {
  PaddedBuffer data(n);
  std::vector<uint8_t> stream(coded);
  stream.resize(coded.size() + 10000, 0);  // zero bytes behind the stream, as the program has
  const CoderTableRow& row = CoderTable[coderNumber];
  const int ok = PPMcoder_DecodeArray(data.data(), stream.data(), stream.size(), n, row.decode, row.init,
                                      precondition ? precondition->data() : nullptr,
                                      precondition ? static_cast<uint32_t>(precondition->size()) : 0, 0, kConsoleEnv);
  *output = data.Content();
  return ok;
}

// An arithmetic encoder over a memory buffer, for driving single models.
class ArithEncoder {
 public:
  explicit ArithEncoder(size_t capacity = 1 << 20) : buffer_(capacity, 0) {
    bitio_ = BitIO_Init(buffer_.data(), capacity);
    arith_ = FastArithInit(bitio_);
    FastArithEncodeStart(arith_);
  }
  ~ArithEncoder() {
    FastArithFree(arith_);
    BitIO_Free(bitio_);
  }
  ArithEncoder(const ArithEncoder&) = delete;
  ArithEncoder& operator=(const ArithEncoder&) = delete;

  FastArith* arith() { return arith_; }
  // Bits committed so far, the held-back ones included: what the events coded so far cost
  // once the coder's window is back at its full width.
  uint64_t Bits() const {
    return static_cast<uint64_t>(bitio_->bufPos - bitio_->bufStart) * 8 + static_cast<uint64_t>(8 - bitio_->bitCount) +
           static_cast<uint64_t>(arith_->pending);
  }
  std::vector<uint8_t> Finish() {
    FastArithEncodeDone(arith_);
    const uint32_t size = BitIO_Flush(bitio_);
    return std::vector<uint8_t>(buffer_.begin(), buffer_.begin() + size);
  }

 private:
  std::vector<uint8_t> buffer_;
  BitIO* bitio_;
  FastArith* arith_;
};

// The matching decoder, reading zero bytes behind the stream.
class ArithDecoder {
 public:
  explicit ArithDecoder(const std::vector<uint8_t>& stream) : buffer_(stream) {
    buffer_.resize(stream.size() + 64, 0);
    bitio_ = BitIO_Init(buffer_.data(), buffer_.size());
    arith_ = FastArithInit(bitio_);
    BitIO_StartRead(bitio_);
    FastArithDecodeStart(arith_);
  }
  ~ArithDecoder() {
    FastArithFree(arith_);
    BitIO_Free(bitio_);
  }
  ArithDecoder(const ArithDecoder&) = delete;
  ArithDecoder& operator=(const ArithDecoder&) = delete;

  FastArith* arith() { return arith_; }
  // Bytes taken from the stream so far (the decoder reads two bytes ahead).
  uint64_t BytesRead() const { return static_cast<uint64_t>(bitio_->bufPos - bitio_->bufStart); }

 private:
  std::vector<uint8_t> buffer_;
  BitIO* bitio_;
  FastArith* arith_;
};

}  // namespace yurn
