/*
 * Codes whether a context escapes as a binary decision, and lets three tables learn from the
 * outcomes. The context word and order give a site, the decision's counts give class bits, and
 * together they pick one entry per table, whose blend splits the coder's range. Encoder and
 * decoder stay in step because both estimate from the tables as they stood before the decision and
 * then apply the same update, so both must go through the same decisions in the same order.
 */
#include "ppm/escape_estimator.h"

#include <array>

#include "support/alloc.h"
#include "support/ilog2.h"

namespace yurn {

namespace {

// The widths follow from the site layout: 5 class bits and 2 order bits in all three, plus 8 bits
// of byte classes in table 1, or 7 bits of the last byte and 2 of a byte class in table 2.
constexpr uint32_t kTableBits[kSeeTables] = {7, 15, 16};
constexpr uint32_t kInitBase = 8;
constexpr uint32_t kInitTotalOffset = 12;
constexpr uint32_t kInitStep = 7;
constexpr uint32_t kEscapeIncrement = 17;
constexpr uint32_t kEscapeTotalExtra = 1;
constexpr uint32_t kTotalIncrement = 17;
constexpr uint32_t kEntryLimit = 16000;

// ILog2Round of every count an entry can hold (entries never pass kEntryLimit), a byte each.
using RoundLogTable = std::array<uint8_t, kEntryLimit + 1>;
constexpr RoundLogTable MakeRoundLogTable() {
  RoundLogTable table{};
  for (uint32_t x = 0; x <= kEntryLimit; ++x) table[x] = static_cast<uint8_t>(ILog2Round(x));
  return table;
}
constexpr RoundLogTable kRoundLog = MakeRoundLogTable();

// x * ILog2Round(x).
inline int32_t XLog(int32_t x) {
  const uint32_t u = static_cast<uint32_t>(x);
  // A negative x turns into a huge unsigned value and must not index the table.
  if (u > kEntryLimit) [[unlikely]] return x * static_cast<int32_t>(ILog2Round(u));
  return x * static_cast<int32_t>(kRoundLog[u]);
}

// t times the binary entropy of e / t, in rounded logarithms; the weight favours the tables
// whose statistics are most certain.
inline SeeEntry MakeEntry(uint32_t escape, uint32_t total) {
  const int32_t e = static_cast<uint16_t>(escape);
  const int32_t t = static_cast<uint16_t>(total);
  int32_t entropy;
  if (e < t && t <= static_cast<int32_t>(kEntryLimit)) [[likely]] {
    // Every entry that learns is one: e < t <= kEntryLimit, so all three are in the table.
    entropy = t * kRoundLog[t] - e * kRoundLog[e] - (t - e) * kRoundLog[t - e] + 1;
  } else {
    // Starting entries come here when their class has more escapes than total: class 3 starts with
    // 30 of 22, so t - e is -8.
    entropy = XLog(t) - XLog(e) - XLog(t - e) + 1;
  }
  const int32_t weight = 4096 * t / entropy;
  const int32_t escapeShare = static_cast<int32_t>(static_cast<uint32_t>(e) * static_cast<uint32_t>(weight) /
                                                   static_cast<uint32_t>(t));
  return {weight, escapeShare, static_cast<uint16_t>(e), static_cast<uint16_t>(t)};
}

// Both directions learn alike: tables 2, 1 and 0 at the decision's indexes.
void Learn(EscapeEstimator* estimator, const SeeSite& site, uint32_t classBits, bool escape) {
  const uint32_t escapeStep = escape ? kEscapeIncrement : 0;
  // An escape adds 17 to the escapes and 18 to the total, any other outcome 17 to the total alone:
  // 9 of 22 becomes 26 of 40 or 9 of 39.
  const uint32_t totalStep = escape ? kEscapeIncrement + kEscapeTotalExtra : kTotalIncrement;
  const SeeEntry& start = estimator->initial[classBits];
#pragma GCC unroll 3
  for (int k = kSeeTables - 1; k >= 0; --k) {
    SeeEntry& cell = estimator->see[k][site.base[k] + classBits];
    // An entry that has not learnt yet takes its first step from the starting counts, which makes
    // it nonzero from then on.
    const SeeEntry& from = cell.weight != 0 ? cell : start;
    uint32_t e = static_cast<uint16_t>(from.escape + escapeStep);
    uint32_t t = static_cast<uint16_t>(from.total + totalStep);
    if (t > kEntryLimit) {
      t >>= 1;
      e >>= 1;
      // With no escapes left the entropy term would be just 1, and a total of 8003 would get a
      // weight of 4096 * 8003, drowning the other tables.
      if (e == 0) e = 1;
    }
    cell = MakeEntry(e, t);
  }
}

inline EscapeEstimate EstimateOrRecall(const EscapeEstimator* estimator, const SeeSite& site, uint32_t classBits,
                                       const SeeMemo* memo) {
  // The memo's class bits must match because one site serves up to 32 classes, each with its own
  // entries.
  if (memo != nullptr && memo->classBits == classBits) return memo->estimate;
  return EscapeEstimator_EstimateAt(estimator, site, classBits);
}

inline SeeSite SiteOf(const EscapeSituation& s) { return EscapeEstimator_SiteOf(s.cntx, s.order); }

}  // namespace

SeeEntry SeeEntry_Make(uint32_t escape, uint32_t total) { return MakeEntry(escape, total); }

EscapeEstimator* EscapeEstimator_Create(FastArith* coder) {
  auto* estimator = static_cast<EscapeEstimator*>(AllocClear(sizeof(EscapeEstimator), kAllocClearFlag));
  if (estimator == nullptr) return nullptr;
  estimator->coder = coder;
  // The low five bits of an index are its escape and total classes, so each entry starts from
  // an escape ratio that suits its class.
  for (uint32_t j = 0; j < kSeeClasses; ++j) {
    // Class 5, an escape count of 2 with a total of 3, starts at 16 of 29.
    estimator->initial[j] = SeeEntry_Make(kInitBase + 1 + kInitStep * (j % 4),
                                          kInitBase + kInitTotalOffset + 2 + kInitStep * (j / 4));
  }
  // Entries are left zero, which reads as the start of their class: the tables' pages are
  // made resident only where entries learn.
  for (int k = 0; k < kSeeTables; ++k) {
    estimator->see[k] = static_cast<SeeEntry*>(AllocZeroPages(sizeof(SeeEntry) << kTableBits[k]));
    if (estimator->see[k] == nullptr) {
      // The structure was allocated cleared, so the tables not reached yet are null when it is
      // freed.
      EscapeEstimator_Free(estimator);
      return nullptr;
    }
  }
  return estimator;
}

void EscapeEstimator_Free(EscapeEstimator* estimator) {
  if (estimator == nullptr) return;
  for (int k = 0; k < kSeeTables; ++k) {
    FreeMem(estimator->see[k]);
  }
  FreeMem(estimator);
}

EscapeEstimate EscapeEstimator_Estimate(const EscapeEstimator* estimator, const EscapeSituation& situation) {
  return EscapeEstimator_EstimateFor(estimator, SiteOf(situation), situation.escCount, situation.total);
}

void EscapeEstimator_Encode(EscapeEstimator* estimator, bool escape, const EscapeSituation& situation) {
  EscapeEstimator_EncodeAt(estimator, escape, SiteOf(situation), situation.escCount, situation.total,
                           situation.numCandidates);
}

int EscapeEstimator_Decode(EscapeEstimator* estimator, const EscapeSituation& situation) {
  return EscapeEstimator_DecodeAt(estimator, SiteOf(situation), situation.escCount, situation.total,
                                  situation.numCandidates);
}

void EscapeEstimator_EncodeAt(EscapeEstimator* estimator, bool escape, const SeeSite& site, uint32_t escCount,
                              uint32_t total, uint32_t numCandidates, const SeeMemo* memo) {
  // These outcomes are certain from the counts, so nothing is coded or learnt; DecodeAt must
  // return early in exactly the same cases.
  if (numCandidates == 0 || escCount == 0 || escCount == total) return;
  const uint32_t classBits = EscapeEstimator_ClassOf(escCount, total);
  EscapeEstimate estimate{escCount, total};
  if (classBits != kSeeUnused) {
    // The estimate is taken before learning, since the decoder cannot learn until it knows the
    // outcome.
    estimate = EstimateOrRecall(estimator, site, classBits, memo);
    Learn(estimator, site, classBits, escape);
  }
  if (escape) {
    FastArithEncode(estimator->coder, 0, estimate.escape, estimate.total);
  } else {
    FastArithEncode(estimator->coder, estimate.escape, estimate.total, estimate.total);
  }
}

int EscapeEstimator_DecodeAt(EscapeEstimator* estimator, const SeeSite& site, uint32_t escCount, uint32_t total,
                             uint32_t numCandidates, const SeeMemo* memo) {
  // This test comes first, so a context without candidates escapes even if its escape count is 0.
  if (numCandidates == 0 || escCount == total) return kEscape;
  if (escCount == 0) return kNoEscape;
  const uint32_t classBits = EscapeEstimator_ClassOf(escCount, total);
  const EscapeEstimate estimate =
      classBits != kSeeUnused ? EstimateOrRecall(estimator, site, classBits, memo) : EscapeEstimate{escCount, total};
  // Escape owns the targets from 0 up to the escape count and no escape the rest: with 3000 of
  // 9000, target 2999 is an escape and 3000 is not.
  const bool escape = FastArithGetTarget(estimator->coder, estimate.total) < estimate.escape;
  if (escape) {
    FastArithDecode(estimator->coder, 0, estimate.escape, estimate.total);
  } else {
    FastArithDecode(estimator->coder, estimate.escape, estimate.total, estimate.total);
  }
  if (classBits != kSeeUnused) Learn(estimator, site, classBits, escape);
  return escape ? kEscape : kNoEscape;
}

}  // namespace yurn
