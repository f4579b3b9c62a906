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

// The keys of the context of every order of the chain for one byte, and their hashes.
struct ChainContexts {
  uint32_t firstKeys[kChainLength];
  uint32_t secondKeys[kChainLength];
  uint32_t hashes[kChainLength];
};

// Computes the chain's keys and asks for the index slots of its six lookups, so that their
// memory latencies overlap each other and whatever runs before the lookups.
ChainContexts LocateChain(const PPMcoder* coder, uint32_t cntx1, uint32_t cntx2) {
  ChainContexts chain;
  for (int i = 0; i < kChainLength; ++i) {
    const int order = ChainOrder(i);
    chain.firstKeys[i] = ContextFirstKey(order, cntx1);
    chain.secondKeys[i] = ContextSecondKey(order, cntx2);
    chain.hashes[i] = ContextTable_Hash(chain.firstKeys[i], chain.secondKeys[i]);
    ContextTable_PrefetchSlot(coder->tables[order], chain.hashes[i]);
  }
  return chain;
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
  return counts.share <= best && counts.share <= kLoeOne;
}

// Index in the chain of the entry order. Scores compare unsigned, so a negative score ranks
// above every non-negative one and 0 below all; ties go to the higher order. Asking only
// looks, so the contexts are found lowest first: their records are the likeliest at hand, and
// meanwhile those of the higher orders arrive. They are scored highest first, so that a high
// score met early lets coder 9 pass over the contexts below it without estimating them.
template <typename ScoreFn>
int ChooseEntryIndex(const PPMcoder* coder, const ChainContexts& chain, ScoreFn score) {
  // The records of the six lookups are asked for together, once their slots have arrived.
  for (int i = 0; i < kChainLength; ++i) ContextTable_PrefetchRecord(coder->tables[ChainOrder(i)], chain.hashes[i]);
  LOE_ContextCounts counts[kChainLength];
  for (int i = kChainLength - 1; i >= 0; --i) {
    counts[i] = LOE_CountsOf(coder->tables[ChainOrder(i)], chain.firstKeys[i], chain.secondKeys[i], chain.hashes[i]);
  }
  int bestIndex = 0;
  uint32_t bestScore = 0;
  for (int i = 0; i < kChainLength; ++i) {
    if (i > 0 && counts[i].found && CannotBeat(score, counts[i], bestScore)) continue;
    const LOE_Inputs in = LOE_InputsOf(coder->tables[ChainOrder(i)], counts[i]);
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
void UpdateSkippedOrders(PPMcoder* coder, int entryIndex, uint32_t symbol, uint32_t cntx1, uint32_t cntx2) {
  for (int i = entryIndex - 1; i >= 0; --i) {
    const int order = ChainOrder(i);
    ContextTable_Update(coder->tables[order], symbol, ContextFirstKey(order, cntx1),
                        ContextSecondKey(order, cntx2));
  }
}

template <typename ScoreFn>
void EncodeByte(PPMcoder* coder, uint32_t symbol, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos, ScoreFn score) {
  ExclusionSet* exclusion = coder->exclusion;
  ExclusionSet_Clear(exclusion);
  const bool locateAhead = LocateChainAhead(coder);
  ChainContexts chain;
  if (locateAhead) chain = LocateChain(coder, cntx1, cntx2);
  if (MatchModel_Encode(coder->match, symbol, pos, exclusion) != 0) return;
  if (!locateAhead) chain = LocateChain(coder, cntx1, cntx2);

  const int entryIndex = ChooseEntryIndex(coder, chain, score);
  int i = entryIndex;
  for (; i < kChainLength; ++i) {
    const int order = ChainOrder(i);
    if (ContextTable_Encode(coder->tables[order], symbol, ContextFirstKey(order, cntx1),
                            ContextSecondKey(order, cntx2), exclusion) == 1)
      break;
  }
  if (i == kChainLength) Order0Model_Encode(coder->order0, symbol, exclusion);

  UpdateSkippedOrders(coder, entryIndex, symbol, cntx1, cntx2);
}

template <typename ScoreFn>
uint32_t DecodeByte(PPMcoder* coder, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos, ScoreFn score) {
  ExclusionSet* exclusion = coder->exclusion;
  ExclusionSet_Clear(exclusion);
  uint32_t symbol = 0;
  const bool locateAhead = LocateChainAhead(coder);
  ChainContexts chain;
  if (locateAhead) chain = LocateChain(coder, cntx1, cntx2);
  if (MatchModel_Decode(coder->match, &symbol, pos, exclusion) != 0) return symbol;
  if (!locateAhead) chain = LocateChain(coder, cntx1, cntx2);

  const int entryIndex = ChooseEntryIndex(coder, chain, score);
  int i = entryIndex;
  for (; i < kChainLength; ++i) {
    const int order = ChainOrder(i);
    if (ContextTable_Decode(coder->tables[order], &symbol, ContextFirstKey(order, cntx1),
                            ContextSecondKey(order, cntx2), exclusion) != 0)
      break;
  }
  if (i == kChainLength) symbol = Order0Model_Decode(coder->order0, exclusion);
  // Only a damaged stream yields more than a byte; the model then goes on with its low byte.
  symbol &= 0xFF;

  // Every order passed on the way down holds a pending entry for the byte; fill them lowest
  // first, as the encoder added the byte to them.
  for (int j = i - 1; j >= entryIndex; --j) ContextTable_SetPending(coder->tables[ChainOrder(j)], symbol);

  UpdateSkippedOrders(coder, entryIndex, symbol, cntx1, cntx2);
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
  return ChainOrder(ChooseEntryIndex(coder, LocateChain(coder, cntx1, cntx2), score));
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
