#include "driver/array_coder.h"

#include "coding/arith_stream.h"
#include "ppm/run_checks.h"
#include "support/alloc.h"
#include "support/history_pad.h"

namespace yurn {

namespace {

constexpr uint32_t kAlphabetSize = 256;
constexpr uint32_t kPreconditionSkip = 8;   // the first bytes of precondition data are history only
constexpr uint32_t kProgressMask = 1024 - 1;

void PreconditionProgress(const ReportSink* report, uint32_t remaining) {
  Report_StatusF(report, "Precondition: %ld to go\r", static_cast<long>(remaining));
}

// Primes the tables with the precondition bytes; nothing is coded.
void Precondition(PPMcoder* ppm, const uint8_t* precondition, uint32_t length) {
  // The contexts of a primed byte are taken from the bytes in front of it, hence the skipped
  // start; 8 bytes or fewer leave nothing to prime with.
  if (precondition == nullptr || length <= kPreconditionSkip) return;
  uint32_t remaining = length - kPreconditionSkip;
  const uint8_t* q = precondition + kPreconditionSkip;
  PreconditionProgress(ppm->report, remaining);
  while (remaining != 0) {
    PPMcoder_Precondition(ppm, *q, Cntx1Of(q), Cntx2Of(q));
    q++;
    remaining--;
    // True at each multiple of 1024 still to go, 0 included: a length of 3000 starts at 2992 and
    // reports again at 2048, 1024 and 0.
    if ((remaining & kProgressMask) == 0) PreconditionProgress(ppm->report, remaining);
  }
  Report_Status(ppm->report, "Precondition: done           \n");
}

// A fresh PPM coder, set up and primed; null after the failure has been reported (the init
// entry frees the coder itself when it fails).
PPMcoder* StartModel(FastArith* arith, const uint8_t* data, CoderInit init, const uint8_t* precondition,
                     uint32_t preconditionLength, int32_t lruFlag, const CoderEnv& env,
                     const char* allocationMessage) {
  PPMcoder* ppm = PPMcoder_Create(arith, kAlphabetSize, lruFlag, data - kHistoryPad);
  if (ppm == nullptr) {
    Report_Line(env.report, allocationMessage);
    return nullptr;
  }
  // init receives nothing but the coder, so the report and the weights are stored in it first.
  ppm->report = env.report;
  ppm->weights = env.weights;
  if (init(ppm) == 0) {
    Report_Line(env.report, "\nPPM_Init failed!!\n\n");
    return nullptr;
  }
  Precondition(ppm, precondition, preconditionLength);
  return ppm;
}

}  // namespace

uint32_t PPMcoder_EncodeArray(const uint8_t* data, uint8_t* out, uint64_t outCapacity, uint32_t count,
                              CoderEncode encode, CoderInit init, const uint8_t* precondition,
                              uint32_t preconditionLength, int32_t lruFlag, const CoderEnv& env) {
  if (count < kMinCodedLiterals) {
    if (outCapacity < count) return count + 1;
    CopyBytes(out, data, count);
    return count;
  }
  ArithStream stream;
  if (!ArithStream_OpenEncoder(&stream, out, outCapacity, env.report)) return RunChecks_SetUpFailed(env);
  BitIO* bitio = stream.bitio;
  FastArith* arith = stream.arith;
  PPMcoder* ppm = StartModel(arith, data, init, precondition, preconditionLength, lruFlag, env,
                             "\nPPM Allocation failed!!\n\n");
  if (ppm == nullptr) {
    ArithStream_Close(&stream);
    return RunChecks_SetUpFailed(env);
  }

  // A model that ran out of memory or outgrew its budget ends in the stored fallback at once;
  // the caller says why. Out of memory, the stream is no longer the format's, and every byte
  // more would only retry allocations that fail.
  bool cancelled = RunChecks_Cancelled(0, count, env);
  bool stoppedShort = false;
  for (uint32_t i = cancelled ? count : 0; i < count;) {
    const uint8_t* p = data + i;
    encode(ppm, *p, Cntx1Of(p), Cntx2Of(p), p);
    i++;
    if ((i & kProgressMask) != 0) continue;
    cancelled = RunChecks_Cancelled(i, count, env);
    if (cancelled) break;
    // An output area that filled up ends in the stored fallback as well.
    if (BitIO_BytesWritten(bitio) > count || bitio->overflowed) {
      Report_Line(env.report, "\nwarning: expanded, coding raw!\n");
      break;
    }
    stoppedShort = RunChecks_OutOfMemory(ppm, false, 0, env) || RunChecks_OverBudget(ppm, 0, env);
    if (stoppedShort) break;
  }
  if (!stoppedShort && !cancelled) stoppedShort = RunChecks_OutOfMemory(ppm, false, 0, env);

  uint32_t size = count + 1;
  if (PPMcoder_Finish(ppm) != 0 && !stoppedShort && !cancelled) {
    FastArithEncodeDone(arith);
    size = BitIO_Flush(bitio);
    if (bitio->overflowed) size = count + 1;
  }
  ArithStream_Close(&stream);
  return cancelled ? 0 : size;
}

int PPMcoder_DecodeArray(uint8_t* data, const uint8_t* coded, uint64_t codedCapacity, uint32_t count,
                         CoderDecode decode, CoderInit init, const uint8_t* precondition,
                         uint32_t preconditionLength, int32_t lruFlag, const CoderEnv& env) {
  if (count < kMinCodedLiterals) {
    // Bytes missing from a truncated stream read as zero, like the coded stream's tail.
    const uint32_t present = codedCapacity < count ? static_cast<uint32_t>(codedCapacity) : count;
    CopyBytes(data, coded, present);
    ClearBytes(data + present, count - present);
    return 1;
  }
  ArithStream stream;
  if (!ArithStream_OpenDecoder(&stream, coded, codedCapacity, env.report)) return RunChecks_SetUpFailed(env);
  FastArith* arith = stream.arith;
  PPMcoder* ppm = StartModel(arith, data, init, precondition, preconditionLength, lruFlag, env,
                             "\nPPM_Allocation failed!!\n\n");
  if (ppm == nullptr) {
    ArithStream_Close(&stream);
    return RunChecks_SetUpFailed(env);
  }

  bool stopped = RunChecks_Cancelled(0, count, env);
  for (uint32_t i = stopped ? count : 0; i < count;) {
    uint8_t* p = data + i;
    *p = static_cast<uint8_t>(decode(ppm, Cntx1Of(p), Cntx2Of(p), p));
    i++;
    if ((i & kProgressMask) != 0) continue;
    stopped = RunChecks_Cancelled(i, count, env) || RunChecks_OutOfMemory(ppm, false, 0, env) ||
              RunChecks_DecodeDamaged(ppm, arith, env) || RunChecks_OverBudget(ppm, 0, env);
    if (stopped) break;
  }
  if (!stopped) stopped = RunChecks_OutOfMemory(ppm, false, 0, env) || RunChecks_DecodeDamaged(ppm, arith, env);

  int sound = PPMcoder_Finish(ppm);
  if (stopped || RunChecks_EndingDamaged(arith, coded, codedCapacity, env)) sound = 0;
  if (sound != 0) FastArithDecodeDone(arith);
  ArithStream_Close(&stream);
  return sound;
}

}  // namespace yurn
