/*
 * Codes one symbol by trying a fixed sequence of models from the most specific to the least,
 * stopping at the first that codes it. A chain may begin with the match model, goes on through
 * context tables of falling order and ends at the order 0 model. All models of a chain share the
 * coder's exclusion set, which is emptied once per symbol. The decoder walks the same chain as the
 * encoder, so both sides must use the same chain number, contexts and position for a symbol.
 */
#include "ppm/fixed_order_coders.h"

namespace yurn {

namespace {

// The models of one coder below the match model, highest order first.
struct OrderChain {
  // When false, the chain skips the match model and pos is not used.
  bool match;
  // Bounds the walk over orders; the slots past it are zero filler and not orders to try.
  int length;
  int orders[6];
};

// Chain n starts at order 8 - n, and the match model takes part when that order is at least 4.
// Chains 0 to 2 jump from their top order straight to 5.
constexpr OrderChain kChains[9] = {
    {true, 6, {8, 5, 4, 3, 2, 1}}, {true, 6, {7, 5, 4, 3, 2, 1}}, {true, 6, {6, 5, 4, 3, 2, 1}},
    {true, 5, {5, 4, 3, 2, 1}},    {true, 4, {4, 3, 2, 1}},       {false, 3, {3, 2, 1}},
    {false, 2, {2, 1}},            {false, 1, {1}},               {false, 0, {}},
};

// Each model returns nonzero once it has coded the symbol, which ends the walk; zero passes the
// symbol on to the next lower order.
inline void EncodeChain(PPMcoder* coder, const OrderChain& chain, uint32_t symbol, uint32_t cntx1, uint32_t cntx2,
                        const uint8_t* pos) {
  ExclusionSet* exclusion = coder->exclusion;
  // Exclusions belong to a single symbol, so those of the previous one must go before the first
  // model runs.
  ExclusionSet_Clear(exclusion);
  if (chain.match && MatchModel_Encode(coder->match, symbol, pos, exclusion) != 0) return;
  for (int i = 0; i < chain.length; ++i) {
    const int n = chain.orders[i];
    if (ContextTable_Encode(coder->tables[n], symbol, ContextFirstKey(n, cntx1), ContextSecondKey(n, cntx2),
                            exclusion) != 0) {
      return;
    }
  }
  Order0Model_Encode(coder->order0, symbol, exclusion);
}

// Mirrors EncodeChain, but a table that escapes does not yet know the symbol, so it has to be told
// afterwards.
inline uint32_t DecodeChain(PPMcoder* coder, const OrderChain& chain, uint32_t cntx1, uint32_t cntx2,
                            const uint8_t* pos) {
  ExclusionSet* exclusion = coder->exclusion;
  ExclusionSet_Clear(exclusion);
  uint32_t symbol = 0;
  // No table has been asked at this point, so none is waiting for the symbol.
  if (chain.match && MatchModel_Decode(coder->match, &symbol, pos, exclusion) != 0) return symbol;
  int coded = 0;
  // On leaving the loop, coded is the number of tables that escaped. In chain 0, a symbol found at
  // order 4 gives coded = 2, and orders 5 and then 8 receive it below.
  while (coded < chain.length) {
    const int n = chain.orders[coded];
    if (ContextTable_Decode(coder->tables[n], &symbol, ContextFirstKey(n, cntx1), ContextSecondKey(n, cntx2),
                            exclusion) != 0) {
      break;
    }
    coded++;
  }
  // Reached when all tables escaped, and at once in chain 8, whose length is 0.
  if (coded == chain.length) symbol = Order0Model_Decode(coder->order0, exclusion);
  // Every order above the one that gave the symbol escaped and waits for it, lowest first.
  for (int i = coded - 1; i >= 0; --i) ContextTable_SetPending(coder->tables[chain.orders[i]], symbol & 0xFFFF);
  return symbol;
}

}  // namespace

void FixedOrder_Encode0(PPMcoder* coder, uint32_t symbol, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos) {
  EncodeChain(coder, kChains[0], symbol, cntx1, cntx2, pos);
}

void FixedOrder_Encode1(PPMcoder* coder, uint32_t symbol, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos) {
  EncodeChain(coder, kChains[1], symbol, cntx1, cntx2, pos);
}

void FixedOrder_Encode2(PPMcoder* coder, uint32_t symbol, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos) {
  EncodeChain(coder, kChains[2], symbol, cntx1, cntx2, pos);
}

void FixedOrder_Encode3(PPMcoder* coder, uint32_t symbol, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos) {
  EncodeChain(coder, kChains[3], symbol, cntx1, cntx2, pos);
}

void FixedOrder_Encode4(PPMcoder* coder, uint32_t symbol, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos) {
  EncodeChain(coder, kChains[4], symbol, cntx1, cntx2, pos);
}

void FixedOrder_Encode5(PPMcoder* coder, uint32_t symbol, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos) {
  EncodeChain(coder, kChains[5], symbol, cntx1, cntx2, pos);
}

void FixedOrder_Encode6(PPMcoder* coder, uint32_t symbol, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos) {
  EncodeChain(coder, kChains[6], symbol, cntx1, cntx2, pos);
}

void FixedOrder_Encode7(PPMcoder* coder, uint32_t symbol, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos) {
  EncodeChain(coder, kChains[7], symbol, cntx1, cntx2, pos);
}

// With neither match model nor tables, the symbol goes straight to the order 0 model, and the
// contexts and pos have no effect.
void FixedOrder_Encode8(PPMcoder* coder, uint32_t symbol, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos) {
  EncodeChain(coder, kChains[8], symbol, cntx1, cntx2, pos);
}

uint32_t FixedOrder_Decode0(PPMcoder* coder, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos) {
  return DecodeChain(coder, kChains[0], cntx1, cntx2, pos);
}

uint32_t FixedOrder_Decode1(PPMcoder* coder, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos) {
  return DecodeChain(coder, kChains[1], cntx1, cntx2, pos);
}

uint32_t FixedOrder_Decode2(PPMcoder* coder, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos) {
  return DecodeChain(coder, kChains[2], cntx1, cntx2, pos);
}

uint32_t FixedOrder_Decode3(PPMcoder* coder, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos) {
  return DecodeChain(coder, kChains[3], cntx1, cntx2, pos);
}

uint32_t FixedOrder_Decode4(PPMcoder* coder, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos) {
  return DecodeChain(coder, kChains[4], cntx1, cntx2, pos);
}

uint32_t FixedOrder_Decode5(PPMcoder* coder, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos) {
  return DecodeChain(coder, kChains[5], cntx1, cntx2, pos);
}

uint32_t FixedOrder_Decode6(PPMcoder* coder, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos) {
  return DecodeChain(coder, kChains[6], cntx1, cntx2, pos);
}

uint32_t FixedOrder_Decode7(PPMcoder* coder, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos) {
  return DecodeChain(coder, kChains[7], cntx1, cntx2, pos);
}

uint32_t FixedOrder_Decode8(PPMcoder* coder, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos) {
  return DecodeChain(coder, kChains[8], cntx1, cntx2, pos);
}

}  // namespace yurn
