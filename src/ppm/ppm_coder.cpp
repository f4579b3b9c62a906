/*
 * Assembles the models of one coder, answers questions about their state and tears them down.
 * PPMcoder_Create makes the parts that each coder has; one of the PPMcoder_InitCoder entries then
 * adds order tables and, for coders 0..4, the match model. The tables are built on the pools,
 * arithmetic coder and escape estimator held by the coder, so Create has to succeed first. A coder
 * fills only some of the table slots, which is why the loops over them test for null.
 * PPMcoder_Finish reads the error codes and then frees the coder.
 */
#include "ppm/ppm_coder.h"

#include <initializer_list>

#include "match/match_model.h"
#include "support/alloc.h"
#include "support/mem_pool.h"

namespace yurn {

PPMcoder* PPMcoder_Create(FastArith* coder, int32_t alphabetSize, int32_t lruFlag, const uint8_t* historyStart) {
  auto* ppm = static_cast<PPMcoder*>(AllocClear(sizeof(PPMcoder), kAllocClearFlag));
  if (ppm == nullptr) return nullptr;
  ppm->alphabetSize = alphabetSize;
  ppm->coder = coder;
  ppm->historyStart = historyStart;
  ppm->lruFlag = lruFlag;
  ppm->weights = kDefaultScoreWeights;
  ppm->pools = ContextPools_Create();
  // Each step runs only if the one before succeeded, and a skipped member stays null because the
  // struct starts zeroed. A failure anywhere therefore ends with escape null, and that single test
  // covers the whole chain.
  if (ppm->pools != nullptr) ppm->order0 = Order0Model_Create(coder, alphabetSize);
  if (ppm->order0 != nullptr) ppm->exclusion = ExclusionSet_Create(alphabetSize);
  if (ppm->exclusion != nullptr) ppm->escape = EscapeEstimator_Create(coder);
  if (ppm->escape == nullptr) {
    PPMcoder_Free(ppm);
    return nullptr;
  }
  return ppm;
}

// Also called on half-built coders, from Create and from a failed set-up, so members can still be
// null here. The tables go before the pools they were created with. The arithmetic coder, the
// history and the report belong to the caller and are left alone.
void PPMcoder_Free(PPMcoder* coder) {
  if (coder == nullptr) return;
  MatchModel_Free(coder->match);
  for (int n = 1; n <= kMaxOrder; ++n) ContextTable_Free(coder->tables[n]);
  ContextPools_Free(coder->pools);
  EscapeEstimator_Free(coder->escape);
  ExclusionSet_Free(coder->exclusion);
  Order0Model_Free(coder->order0);
  FreeMem(coder);
}

// order must be 1..8. An existing table is kept, so a second call changes nothing. A failure
// leaves the coder alive; freeing it is up to the caller, as InitComponents does.
int PPMcoder_InitOrder(PPMcoder* coder, int order) {
  if (coder->tables[order] != nullptr) return 1;
  coder->tables[order] = ContextTable_Create(coder->coder, kOrderLimits[order], coder->pools, order, coder->escape);
  if (coder->tables[order] == nullptr) return 0;
  // The table gets the report pointer held at this moment. Create leaves it null, so a report set
  // on the coder after set-up does not reach the tables through this line.
  coder->tables[order]->report = coder->report;
  return 1;
}

int PPMcoder_InitMatch(PPMcoder* coder) {
  if (coder->match != nullptr) return 1;
  coder->match = MatchModel_Create(coder->coder, coder->historyStart);
  return coder->match != nullptr ? 1 : 0;
}

int PPMcoder_CheckErrors(PPMcoder* coder) {
  int sound = 1;
  for (int n = 1; n <= kMaxOrder; ++n) {
    const ContextTable* table = coder->tables[n];
    if (table == nullptr || table->errorCode == 0) continue;
    Report_StatusF(coder->report, "\n YURN order %d Interal Error : %d\n\n", static_cast<int>(table->order),
                   static_cast<int>(table->errorCode));
    sound = 0;
  }
  return sound;
}

int PPMcoder_AllComponentsSound(const PPMcoder* coder) {
  if (coder->order0->errorCode != 0) return 0;
  if (coder->match != nullptr && coder->match->errorCode != 0) return 0;
  for (int n = 1; n <= kMaxOrder; ++n) {
    if (coder->tables[n] != nullptr && coder->tables[n]->errorCode != 0) return 0;
  }
  return 1;
}

// The sum covers the struct itself, the pools, the order tables and the match model.
uint64_t PPMcoder_BytesReserved(const PPMcoder* coder) {
  uint64_t bytes = sizeof(PPMcoder) + ContextPools_BytesReserved(coder->pools);
  for (int n = 1; n <= kMaxOrder; ++n) {
    if (coder->tables[n] != nullptr) bytes += ContextTable_BytesReserved(coder->tables[n]);
  }
  if (coder->match != nullptr) bytes += MatchModel_BytesReserved(coder->match);
  return bytes;
}

int PPMcoder_OutOfMemory(const PPMcoder* coder) {
  if (ContextPools_AllocationFailed(coder->pools)) return 1;
  for (int n = 1; n <= kMaxOrder; ++n) {
    if (coder->tables[n] != nullptr && ContextTable_AllocationFailed(coder->tables[n])) return 1;
  }
  // The match model's one error code is that of a failed allocation.
  return coder->match != nullptr && coder->match->errorCode == kPoolErrorCode ? 1 : 0;
}

int PPMcoder_Finish(PPMcoder* coder) {
  // Both checks read the coder, so they must come before the free. The first reports faulty order
  // tables; the second adds the order-0 and match models. The pointer is dead after this call,
  // whatever the result.
  const int checked = PPMcoder_CheckErrors(coder);
  const int sound = PPMcoder_AllComponentsSound(coder);
  PPMcoder_Free(coder);
  return checked != 0 && sound != 0 ? 1 : 0;
}

// Preconditioning passes the unmasked context words to every order, and never visits orders
// 7 and 6 even where they exist.
void PPMcoder_Precondition(PPMcoder* coder, uint32_t symbol, uint32_t cntx1, uint32_t cntx2) {
  for (int order : kChainOrders) {
    ContextTable* table = coder->tables[order];
    if (table == nullptr) continue;
    // A nonzero result ends the walk, and the lower orders then do not count this symbol. With
    // coder 3, slot 8 is null and skipped; if order 5 returns 0 and order 4 does not, orders 3, 2
    // and 1 stay untouched.
    if (ContextTable_Update(table, symbol, cntx1, cntx2) != 0) return;
  }
}

namespace {

// Builds the listed order tables and, if asked, the match model; frees the coder on failure.
int InitComponents(PPMcoder* coder, std::initializer_list<int> orders, bool match) {
  for (int order : orders) {
    if (PPMcoder_InitOrder(coder, order) == 0) {
      PPMcoder_Free(coder);
      return 0;
    }
  }
  if (match && PPMcoder_InitMatch(coder) == 0) {
    PPMcoder_Free(coder);
    return 0;
  }
  return 1;
}

}  // namespace

// Coders 0..2 share orders 1..5 and differ only in the top table: 8, 7 or 6.
int PPMcoder_InitCoder0(PPMcoder* coder) { return InitComponents(coder, {1, 2, 3, 4, 5, 8}, true); }
int PPMcoder_InitCoder1(PPMcoder* coder) { return InitComponents(coder, {1, 2, 3, 4, 5, 7}, true); }
int PPMcoder_InitCoder2(PPMcoder* coder) { return InitComponents(coder, {1, 2, 3, 4, 5, 6}, true); }
int PPMcoder_InitCoder3(PPMcoder* coder) { return InitComponents(coder, {1, 2, 3, 4, 5}, true); }
int PPMcoder_InitCoder4(PPMcoder* coder) { return InitComponents(coder, {1, 2, 3, 4}, true); }
int PPMcoder_InitCoder5(PPMcoder* coder) { return InitComponents(coder, {1, 2, 3}, false); }
int PPMcoder_InitCoder6(PPMcoder* coder) { return InitComponents(coder, {1, 2}, false); }
int PPMcoder_InitCoder7(PPMcoder* coder) { return InitComponents(coder, {1}, false); }
// Coder 8 codes with the order-0 model alone, which Create has already made, so nothing can fail
// here.
int PPMcoder_InitCoder8(PPMcoder*) { return 1; }

}  // namespace yurn
