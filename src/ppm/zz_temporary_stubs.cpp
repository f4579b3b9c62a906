// Stand-ins for the escape estimator until it lands: every decision coded as an even split.
#include "ppm/escape_estimator.h"

#include "support/alloc.h"

EscapeEstimator* EscapeEstimator_Create(FastArith* coder) {
  auto* estimator = static_cast<EscapeEstimator*>(AllocClear(sizeof(EscapeEstimator), kAllocClearFlag));
  if (estimator != nullptr) estimator->coder = coder;
  return estimator;
}

void EscapeEstimator_Free(EscapeEstimator* estimator) { FreeMem(estimator); }

void EscapeEstimator_Encode(EscapeEstimator* estimator, bool escape, const EscapeSituation& s) {
  if (s.numCandidates == 0 || s.escCount == 0 || s.escCount == s.total) return;
  if (escape) {
    FastArithEncode(estimator->coder, 0, 1, 2);
  } else {
    FastArithEncode(estimator->coder, 1, 2, 2);
  }
}

int EscapeEstimator_Decode(EscapeEstimator* estimator, const EscapeSituation& s) {
  if (s.numCandidates == 0 || s.escCount == s.total) return kEscape;
  if (s.escCount == 0) return kNoEscape;
  if (FastArithGetTarget(estimator->coder, 2) < 1) {
    FastArithDecode(estimator->coder, 0, 1, 2);
    return kEscape;
  }
  FastArithDecode(estimator->coder, 1, 2, 2);
  return kNoEscape;
}
