#include "ppm/escape_estimator.h"

#include <array>
#include <bit>

#include "support/alloc.h"
#include "support/ilog2.h"

namespace yurn {

namespace {

constexpr uint32_t kTableBits[kSeeTables] = {7, 15, 16};
constexpr uint32_t kInitBase = 8;
constexpr uint32_t kInitTotalOffset = 12;
constexpr uint32_t kInitStep = 7;
constexpr uint32_t kEscapeIncrement = 17;
constexpr uint32_t kEscapeTotalExtra = 1;
constexpr uint32_t kTotalIncrement = 17;
constexpr uint32_t kEntryLimit = 16000;
constexpr int32_t kEstimateLimit = 16000;

// Total classes of the totals 0..14; 15 and above fall into class 7 as well.
constexpr uint8_t kTotalClass[15] = {7, 7, 0, 1, 2, 3, 3, 4, 4, 5, 5, 5, 6, 6, 6};

// x * ILog2Round(x) for every value an entry can hold (entries never pass kEntryLimit).
using XLogTable = std::array<int32_t, kEntryLimit + 1>;
constexpr XLogTable MakeXLogTable() {
  XLogTable table{};
  for (uint32_t x = 0; x <= kEntryLimit; ++x) table[x] = static_cast<int32_t>(x * ILog2Round(x));
  return table;
}
constexpr XLogTable kXLog = MakeXLogTable();

inline int32_t XLog(int32_t x) {
  if (static_cast<uint32_t>(x) <= kEntryLimit) return kXLog[static_cast<uint32_t>(x)];
  return x * static_cast<int32_t>(ILog2Round(static_cast<uint32_t>(x)));
}

uint32_t TotalClass(uint32_t total) { return total < 15 ? kTotalClass[total] : 7; }

uint32_t OrderClass(uint32_t order) {
  if (order < 2) return 0;
  if (order < 4) return 1;
  if (order < 6) return 2;
  return 3;
}

// Bits 5 and 6 of a byte: its character class.
uint32_t Top2(uint32_t byte) { return (byte >> 5) & 3; }

struct SeeIndex {
  bool used;  // false when the escape count is outside 1..4
  uint32_t entry[kSeeTables];
};

inline SeeIndex IndexOf(const EscapeSituation& s) {
  SeeIndex index{};
  if (s.escCount < 1 || s.escCount > 4) return index;
  index.used = true;
  const uint32_t low = (s.escCount - 1) + 4 * TotalClass(s.total);
  const uint32_t o = OrderClass(s.order);
  const uint32_t c0 = s.cntx & 0xFF;
  const uint32_t c1 = (s.cntx >> 8) & 0xFF;
  const uint32_t c2 = (s.cntx >> 16) & 0xFF;
  const uint32_t c3 = s.cntx >> 24;
  index.entry[0] = low + 32 * o;
  index.entry[1] = low + 32 * (Top2(c0) + 4 * Top2(c1) + 16 * Top2(c2) + 64 * Top2(c3) + 256 * o);
  index.entry[2] = low + 32 * ((c0 & 0x7F) + 128 * Top2(c1) + 512 * o);
  return index;
}

// How often a sum of weights is halved to fall below kEstimateLimit. Every entry an estimator
// can reach has a positive weight and share (at most about 4.4 M and 1.4 M), so the sums are
// positive and each halving is a shift.
uint32_t HalvingsBelowLimit(uint32_t weightSum) {
  constexpr int kLimitWidth = std::bit_width(static_cast<uint32_t>(kEstimateLimit));
  const int width = std::bit_width(weightSum);
  if (width < kLimitWidth) return 0;
  // weightSum >> (width - kLimitWidth) has kLimitWidth bits: below the limit or one halving short.
  const uint32_t halvings = static_cast<uint32_t>(width - kLimitWidth);
  return (weightSum >> halvings) >= static_cast<uint32_t>(kEstimateLimit) ? halvings + 1 : halvings;
}

EscapeEstimate EstimateAt(const EscapeEstimator* estimator, const EscapeSituation& s, const SeeIndex& index) {
  if (!index.used) return {s.escCount, s.total};
  int32_t weightSum = 0;
  int32_t escapeSum = 0;
  for (int k = 0; k < kSeeTables; ++k) {
    const SeeEntry entry = EscapeEstimator_Entry(estimator, k, index.entry[k]);
    weightSum += entry.weight;
    escapeSum += entry.escapeShare;
  }
  const uint32_t halvings = HalvingsBelowLimit(static_cast<uint32_t>(weightSum));
  weightSum >>= halvings;
  escapeSum >>= halvings;
  if (escapeSum < 1) escapeSum = 1;
  if (escapeSum >= weightSum) escapeSum = weightSum - 1;
  return {static_cast<uint32_t>(escapeSum), static_cast<uint32_t>(weightSum)};
}

void Learn(EscapeEstimator* estimator, const SeeIndex& index, bool escape) {
  for (int k = kSeeTables - 1; k >= 0; --k) {
    const SeeEntry entry = EscapeEstimator_Entry(estimator, k, index.entry[k]);
    uint32_t e = entry.escape;
    uint32_t t = entry.total;
    if (escape) {
      e = static_cast<uint16_t>(e + kEscapeIncrement);
      t = static_cast<uint16_t>(t + kEscapeIncrement + kEscapeTotalExtra);
    } else {
      t = static_cast<uint16_t>(t + kTotalIncrement);
    }
    if (t > kEntryLimit) {
      t >>= 1;
      e >>= 1;
      if (e == 0) e = 1;
    }
    estimator->see[k][index.entry[k]] = SeeEntry_Make(e, t);
  }
}

}  // namespace

SeeEntry SeeEntry_Make(uint32_t escape, uint32_t total) {
  const int32_t e = static_cast<uint16_t>(escape);
  const int32_t t = static_cast<uint16_t>(total);
  // t times the binary entropy of e / t, in rounded logarithms; the weight favours the tables
  // whose statistics are most certain.
  const int32_t entropy = XLog(t) - XLog(e) - XLog(t - e) + 1;
  const int32_t weight = 4096 * t / entropy;
  const int32_t escapeShare = static_cast<int32_t>(static_cast<uint32_t>(e) * static_cast<uint32_t>(weight) /
                                                   static_cast<uint32_t>(t));
  return {static_cast<uint16_t>(e), static_cast<uint16_t>(t), weight, escapeShare};
}

EscapeEstimator* EscapeEstimator_Create(FastArith* coder) {
  auto* estimator = static_cast<EscapeEstimator*>(AllocClear(sizeof(EscapeEstimator), kAllocClearFlag));
  if (estimator == nullptr) return nullptr;
  estimator->coder = coder;
  // The low five bits of an index are its escape and total classes, so each entry starts from
  // an escape ratio that suits its class.
  for (uint32_t j = 0; j < kSeeClasses; ++j) {
    estimator->initial[j] = SeeEntry_Make(kInitBase + 1 + kInitStep * (j % 4),
                                          kInitBase + kInitTotalOffset + 2 + kInitStep * (j / 4));
  }
  // Entries are left zero, which reads as the start of their class: the tables' pages are
  // made resident only where entries learn.
  for (int k = 0; k < kSeeTables; ++k) {
    estimator->see[k] = static_cast<SeeEntry*>(AllocZeroPages(sizeof(SeeEntry) << kTableBits[k]));
    if (estimator->see[k] == nullptr) {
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
  return EstimateAt(estimator, situation, IndexOf(situation));
}

void EscapeEstimator_Encode(EscapeEstimator* estimator, bool escape, const EscapeSituation& situation) {
  if (situation.numCandidates == 0 || situation.escCount == 0 || situation.escCount == situation.total) return;
  const SeeIndex index = IndexOf(situation);
  const EscapeEstimate estimate = EstimateAt(estimator, situation, index);
  if (index.used) Learn(estimator, index, escape);
  if (escape) {
    FastArithEncode(estimator->coder, 0, estimate.escape, estimate.total);
  } else {
    FastArithEncode(estimator->coder, estimate.escape, estimate.total, estimate.total);
  }
}

int EscapeEstimator_Decode(EscapeEstimator* estimator, const EscapeSituation& situation) {
  if (situation.numCandidates == 0 || situation.escCount == situation.total) return kEscape;
  if (situation.escCount == 0) return kNoEscape;
  const SeeIndex index = IndexOf(situation);
  const EscapeEstimate estimate = EstimateAt(estimator, situation, index);
  const bool escape = FastArithGetTarget(estimator->coder, estimate.total) < estimate.escape;
  if (escape) {
    FastArithDecode(estimator->coder, 0, estimate.escape, estimate.total);
  } else {
    FastArithDecode(estimator->coder, estimate.escape, estimate.total, estimate.total);
  }
  if (index.used) Learn(estimator, index, escape);
  return escape ? kEscape : kNoEscape;
}

}  // namespace yurn
