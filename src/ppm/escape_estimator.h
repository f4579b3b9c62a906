// Secondary escape estimation: an escape decision is coded as a binary event whose
// probability blends three hashed tables of escape/total counts (by escape count, total,
// order and the previous bytes' classes), weighted by how certain each table is.
#pragma once

#include <bit>
#include <cstdint>

#include "coding/fast_arith.h"

namespace yurn {

constexpr int kSeeTables = 3;

// One entry's counts and the two values an estimate takes from them, kept beside the counts
// and renewed whenever they change, so that an estimate only loads and adds (the first eight
// bytes).
struct SeeEntry {
  int32_t weight;       // 4096 * total / entropy: how much the entry's statistics count
  int32_t escapeShare;  // escape * weight / total
  uint16_t escape;
  uint16_t total;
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

// Where the decisions of one context live: each table's index without its low five bits (the
// escape and total classes). It depends on the context word and the order alone, so a context
// asked about several times while one byte is coded is placed once.
struct SeeSite {
  uint32_t base[kSeeTables];
};

// The class bits of a decision (the low five bits of its indexes), or kSeeUnused when its
// escape count is outside 1..4: the tables are then neither read nor taught.
constexpr uint32_t kSeeUnused = ~0u;

// An estimate made at a site for some class bits, for a caller that asks again before
// anything has been learnt.
struct SeeMemo {
  uint32_t classBits;  // kSeeUnused: none
  EscapeEstimate estimate;
};

namespace see_detail {

// 4 x the total class of the totals 0..14; 15 and above fall into class 7 as well.
inline constexpr uint8_t kTotalClassBits[16] = {28, 28, 0, 4, 8, 12, 12, 16, 16, 20, 20, 20, 24, 24, 24, 28};
constexpr int32_t kEstimateLimit = 16000;

constexpr uint32_t OrderClass(uint32_t order) { return order < 2 ? 0 : order < 4 ? 1 : order < 6 ? 2 : 3; }

// How often a sum of weights is halved to fall below kEstimateLimit. Every entry an estimator
// can reach has a positive weight and share (at most about 4.4 M and 1.4 M), so the sums are
// positive and each halving is a shift.
inline uint32_t HalvingsBelowLimit(uint32_t weightSum) {
  constexpr int kLimitWidth = std::bit_width(static_cast<uint32_t>(kEstimateLimit));
  const int width = std::bit_width(weightSum);
  if (width < kLimitWidth) return 0;
  // weightSum >> (width - kLimitWidth) has kLimitWidth bits: below the limit or one halving short.
  const uint32_t halvings = static_cast<uint32_t>(width - kLimitWidth);
  return (weightSum >> halvings) >= static_cast<uint32_t>(kEstimateLimit) ? halvings + 1 : halvings;
}

}  // namespace see_detail

// The classes of the four bytes of a context word side by side, the most recent lowest: each
// byte's bits 5 and 6 are moved to bits 2i and 2i + 1 of the top byte of one product (the other
// partial products fall below it, on bits of their own, and carry nothing into it). A word that
// keeps only its n most recent bytes has the classes' 2n low bits.
inline uint32_t EscapeEstimator_Classes(uint32_t cntx) { return (((cntx >> 5) & 0x03030303u) * 0x01041040u) >> 24; }

// The site of a context word from its classes and its most recent byte.
inline SeeSite EscapeEstimator_SiteFrom(uint32_t classes, uint32_t lastByte, uint32_t order) {
  const uint32_t o = see_detail::OrderClass(order);
  const uint32_t class1 = (classes >> 2) & 3;
  return {{kSeeClasses * o, kSeeClasses * (classes + 256 * o), kSeeClasses * ((lastByte & 0x7F) + 128 * class1 + 512 * o)}};
}

inline SeeSite EscapeEstimator_SiteOf(uint32_t cntx, uint32_t order) {
  return EscapeEstimator_SiteFrom(EscapeEstimator_Classes(cntx), cntx & 0xFF, order);
}

inline uint32_t EscapeEstimator_ClassOf(uint32_t escCount, uint32_t total) {
  if (escCount - 1 > 3) return kSeeUnused;
  return (escCount - 1) + see_detail::kTotalClassBits[total < 15 ? total : 15];
}

// The blend of the three entries at a site for class bits other than kSeeUnused. An entry
// still zero is its class's starting entry, the same in every table.
inline EscapeEstimate EscapeEstimator_EstimateAt(const EscapeEstimator* estimator, const SeeSite& site,
                                                 uint32_t classBits) {
  const SeeEntry& start = estimator->initial[classBits];
  int32_t weightSum = 0;
  int32_t escapeSum = 0;
  for (int k = 0; k < kSeeTables; ++k) {
    const SeeEntry& entry = estimator->see[k][site.base[k] + classBits];
    const int32_t weight = entry.weight;
    const int32_t share = entry.escapeShare;
    weightSum += weight != 0 ? weight : start.weight;
    escapeSum += weight != 0 ? share : start.escapeShare;
  }
  const uint32_t halvings = see_detail::HalvingsBelowLimit(static_cast<uint32_t>(weightSum));
  weightSum >>= halvings;
  escapeSum >>= halvings;
  if (escapeSum < 1) escapeSum = 1;
  if (escapeSum >= weightSum) escapeSum = weightSum - 1;
  return {static_cast<uint32_t>(escapeSum), static_cast<uint32_t>(weightSum)};
}

// The estimate of a decision at a site: the context's own counts when the tables are unused.
inline EscapeEstimate EscapeEstimator_EstimateFor(const EscapeEstimator* estimator, const SeeSite& site,
                                                  uint32_t escCount, uint32_t total) {
  const uint32_t classBits = EscapeEstimator_ClassOf(escCount, total);
  if (classBits == kSeeUnused) return {escCount, total};
  return EscapeEstimator_EstimateAt(estimator, site, classBits);
}

EscapeEstimator* EscapeEstimator_Create(FastArith* coder);
void EscapeEstimator_Free(EscapeEstimator* estimator);
EscapeEstimate EscapeEstimator_Estimate(const EscapeEstimator* estimator, const EscapeSituation& situation);
void EscapeEstimator_Encode(EscapeEstimator* estimator, bool escape, const EscapeSituation& situation);
// Returns kEscape (-1) or kNoEscape (0).
int EscapeEstimator_Decode(EscapeEstimator* estimator, const EscapeSituation& situation);

// The same for a decision of a context at a known site. A memo, when given, holds an estimate
// made at this site with nothing learnt since; it is used when its class bits are this
// decision's.
void EscapeEstimator_EncodeAt(EscapeEstimator* estimator, bool escape, const SeeSite& site, uint32_t escCount,
                              uint32_t total, uint32_t numCandidates, const SeeMemo* memo = nullptr);
int EscapeEstimator_DecodeAt(EscapeEstimator* estimator, const SeeSite& site, uint32_t escCount, uint32_t total,
                             uint32_t numCandidates, const SeeMemo* memo = nullptr);

}  // namespace yurn
