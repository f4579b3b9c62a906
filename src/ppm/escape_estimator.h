// Secondary escape estimation: an escape decision is coded as a binary event whose
// probability blends three hashed tables of escape/total counts (by escape count, total,
// order and the previous bytes' classes), weighted by how certain each table is.
#pragma once

#include <cstdint>

#include "coding/fast_arith.h"

namespace yurn {

constexpr int kSeeTables = 3;

// One entry's counts and the two values an estimate takes from them, kept beside the counts
// and renewed whenever they change, so that an estimate only loads and adds.
struct SeeEntry {
  uint16_t escape;
  uint16_t total;
  int32_t weight;       // 4096 * total / entropy: how much the entry's statistics count
  int32_t escapeShare;  // escape * weight / total
};

// An entry holding these counts.
SeeEntry SeeEntry_Make(uint32_t escape, uint32_t total);

constexpr uint32_t kSeeClasses = 32;  // escape and total classes: the low five bits of an index

struct EscapeEstimator {
  FastArith* coder;             // not owned
  // 2^7, 2^15 and 2^16 entries; one still zero (weight 0, which no learnt entry has) stands
  // for the starting entry of its class.
  SeeEntry* see[kSeeTables];
  SeeEntry initial[kSeeClasses];
};

// The entry at index of a table, as the estimate sees it.
inline SeeEntry EscapeEstimator_Entry(const EscapeEstimator* estimator, int table, uint32_t index) {
  const SeeEntry entry = estimator->see[table][index];
  return entry.weight != 0 ? entry : estimator->initial[index % kSeeClasses];
}

// One escape decision: the context word (most recent byte lowest), the context's own escape
// count and total, its number of non-excluded symbols and its order (9 for the match model).
struct EscapeSituation {
  uint32_t cntx;
  uint32_t escCount;
  uint32_t total;
  uint32_t numCandidates;
  uint32_t order;
};

struct EscapeEstimate {
  uint32_t escape;  // P
  uint32_t total;   // T
};

constexpr int kEscape = -1;
constexpr int kNoEscape = 0;

EscapeEstimator* EscapeEstimator_Create(FastArith* coder);
void EscapeEstimator_Free(EscapeEstimator* estimator);
EscapeEstimate EscapeEstimator_Estimate(const EscapeEstimator* estimator, const EscapeSituation& situation);
void EscapeEstimator_Encode(EscapeEstimator* estimator, bool escape, const EscapeSituation& situation);
// Returns kEscape (-1) or kNoEscape (0).
int EscapeEstimator_Decode(EscapeEstimator* estimator, const EscapeSituation& situation);

}  // namespace yurn
