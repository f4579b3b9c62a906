// The eleven scoring functions of the LOE coders, inline so that each coder's choice of entry
// order compiles its score into the loop. Terms of the form x * (L(x) - 12) are scaled negative
// code lengths of an event of probability x / 4096; L(16) - 12 = -8 stands for the cost of a
// byte coded after an escape. Everything is 32-bit signed arithmetic; the result is handed back
// as the unsigned 32-bit pattern, which is how scores are compared.
#pragma once

#include <cstdint>

#include "ppm/ppm_coder.h"
#include "support/ilog2.h"

namespace yurn {

namespace loe_scores {

constexpr int32_t kOne = 4096;  // probability 1 in the units of P and E

inline int32_t L(int32_t x) { return static_cast<int32_t>(ILog2Floor(static_cast<uint32_t>(x))); }

constexpr int32_t kL16 = 4;  // L(16)

inline uint32_t AsScore(int32_t score) { return static_cast<uint32_t>(score); }

inline uint32_t LOE_Score9(int32_t P, int32_t, const ScoreWeights&) { return AsScore(P); }

inline uint32_t LOE_Score10(int32_t P, int32_t E, const ScoreWeights& w) {
  const int32_t escapedByte = L(E) - 12 - w.byteSize;
  return AsScore(w.eWeight * E * escapedByte + w.pWeight * P * (L(P) - 12) + w.qWeight * (kOne - P) * escapedByte);
}

inline uint32_t LOE_Score11(int32_t P, int32_t E, const ScoreWeights&) {
  return AsScore(15 * (L(P) - 12) + (L(E) - 12));
}

inline uint32_t LOE_Score12(int32_t P, int32_t E, const ScoreWeights&) {
  return AsScore(P * (L(P) - 12) + (kOne - P) * (L(E) + kL16 - 24));
}

inline uint32_t LOE_Score13(int32_t P, int32_t E, const ScoreWeights&) {
  return AsScore(P * (L(P) - 12) + (kOne - P + E) * (kL16 - 12));
}

inline uint32_t LOE_Score14(int32_t P, int32_t E, const ScoreWeights&) {
  return AsScore(P * (L(P) - 12) + E * (L(E) - 12) + (kOne - P) * (kL16 - 12));
}

inline uint32_t LOE_Score15(int32_t P, int32_t E, const ScoreWeights&) {
  return AsScore(P * (L(P) - 12) + E * (L(E) - 12) + ((kOne - P) << 3) * (L(kOne - P) - 12));
}

inline uint32_t LOE_Score16(int32_t P, int32_t E, const ScoreWeights&) {
  return AsScore(P * (L(P) - 12) + (kOne - P) * (L(P) + L(E) + kL16 - 36));
}

inline uint32_t LOE_Score17(int32_t P, int32_t E, const ScoreWeights&) {
  return AsScore(P * (L(P) - 12) + (kOne - P) * (L(P) + L(E) + 2 * kL16 - 48));
}

inline uint32_t LOE_Score18(int32_t P, int32_t E, const ScoreWeights&) { return AsScore(10 * P - E); }

inline uint32_t LOE_Score19(int32_t P, int32_t E, const ScoreWeights&) {
  return AsScore(E * (L(E) + kL16 - 24) + (kOne - P) * (kL16 - 12));
}

}  // namespace loe_scores

using loe_scores::LOE_Score9, loe_scores::LOE_Score10, loe_scores::LOE_Score11, loe_scores::LOE_Score12,
    loe_scores::LOE_Score13, loe_scores::LOE_Score14, loe_scores::LOE_Score15, loe_scores::LOE_Score16,
    loe_scores::LOE_Score17, loe_scores::LOE_Score18, loe_scores::LOE_Score19;

}  // namespace yurn
