#include "driver/array_coder.h"

#include <cstdio>

#include "coding/arith_stream.h"
#include "support/alloc.h"
#include "support/history_pad.h"

namespace {

constexpr uint32_t kAlphabetSize = 256;
constexpr uint32_t kShortInput = 8;         // shorter inputs are copied, not coded
constexpr uint32_t kPreconditionSkip = 8;   // the first bytes of precondition data are history only
constexpr uint32_t kProgressMask = 1024 - 1;

void Status(const char* message) { std::fprintf(stderr, "%s\n", message); }

void Progress(uint32_t done, uint32_t count) {
  std::fprintf(stderr, "%ld/%ld\r", static_cast<long>(done), static_cast<long>(count));
  std::fflush(stderr);
}

void PreconditionProgress(uint32_t remaining) {
  std::fprintf(stderr, "Precondition: %ld to go\r", static_cast<long>(remaining));
  std::fflush(stderr);
}

// Primes the tables with the precondition bytes; nothing is coded.
void Precondition(PPMcoder* ppm, const uint8_t* precondition, uint32_t length) {
  if (precondition == nullptr || length <= kPreconditionSkip) return;
  uint32_t remaining = length - kPreconditionSkip;
  const uint8_t* q = precondition + kPreconditionSkip;
  PreconditionProgress(remaining);
  while (remaining != 0) {
    PPMcoder_Precondition(ppm, *q, Cntx1Of(q), Cntx2Of(q));
    q++;
    remaining--;
    if ((remaining & kProgressMask) == 0) PreconditionProgress(remaining);
  }
  std::fprintf(stderr, "Precondition: done           \n");
}

// A fresh PPM coder, set up and primed; null after the failure has been reported (the init
// entry frees the coder itself when it fails).
PPMcoder* StartModel(FastArith* arith, const uint8_t* data, CoderInit init, const uint8_t* precondition,
                     uint32_t preconditionLength, int32_t lruFlag, const char* allocationMessage) {
  PPMcoder* ppm = PPMcoder_Create(arith, kAlphabetSize, lruFlag, data - kHistoryPad);
  if (ppm == nullptr) {
    Status(allocationMessage);
    return nullptr;
  }
  if (init(ppm) == 0) {
    Status("\nPPM_Init failed!!\n\n");
    return nullptr;
  }
  Precondition(ppm, precondition, preconditionLength);
  return ppm;
}

}  // namespace

uint32_t PPMcoder_EncodeArray(const uint8_t* data, uint8_t* out, uint64_t outCapacity, uint32_t count,
                              CoderEncode encode, CoderInit init, const uint8_t* precondition,
                              uint32_t preconditionLength, int32_t lruFlag) {
  if (count < kShortInput) {
    if (outCapacity < count) return count + 1;
    CopyBytes(out, data, count);
    return count;
  }
  ArithStream stream;
  if (!ArithStream_OpenEncoder(&stream, out, outCapacity)) return 0;
  BitIO* bitio = stream.bitio;
  FastArith* arith = stream.arith;
  PPMcoder* ppm = StartModel(arith, data, init, precondition, preconditionLength, lruFlag,
                             "\nPPM Allocation failed!!\n\n");
  if (ppm == nullptr) {
    ArithStream_Close(&stream);
    return 0;
  }

  Progress(0, count);
  for (uint32_t i = 0; i < count;) {
    const uint8_t* p = data + i;
    encode(ppm, *p, Cntx1Of(p), Cntx2Of(p), p);
    i++;
    if ((i & kProgressMask) != 0) continue;
    Progress(i, count);
    // An output area that filled up ends in the stored fallback as well.
    if (BitIO_BytesWritten(bitio) > count || bitio->overflowed) {
      Status("\nwarning: expanded, coding raw!\n");
      break;
    }
  }

  uint32_t size = count + 1;
  if (PPMcoder_Finish(ppm) != 0) {
    FastArithEncodeDone(arith);
    size = BitIO_Flush(bitio);
    if (bitio->overflowed) size = count + 1;
  }
  ArithStream_Close(&stream);
  return size;
}

int PPMcoder_DecodeArray(uint8_t* data, const uint8_t* coded, uint64_t codedCapacity, uint32_t count,
                         CoderDecode decode, CoderInit init, const uint8_t* precondition,
                         uint32_t preconditionLength, int32_t lruFlag) {
  if (count < kShortInput) {
    // Bytes missing from a truncated stream read as zero, like the coded stream's tail.
    const uint32_t present = codedCapacity < count ? static_cast<uint32_t>(codedCapacity) : count;
    CopyBytes(data, coded, present);
    ClearBytes(data + present, count - present);
    return 1;
  }
  ArithStream stream;
  if (!ArithStream_OpenDecoder(&stream, coded, codedCapacity)) return 0;
  FastArith* arith = stream.arith;
  PPMcoder* ppm = StartModel(arith, data, init, precondition, preconditionLength, lruFlag,
                             "\nPPM_Allocation failed!!\n\n");
  if (ppm == nullptr) {
    ArithStream_Close(&stream);
    return 0;
  }

  Progress(0, count);
  for (uint32_t i = 0; i < count;) {
    uint8_t* p = data + i;
    *p = static_cast<uint8_t>(decode(ppm, Cntx1Of(p), Cntx2Of(p), p));
    i++;
    if ((i & kProgressMask) == 0) Progress(i, count);
  }

  const int sound = PPMcoder_Finish(ppm);
  if (sound != 0) FastArithDecodeDone(arith);
  ArithStream_Close(&stream);
  return sound;
}
