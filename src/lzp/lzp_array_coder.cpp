#include "lzp/lzp_array_coder.h"

#include "coding/arith_stream.h"
#include "ppm/run_checks.h"
#include "lzp/lzp_o12.h"
#include "support/alloc.h"
#include "support/history_pad.h"

namespace yurn {

namespace {

constexpr uint32_t kProgressStep = 1000;
constexpr int32_t kAlphabetSize = 256;

// Everything one run owns; Release frees whatever exists, so every exit path is one call.
struct LZPRun {
  const ReportSink* report = nullptr;
  BitIO* bitio = nullptr;
  FastArith* arith = nullptr;
  PPMcoder* coder = nullptr;
  LZPo12* lzp = nullptr;
};

// The statistics are printed after a successful encoding only, so this path discards them.
void Release(LZPRun* run) {
  LZPo12_Discard(run->lzp);
  PPMcoder_Free(run->coder);
  FastArithFree(run->arith);
  BitIO_Free(run->bitio);
}

// Creates the coder object, runs the set-up entry and creates the LZP state; on failure the
// message is printed and everything is released.
bool StartModels(LZPRun* run, CoderInit init, const uint8_t* data, const ScoreWeights& weights,
                 const char* allocationMessage) {
  run->coder = PPMcoder_Create(run->arith, kAlphabetSize, 0, data - kHistoryPad);
  if (run->coder == nullptr) {
    Report_Line(run->report, allocationMessage);
    Release(run);
    return false;
  }
  run->coder->report = run->report;
  run->coder->weights = weights;
  if (init(run->coder) == 0) {
    run->coder = nullptr;  // the set-up entry has released it
    Report_Line(run->report, "\nPPM_Init failed!!\n\n");
    Release(run);
    return false;
  }
  run->lzp = LZPo12_Init(run->arith);
  if (run->lzp == nullptr) {
    Report_Line(run->report, "\nLZPo12_Init failed!!\n\n");
    Release(run);
    return false;
  }
  return true;
}

// Either model could not get memory: the run ends at once (out of memory is no internal error,
// and no key is awaited) and releases everything.
bool RanOutOfMemory(LZPRun* run, const CoderEnv& env) {
  const bool lzpFailed = LZPo12_OutOfMemory(run->lzp);
  if (!RunChecks_OutOfMemory(run->coder, lzpFailed, LZPo12_BytesReserved(run->lzp), env)) return false;
  Release(run);
  return true;
}

// The error check made at every progress line; an internal error ends the run once its report
// has been read.
bool CoderStillSound(LZPRun* run) {
  if (PPMcoder_CheckErrors(run->coder) != 0) return true;
  Report_Pause(run->report);
  Release(run);
  return false;
}

// A strict decode's check that every match is as long as the encoder makes it: the byte after
// a match that ends inside the data must differ from the one the match predicts there.
class MatchEndCheck {
 public:
  void Expect(const uint8_t* predicted, uint32_t at) {
    predicted_ = predicted;
    at_ = at;
  }
  // Called after every step: false (with the verdict's damage set) when the step wrote the
  // byte at the expected match's end and it agrees with the prediction.
  bool Holds(const uint8_t* out, uint32_t pos, const CoderEnv& env) {
    if (predicted_ == nullptr || pos <= at_ || env.verdict == nullptr) return true;
    const bool differs = out[at_] != *predicted_;
    predicted_ = nullptr;
    if (!differs) env.verdict->damage = kMatchCutShort;
    return differs;
  }

 private:
  const uint8_t* predicted_ = nullptr;
  uint32_t at_ = 0;
};

// The decoder's checks at a progress point: a model out of memory, a damaged stream (strict
// decodes only) or a model over its budget release everything.
bool DecodeStopped(LZPRun* run, const CoderEnv& env) {
  if (RanOutOfMemory(run, env)) return true;
  const bool stopped = RunChecks_DecodeDamaged(run->coder, run->arith, env) ||
                       RunChecks_OverBudget(run->coder, LZPo12_BytesReserved(run->lzp), env);
  if (stopped) Release(run);
  return stopped;
}

// The end-of-run check; it releases the coder object whatever it finds.
bool FinishCoder(LZPRun* run) {
  const int sound = PPMcoder_Finish(run->coder);
  run->coder = nullptr;
  if (sound != 0) return true;
  Release(run);
  return false;
}

}  // namespace

uint32_t LZPcoder_EncodeArray(const uint8_t* data, uint8_t* out, uint64_t outCapacity, uint32_t n,
                              CoderEncode encode, CoderInit init, const CoderEnv& env) {
  if (n < kMinCodedLiterals) {
    if (n > outCapacity) return n + 1;
    CopyBytes(out, data, n);
    return n;
  }
  LZPRun run;
  run.report = env.report;
  ArithStream stream;
  if (!ArithStream_OpenEncoder(&stream, out, outCapacity, env.report)) return RunChecks_SetUpFailed(env);
  run.bitio = stream.bitio;
  run.arith = stream.arith;
  if (!StartModels(&run, init, data, env.weights, "\nPPM Allocation failed!!\n\n")) return RunChecks_SetUpFailed(env);

  const uint8_t* end = data + n;
  uint32_t pos = 0;
  uint32_t last = 0;
  while (pos < n) {
    const uint8_t* p = data + pos;
    const uint32_t length = LZPo12_EncodeAt(run.lzp, p, end);
    pos += length;
    if (length == 0) {
      encode(run.coder, *p, Cntx1Of(p), Cntx2Of(p), p);
      pos += 1;
    }
    if (pos - last < kProgressStep) continue;
    if (RunChecks_Cancelled(pos, n, env)) {
      Release(&run);
      return 0;
    }
    // A model out of memory makes the caller store the data, and say why.
    if (RanOutOfMemory(&run, env)) return n + 1;
    if (!CoderStillSound(&run)) return 0;
    last = pos;
    // A model that outgrew its budget makes the caller store the data, and says so.
    if (RunChecks_OverBudget(run.coder, LZPo12_BytesReserved(run.lzp), env)) {
      Release(&run);
      return n + 1;
    }
    // A full output buffer has certainly outgrown n as well, but test it on its own: the
    // buffer may be smaller than the driver's.
    if (BitIO_BytesWritten(run.bitio) > n || run.bitio->overflowed) {
      Report_Line(run.report, "\nwarning: expanded, coding raw!\n");
      break;
    }
  }
  if (RanOutOfMemory(&run, env)) return n + 1;

  if (!FinishCoder(&run)) return 0;
  FastArithEncodeDone(run.arith);
  const uint32_t size = BitIO_Flush(run.bitio);
  const bool overflowed = run.bitio->overflowed;
  LZPo12_Free(run.lzp, run.report);
  run.lzp = nullptr;
  Release(&run);
  // A stream cut short by the end of the buffer is no stream: make the caller store the data.
  return overflowed ? n + 1 : size;
}

int LZPcoder_DecodeArray(uint8_t* out, const uint8_t* coded, uint64_t codedCapacity, uint32_t n,
                         CoderDecode decode, CoderInit init, const CoderEnv& env) {
  if (n < kMinCodedLiterals) {
    if (n > codedCapacity) {
      Report_Line(env.report, "\nLZP: coded data too short!\n");
      return 0;
    }
    CopyBytes(out, coded, n);
    return 1;
  }
  LZPRun run;
  run.report = env.report;
  // The bit reader gives zero bits past the capacity, so a damaged stream cannot read out.
  ArithStream stream;
  if (!ArithStream_OpenDecoder(&stream, coded, codedCapacity, env.report)) return RunChecks_SetUpFailed(env);
  run.bitio = stream.bitio;
  run.arith = stream.arith;
  if (!StartModels(&run, init, out, env.weights, "\nPPM_Allocation failed!!\n\n")) return RunChecks_SetUpFailed(env);

  const uint8_t* end = out + n;
  uint32_t pos = 0;
  uint32_t last = 0;
  MatchEndCheck matchEnd;
  while (pos < n) {
    uint8_t* p = out + pos;
    const uint32_t length = LZPo12_DecodeAt(run.lzp, p, end);
    if (length > n - pos) {
      // The encoder never codes a match past the end of its data.
      Report_Line(run.report, "\nLZPo12: damaged stream, match runs past the end of the data!\n");
      if (env.verdict != nullptr) env.verdict->damage = kMatchPastEnd;
      Release(&run);
      return 0;
    }
    pos += length;
    if (length == 0) {
      *p = static_cast<uint8_t>(decode(run.coder, Cntx1Of(p), Cntx2Of(p), p));
      pos += 1;
    }
    if (!matchEnd.Holds(out, pos, env)) {
      Release(&run);
      return 0;
    }
    if (length != 0) matchEnd.Expect(run.lzp->matchFollow, pos);
    if (pos - last < kProgressStep) continue;
    if (RunChecks_Cancelled(pos, n, env)) {
      Release(&run);
      return 0;
    }
    // A damaged stream ends a strict decode before the internal-error pause.
    if (DecodeStopped(&run, env)) return 0;
    if (!CoderStillSound(&run)) return 0;
    last = pos;
  }
  if (DecodeStopped(&run, env)) return 0;

  if (!FinishCoder(&run)) return 0;
  if (RunChecks_EndingDamaged(run.arith, coded, codedCapacity, env)) {
    Release(&run);
    return 0;
  }
  FastArithDecodeDone(run.arith);
  LZPo12_Free(run.lzp, run.report);
  run.lzp = nullptr;
  Release(&run);
  return 1;
}

}  // namespace yurn
