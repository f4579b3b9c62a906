/*
 * Creates the bit buffer first, since the coder is built on a pointer to it, then runs the start
 * call for one direction. A failed open leaves both fields null, so closing such a stream again
 * frees nothing.
 */
#include "coding/arith_stream.h"

namespace yurn {

namespace {

bool Open(ArithStream* stream, uint8_t* buffer, uint64_t capacity, const ReportSink* report) {
  // Nulled before the first early return, so a failed open leaves no stray pointer.
  stream->arith = nullptr;
  stream->bitio = BitIO_Init(buffer, capacity);
  if (stream->bitio == nullptr) {
    Report_Line(report, "\nBitIO_Init failed!!\n\n");
    return false;
  }
  stream->arith = FastArithInit(stream->bitio);
  if (stream->arith == nullptr) {
    Report_Line(report, "\nFastArithInit failed!!\n\n");
    ArithStream_Close(stream);
    return false;
  }
  return true;
}

}  // namespace

bool ArithStream_OpenEncoder(ArithStream* stream, uint8_t* buffer, uint64_t capacity, const ReportSink* report) {
  if (!Open(stream, buffer, capacity, report)) return false;
  FastArithEncodeStart(stream->arith);
  return true;
}

bool ArithStream_OpenDecoder(ArithStream* stream, const uint8_t* buffer, uint64_t capacity,
                             const ReportSink* report) {
  // The reader never writes; BitIO takes a writable buffer for both directions.
  if (!Open(stream, const_cast<uint8_t*>(buffer), capacity, report)) return false;
  // Must precede FastArithDecodeStart, which takes 16 bits at once and would otherwise begin with
  // eight zeros from the empty register.
  BitIO_StartRead(stream->bitio);
  FastArithDecodeStart(stream->arith);
  return true;
}

void ArithStream_Close(ArithStream* stream) {
  FastArithFree(stream->arith);
  if (stream->bitio != nullptr) BitIO_Free(stream->bitio);
  stream->arith = nullptr;
  stream->bitio = nullptr;
}

}  // namespace yurn
