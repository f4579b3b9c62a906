// The bit buffer and arithmetic coder of one coding run, opened together over the caller's
// buffer. Opening reports the array drivers' message for the part that could not be created
// and leaves nothing allocated.
#pragma once

#include <cstdint>

#include "coding/bit_io.h"
#include "coding/fast_arith.h"
#include "support/report_sink.h"

namespace yurn {

struct ArithStream {
  BitIO* bitio;
  FastArith* arith;
};

// Ready to encode into buffer (at most capacity bytes); false after a failure.
bool ArithStream_OpenEncoder(ArithStream* stream, uint8_t* buffer, uint64_t capacity, const ReportSink* report);
// Ready to decode from buffer (zero bits past capacity); false after a failure.
bool ArithStream_OpenDecoder(ArithStream* stream, const uint8_t* buffer, uint64_t capacity,
                             const ReportSink* report);
// Releases both; fields that are null are ignored.
void ArithStream_Close(ArithStream* stream);

}  // namespace yurn
