// Temporary stand-ins for the coder object and the coder table until they land; the LZP
// drivers and their tests only need creation, release and the error checks.
#include "driver/coder_table.h"
#include "ppm/ppm_coder.h"
#include "support/alloc.h"

#include <cstdio>

PPMcoder* PPMcoder_Create(FastArith* coder, int32_t alphabetSize, int32_t lruFlag, const uint8_t* historyStart) {
  auto* object = static_cast<PPMcoder*>(AllocClear(sizeof(PPMcoder), kAllocClearFlag));
  if (object == nullptr) return nullptr;
  object->alphabetSize = alphabetSize;
  object->coder = coder;
  object->lruFlag = lruFlag;
  object->historyStart = historyStart;
  return object;
}

void PPMcoder_Free(PPMcoder* coder) {
  if (coder == nullptr) return;
  for (int n = 1; n <= kMaxOrder; ++n) FreeMem(coder->tables[n]);
  FreeMem(coder);
}

int PPMcoder_InitOrder(PPMcoder* coder, int order) {
  if (coder->tables[order] != nullptr) return 1;
  auto* table = static_cast<ContextTable*>(AllocClear(sizeof(ContextTable), kAllocClearFlag));
  if (table == nullptr) return 0;
  table->order = order;
  coder->tables[order] = table;
  return 1;
}

int PPMcoder_CheckErrors(PPMcoder* coder) {
  int result = 1;
  for (int n = 1; n <= kMaxOrder; ++n) {
    const ContextTable* table = coder->tables[n];
    if (table == nullptr || table->errorCode == 0) continue;
    std::fprintf(stderr, "\n YURN order %d Interal Error : %d\n\n", n, table->errorCode);
    result = 0;
  }
  return result;
}

int PPMcoder_AllComponentsSound(const PPMcoder*) { return 1; }

int PPMcoder_Finish(PPMcoder* coder) {
  const int result = PPMcoder_CheckErrors(coder) != 0 && PPMcoder_AllComponentsSound(coder) != 0;
  PPMcoder_Free(coder);
  return result;
}

// Rows without entries: tests that need the real coders skip while these stand in.
const CoderTableRow CoderTable[kNumCoders] = {};
