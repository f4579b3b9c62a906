// The PPM coder object of one coding run: it owns every model component its coder uses (the
// order-0 model, the exclusion set, the escape estimator, the pools and order-1..8 tables,
// the match model) and carries the arithmetic coder they all code with. The set-up entries
// decide which components a coder has; the end-of-run check reports internal errors.
#pragma once

#include <cstdint>

#include "coding/fast_arith.h"
#include "ppm/context_table.h"
#include "ppm/escape_estimator.h"
#include "ppm/exclusion_set.h"
#include "match/match_model.h"
#include "ppm/order0_model.h"
#include "support/report_sink.h"

namespace yurn {

constexpr int kMaxOrder = 8;
// The chain of orders that coder 0, the LOE coders and preconditioning walk, highest first;
// orders 7 and 6 are not in it.
constexpr int kChainLength = 6;
constexpr int kChainOrders[kChainLength] = {8, 5, 4, 3, 2, 1};
// Every array driver stores fewer literals than this as they are, without coding them.
constexpr uint32_t kMinCodedLiterals = 8;
// Largest total of a context of orders 0..8 before it is halved (clamped to maxTotal).
constexpr int32_t kOrderLimits[kMaxOrder + 1] = {8000, 8000, 16000, 24000, 32000, 64000, 64000, 64000, 64000};

// The four tunable weights of coder 10's scoring; the tuning mode codes with other values.
struct ScoreWeights {
  int32_t pWeight;   // "loe P weight"
  int32_t eWeight;   // "loe E weight"
  int32_t qWeight;   // "loe 1-P weight"
  int32_t byteSize;  // "loe byte size"
};
constexpr ScoreWeights kDefaultScoreWeights = {30, 1, 15, 20};

struct PPMcoder {
  int32_t alphabetSize;
  FastArith* coder;                     // not owned
  EscapeEstimator* escape;
  ExclusionSet* exclusion;
  Order0Model* order0;
  ContextPools* pools;
  ContextTable* tables[kMaxOrder + 1];  // slot n holds the order-n table; slot 0 unused
  MatchModel* match;
  const uint8_t* historyStart;          // first byte of the history pad of the data buffer
  int32_t lruFlag;                      // recorded only; limits nothing
  const ReportSink* report;             // internal-error lines; null: silent
  ScoreWeights weights;                 // read by coder 10's scoring
};

// What a run tells its caller beyond its result.
struct RunVerdict {
  const char* damage = nullptr;  // decoding: why the stream is damaged
  bool overBudget = false;       // the model outgrew the memory budget
  bool outOfMemory = false;      // an allocation of the model failed: the run ended there
  uint64_t modelBytes = 0;       // with outOfMemory: what the model held when it ended
  bool cancelled = false;        // the report's progress asked the run to stop
};

// What a coding run takes from its caller beyond the data and the coder: where its messages
// go, coder 10's weights, the memory budget and, for a strict decode, the verdict to fill. Array
// drivers given no environment are silent, unlimited, lenient and use the defaults.
struct CoderEnv {
  const ReportSink* report;
  ScoreWeights weights;
  uint64_t memoryBudget = 0;      // bytes the model may reserve; 0: no limit
  // Decoding with a verdict: the coded capacity is the stream's exact length, and the run ends
  // at the first sign of damage (a model error, a read past the end, a wrong ending).
  RunVerdict* verdict = nullptr;
};
constexpr CoderEnv kSilentDefaults = {nullptr, kDefaultScoreWeights};

// Coder entries: set-up, encode one byte, decode one byte.
using CoderInit = int (*)(PPMcoder* coder);
using CoderEncode = void (*)(PPMcoder* coder, uint32_t symbol, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos);
using CoderDecode = uint32_t (*)(PPMcoder* coder, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos);

// historyStart is the first byte of the history pad in front of the data the run codes. The
// coder starts silent with the default weights.
PPMcoder* PPMcoder_Create(FastArith* coder, int32_t alphabetSize, int32_t lruFlag, const uint8_t* historyStart);
void PPMcoder_Free(PPMcoder* coder);
int PPMcoder_InitOrder(PPMcoder* coder, int order);
int PPMcoder_InitMatch(PPMcoder* coder);
// 1 when no order table holds an error code, else 0 after one report line per such table
// (to coder->report).
int PPMcoder_CheckErrors(PPMcoder* coder);
// 1 when no component at all failed (allocation failures of the match model and damaged-stream
// errors of the order-0 model included); prints nothing.
int PPMcoder_AllComponentsSound(const PPMcoder* coder);
// Bytes that the model's components and pools reserve, for the memory budget.
uint64_t PPMcoder_BytesReserved(const PPMcoder* coder);
// 1 once any component could not get memory it asked for (a pool, an index, the match model's
// structures), whatever error codes followed; a stream coded after that is not the format's.
int PPMcoder_OutOfMemory(const PPMcoder* coder);
// CheckErrors and AllComponentsSound, then Free; returns 1 only when both passed.
int PPMcoder_Finish(PPMcoder* coder);
void PPMcoder_Precondition(PPMcoder* coder, uint32_t symbol, uint32_t cntx1, uint32_t cntx2);

// Set-up entries of coders 0..8 (highest orders 8..0); on failure they free the coder.
int PPMcoder_InitCoder0(PPMcoder* coder);
int PPMcoder_InitCoder1(PPMcoder* coder);
int PPMcoder_InitCoder2(PPMcoder* coder);
int PPMcoder_InitCoder3(PPMcoder* coder);
int PPMcoder_InitCoder4(PPMcoder* coder);
int PPMcoder_InitCoder5(PPMcoder* coder);
int PPMcoder_InitCoder6(PPMcoder* coder);
int PPMcoder_InitCoder7(PPMcoder* coder);
int PPMcoder_InitCoder8(PPMcoder* coder);

// Keys of an order-n context (n = 1..8) from the two context words.
inline uint32_t ContextFirstKey(int order, uint32_t cntx1) {
  return order >= 4 ? cntx1 : cntx1 & ((1u << (8 * order)) - 1);
}
inline uint32_t ContextSecondKey(int order, uint32_t cntx2) {
  return order <= 4 ? 0 : order == 8 ? cntx2 : cntx2 & ((1u << (8 * (order - 4))) - 1);
}

}  // namespace yurn
