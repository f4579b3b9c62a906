// The shared coding routine of coders 9..19 and their coder-table entries. The choice of the
// entry order depends only on the model state before the byte, so encoder and decoder make
// it alike and it is never transmitted.
#include "loe/loe_coders.h"

#include <cstdint>

namespace yurn {

namespace {

// The order at index i of the chain; index kChainLength stands for the order-0 model.
constexpr int ChainOrder(int i) { return i < kChainLength ? kChainOrders[i] : 0; }

// Order 0 is scored from fixed inputs, whatever the order-0 model holds.
constexpr int32_t kOrder0P = 64;
constexpr int32_t kOrder0E = 32;

// The contexts of the chain for one byte, found once for scoring, coding and updating, and the
// estimates that scoring made of their escapes.
struct ChainContexts {
  ContextPlace places[kChainLength];
  SeeMemo memos[kChainLength];
};

// Places the chain's contexts and asks for the index slots of their six lookups, so that their
// memory latencies overlap each other and whatever runs before the lookups.
void PlaceChain(const PPMcoder* coder, uint32_t cntx1, uint32_t cntx2, ChainContexts* chain) {
  // The first keys keep 1 to 4 bytes of cntx1, so their classes are those of cntx1, cut.
  const uint32_t classes = EscapeEstimator_Classes(cntx1);
#pragma GCC unroll 6
  for (int i = 0; i < kChainLength; ++i) {
    const int order = ChainOrder(i);
    const uint32_t keptClasses = order >= 4 ? classes : classes & ((1u << (2 * order)) - 1);
    const SeeSite site = EscapeEstimator_SiteFrom(keptClasses, cntx1 & 0xFF, static_cast<uint32_t>(order));
    chain->places[i] = ContextTable_PlaceOf(ContextFirstKey(order, cntx1), ContextSecondKey(order, cntx2), site);
    if (order != 1) ContextTable_PrefetchSlot(coder->tables[order], chain->places[i].hash);
  }
}

// Looks the six contexts up, lowest order first, as those records are the likeliest at hand.
void FindChain(const PPMcoder* coder, ChainContexts* chain) {
#pragma GCC unroll 6
  for (int i = kChainLength - 1; i >= 0; --i) {
    // Order 1's keys are one byte: its context is in place. The other orders' are indexed.
    if (ChainOrder(i) == 1) {
      ContextTable_LocateByte(coder->tables[1], &chain->places[i]);
    } else {
      ContextTable_LocateIndexed(coder->tables[ChainOrder(i)], &chain->places[i]);
    }
  }
}

// Whether the chain is located before the match model codes: then its slots arrive while the
// match model searches. A byte the match model codes needs no chain, and after a byte it coded
// the next is likely coded by it too, so the chain then waits until the match model has passed.
bool LocateChainAhead(const PPMcoder* coder) { return !MatchModel_CodedLast(coder->match); }

// The score of a coder-table entry, fixed at compile time so that it inlines; the routines
// below take it or a plain LOE_ScoreFn alike.
template <LOE_ScoreFn Score>
struct FixedScore {
  uint32_t operator()(int32_t P, int32_t E, const ScoreWeights& weights) const { return Score(P, E, weights); }
};

// Whether a found context is sure to score no more than `best`, seen before it is estimated.
// Coder 9 scores P alone, and P is the share times 1 - E with E in 0..4096: never above a
// share of at most 4096 (a share can pass it only if a context's counts were broken). The
// other scores are always computed.
template <typename ScoreFn>
bool CannotBeat(ScoreFn, const LOE_ContextCounts&, uint32_t) {
  return false;
}
bool CannotBeat(FixedScore<LOE_Score9>, const LOE_ContextCounts& counts, uint32_t best) {
  return LOE_ShareAtMost(counts, best < kLoeOne ? best : kLoeOne);
}

// Index in the chain of the entry order. Scores compare unsigned, so a negative score ranks
// above every non-negative one and 0 below all; ties go to the higher order. The orders are
// scored highest first, so that a high score met early lets coder 9 pass over the contexts
// below it without estimating them. Every estimate made goes to the chain's memos.
template <typename ScoreFn>
int ChooseEntryIndex(const PPMcoder* coder, ChainContexts* chain, ScoreFn score) {
  int bestIndex = 0;
  uint32_t bestScore = 0;
#pragma GCC unroll 6
  for (int i = 0; i < kChainLength; ++i) {
    chain->memos[i].classBits = kSeeUnused;
    const LOE_ContextCounts counts = LOE_CountsOf(chain->places[i]);
    if (i > 0 && counts.found && CannotBeat(score, counts, bestScore)) continue;
    const LOE_Inputs in = counts.found ? LOE_InputsOf(coder->escape, chain->places[i].site, counts, &chain->memos[i])
                                       : kLoeMissingContext;
    const uint32_t s = score(in.P, in.E, coder->weights);
    if (i == 0 || s > bestScore) {
      bestIndex = i;
      bestScore = s;
    }
  }
  if (score(kOrder0P, kOrder0E, coder->weights) > bestScore) bestIndex = kChainLength;
  return bestIndex;
}

// The orders above the entry order are not coded in; they learn the byte, lowest first.
void UpdateSkippedOrders(PPMcoder* coder, ChainContexts* chain, int entryIndex, uint32_t symbol) {
  for (int i = entryIndex - 1; i >= 0; --i) ContextTable_UpdateAt(coder->tables[ChainOrder(i)], &chain->places[i], symbol);
}

// A memo holds while the estimator has learnt nothing since scoring: up to the first order
// coded in whose context existed (a missing one is created without coding anything).
struct MemoGuard {
  bool valid = true;
  const SeeMemo* Before(const ChainContexts& chain, int i) const { return valid ? &chain.memos[i] : nullptr; }
  void After(bool contextExisted) { valid = valid && !contextExisted; }
};

template <typename ScoreFn>
void EncodeByte(PPMcoder* coder, uint32_t symbol, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos, ScoreFn score) {
  ExclusionSet* exclusion = coder->exclusion;
  ExclusionSet_Clear(exclusion);
  const bool locateAhead = LocateChainAhead(coder);
  ChainContexts chain;
  if (locateAhead) PlaceChain(coder, cntx1, cntx2, &chain);
  if (MatchModel_Encode(coder->match, symbol, pos, exclusion) != 0) return;
  if (!locateAhead) PlaceChain(coder, cntx1, cntx2, &chain);
  FindChain(coder, &chain);

  const int entryIndex = ChooseEntryIndex(coder, &chain, score);
  MemoGuard memo;
  int i = entryIndex;
  for (; i < kChainLength; ++i) {
    const bool existed = chain.places[i].context != nullptr;
    if (ContextTable_EncodeAt(coder->tables[ChainOrder(i)], &chain.places[i], symbol, exclusion,
                              memo.Before(chain, i)) == 1)
      break;
    memo.After(existed);
  }
  if (i == kChainLength) Order0Model_Encode(coder->order0, symbol, exclusion);

  UpdateSkippedOrders(coder, &chain, entryIndex, symbol);
}

template <typename ScoreFn>
uint32_t DecodeByte(PPMcoder* coder, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos, ScoreFn score) {
  ExclusionSet* exclusion = coder->exclusion;
  ExclusionSet_Clear(exclusion);
  uint32_t symbol = 0;
  const bool locateAhead = LocateChainAhead(coder);
  ChainContexts chain;
  if (locateAhead) PlaceChain(coder, cntx1, cntx2, &chain);
  if (MatchModel_Decode(coder->match, &symbol, pos, exclusion) != 0) return symbol;
  if (!locateAhead) PlaceChain(coder, cntx1, cntx2, &chain);
  FindChain(coder, &chain);

  const int entryIndex = ChooseEntryIndex(coder, &chain, score);
  MemoGuard memo;
  int i = entryIndex;
  for (; i < kChainLength; ++i) {
    const bool existed = chain.places[i].context != nullptr;
    if (ContextTable_DecodeAt(coder->tables[ChainOrder(i)], &chain.places[i], &symbol, exclusion,
                              memo.Before(chain, i)) != 0)
      break;
    memo.After(existed);
  }
  if (i == kChainLength) symbol = Order0Model_Decode(coder->order0, exclusion);
  // Only a damaged stream yields more than a byte; the model then goes on with its low byte.
  symbol &= 0xFF;

  // Every order passed on the way down holds a pending entry for the byte; fill them lowest
  // first, as the encoder added the byte to them.
  for (int j = i - 1; j >= entryIndex; --j) ContextTable_SetPending(coder->tables[ChainOrder(j)], symbol);

  UpdateSkippedOrders(coder, &chain, entryIndex, symbol);
  return symbol;
}
template <LOE_ScoreFn Score>
void EncodeWith(PPMcoder* coder, uint32_t symbol, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos) {
  EncodeByte(coder, symbol, cntx1, cntx2, pos, FixedScore<Score>{});
}

template <LOE_ScoreFn Score>
uint32_t DecodeWith(PPMcoder* coder, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos) {
  return DecodeByte(coder, cntx1, cntx2, pos, FixedScore<Score>{});
}

}  // namespace

int LOE_ChooseOrder(const PPMcoder* coder, uint32_t cntx1, uint32_t cntx2, LOE_ScoreFn score) {
  ChainContexts chain;
  PlaceChain(coder, cntx1, cntx2, &chain);
  FindChain(coder, &chain);
  return ChainOrder(ChooseEntryIndex(coder, &chain, score));
}

void LOE_Encode(PPMcoder* coder, uint32_t symbol, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos,
                LOE_ScoreFn score) {
  EncodeByte(coder, symbol, cntx1, cntx2, pos, score);
}

uint32_t LOE_Decode(PPMcoder* coder, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos, LOE_ScoreFn score) {
  return DecodeByte(coder, cntx1, cntx2, pos, score);
}

const CoderEncode LOE_EncodeEntries[11] = {
    EncodeWith<LOE_Score9>,  EncodeWith<LOE_Score10>, EncodeWith<LOE_Score11>, EncodeWith<LOE_Score12>,
    EncodeWith<LOE_Score13>, EncodeWith<LOE_Score14>, EncodeWith<LOE_Score15>, EncodeWith<LOE_Score16>,
    EncodeWith<LOE_Score17>, EncodeWith<LOE_Score18>, EncodeWith<LOE_Score19>,
};

const CoderDecode LOE_DecodeEntries[11] = {
    DecodeWith<LOE_Score9>,  DecodeWith<LOE_Score10>, DecodeWith<LOE_Score11>, DecodeWith<LOE_Score12>,
    DecodeWith<LOE_Score13>, DecodeWith<LOE_Score14>, DecodeWith<LOE_Score15>, DecodeWith<LOE_Score16>,
    DecodeWith<LOE_Score17>, DecodeWith<LOE_Score18>, DecodeWith<LOE_Score19>,
};

}  // namespace yurn
