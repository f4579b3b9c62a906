#include "ppm/context_table.h"

#include <algorithm>

#include "support/alloc.h"

namespace {

constexpr int32_t kErrorNoSymbol = 3;
constexpr int32_t kErrorNoPending = 4;
// Escape counts that halve a context: after an escape while coding, and in update-only steps.
constexpr uint32_t kCodingEscapeLimit = 20;
constexpr uint32_t kUpdateEscapeLimit = 11;
// What a decode yields when a damaged stream names no symbol of the context.
constexpr uint32_t kNoSymbol = 0x10000;

inline SymbolCount* SymbolAt(const ContextTable* table, PoolHandle h) {
  return const_cast<SymbolCount*>(ContextTable_Symbol(table, h));
}
inline PoolHandle NextOf(const ContextTable* table, PoolHandle h) { return ContextTable_NextSymbol(table, h); }
inline ContextNode* ContextAt(const ContextTable* table, PoolHandle h) {
  return &MemPool_Item<ContextRecord>(table->pools->contextPool, h)->context;
}
constexpr uint32_t kInitialIndexSlots = 1024;

inline uint32_t ContextHash(uint32_t firstKey, uint32_t secondKey) { return HandleIndex_Hash(firstKey, secondKey); }

// A byte looks up the same context several times (scoring, coding, updating); the last one
// found is remembered. Contexts are never removed or moved, so a remembered handle stays valid.
PoolHandle FindContext(const ContextTable* table, uint32_t firstKey, uint32_t secondKey) {
  if (table->lastContext != kNoItem && table->lastFirstKey == firstKey && table->lastSecondKey == secondKey)
    return table->lastContext;
  const PoolHandle found = HandleIndex_Find(&table->contextIndex, ContextHash(firstKey, secondKey), [&](PoolHandle h) {
    const ContextNode* context = ContextAt(table, h);
    return context->firstKey == firstKey && context->secondKey == secondKey;
  });
  if (found != kNoItem) {
    table->lastContext = found;
    table->lastFirstKey = firstKey;
    table->lastSecondKey = secondKey;
  }
  return found;
}

bool ReserveIndex(ContextTable* table) {
  return HandleIndex_Reserve(&table->contextIndex, [&](PoolHandle h) {
    const ContextNode* context = ContextAt(table, h);
    return ContextHash(context->firstKey, context->secondKey);
  });
}

inline void NoteCount(ContextNode* context, uint32_t count) {
  if (count > context->maxCount) context->maxCount = static_cast<uint16_t>(count);
}

// A symbol node of count 1 at the head of the context's list; when pending, the decoder fills
// in its symbol later.
PoolHandle FillSymbol(ContextTable* table, PoolHandle h, PoolHandle next, uint32_t symbol, bool pending) {
  if ((h & kInlineSymbol) == 0) MemPool_Item<SymbolNode>(table->pools->symbolPool, h)->next = next;
  SymbolCount* node = SymbolAt(table, h);
  node->count = 1;
  node->symbol = static_cast<uint16_t>(pending ? 0 : symbol);
  if (pending) table->pendingSymbol = h;
  return h;
}

PoolHandle NewSymbol(ContextTable* table, PoolHandle next, uint32_t symbol, bool pending) {
  const PoolHandle h = MemPool_Alloc(table->pools->symbolPool, true);
  if (h == kNoItem || (h & kInlineSymbol) != 0) {
    if (h != kNoItem) MemPool_Free(table->pools->symbolPool, h);
    table->errorCode = kPoolErrorCode;
    return kNoItem;
  }
  return FillSymbol(table, h, next, symbol, pending);
}

void AddSymbol(ContextTable* table, ContextNode* context, uint32_t symbol, bool pending) {
  const PoolHandle h = NewSymbol(table, context->symbols, symbol, pending);
  if (h == kNoItem) return;
  context->symbols = h;
  context->total++;
  context->numSymbols++;
  NoteCount(context, 1);
}

// The context of the two keys. When it is missing it is created holding the one symbol (or
// the pending entry), *created is set, and nothing is to be coded in it. kNoItem when a pool
// failed.
ContextNode* AcquireContext(ContextTable* table, uint32_t firstKey, uint32_t secondKey, uint32_t symbol,
                            bool pending, bool* created) {
  *created = false;
  const PoolHandle found = FindContext(table, firstKey, secondKey);
  if (found != kNoItem) return ContextAt(table, found);
  // The record is taken and the index has room before anything is linked, so a failure
  // leaves the table as it was.
  PoolHandle c = MemPool_Alloc(table->pools->contextPool, true);
  if (c != kNoItem && (c & kInlineSymbol) != 0) {
    MemPool_Free(table->pools->contextPool, c);  // its symbol could not be named
    c = kNoItem;
  }
  if (c == kNoItem || !ReserveIndex(table)) {
    if (c != kNoItem) MemPool_Free(table->pools->contextPool, c);
    table->errorCode = kPoolErrorCode;
    return nullptr;
  }
  const PoolHandle s = FillSymbol(table, c | kInlineSymbol, kNoItem, symbol, pending);
  ContextNode* context = ContextAt(table, c);
  context->symbols = s;
  context->secondKey = secondKey;
  context->total = 2;
  context->escapeCount = 1;
  context->firstKey = firstKey;
  context->numSymbols = 1;
  context->maxCount = 1;
  HandleIndex_Insert(&table->contextIndex, ContextHash(firstKey, secondKey), c);
  *created = true;
  return context;
}

}  // namespace

void ContextTable_Halve(ContextTable* table, ContextNode* context) {
  const uint32_t escapeCount = (static_cast<uint32_t>(context->escapeCount) >> 1) + 1;
  uint32_t sum = 0;
  uint32_t kept = 0;
  uint32_t largest = 0;
  PoolHandle* link = &context->symbols;
  PoolHandle h = context->symbols;
  while (h != kNoItem) {
    SymbolCount* node = SymbolAt(table, h);
    const PoolHandle next = NextOf(table, h);
    if (node->count > 1) {
      node->count = static_cast<uint16_t>(node->count >> 1);
      sum += node->count;
      kept++;
      if (node->count > largest) largest = node->count;
      // The context's own symbol is the last one, so no link after it is ever written.
      if ((h & kInlineSymbol) == 0) link = &MemPool_Item<SymbolNode>(table->pools->symbolPool, h)->next;
    } else {
      *link = next;
      if ((h & kInlineSymbol) == 0 && MemPool_Free(table->pools->symbolPool, h) == 0) table->errorCode = kPoolErrorCode;
    }
    h = next;
  }
  context->escapeCount = static_cast<uint16_t>(escapeCount);
  context->total = static_cast<uint16_t>(escapeCount + sum);
  context->numSymbols = static_cast<uint16_t>(kept);
  context->maxCount = static_cast<uint16_t>(largest);
}

namespace {

inline void HalveAtLimit(ContextTable* table, ContextNode* context) {
  if (context->total >= table->limit) ContextTable_Halve(table, context);
}

// A symbol seen again in a context of two or more symbols; only here does a second
// occurrence take back an escape.
inline void CountAgain(ContextTable* table, ContextNode* context, SymbolCount* node) {
  if (node->count == 1 && context->escapeCount > 1) {
    context->escapeCount--;
    context->total--;
  }
  node->count++;
  NoteCount(context, node->count);
  context->total++;
  HalveAtLimit(table, context);
}

inline bool HasOneSymbol(const ContextNode* context) { return context->numSymbols == 1; }

// A one-symbol context decides its escape as if its escape count were 1.
inline EscapeSituation OneSymbolSituation(const ContextTable* table, uint32_t firstKey, uint32_t count) {
  return {firstKey, 1, count + 1, 1, static_cast<uint32_t>(table->order)};
}

}  // namespace

ContextPools* ContextPools_Create() {
  auto* pools = static_cast<ContextPools*>(AllocClear(sizeof(ContextPools), kAllocClearFlag));
  if (pools == nullptr) return nullptr;
  pools->symbolPool = MemPool_Create(sizeof(SymbolNode), kPoolBlockItems, kPoolBlockItems);
  pools->contextPool = MemPool_Create(sizeof(ContextRecord), kPoolBlockItems, kPoolBlockItems);
  if (pools->symbolPool == nullptr || pools->contextPool == nullptr) {
    ContextPools_Free(pools);
    return nullptr;
  }
  return pools;
}

void ContextPools_Free(ContextPools* pools) {
  if (pools == nullptr) return;
  MemPool_Destroy(pools->symbolPool);
  MemPool_Destroy(pools->contextPool);
  FreeMem(pools);
}

ContextTable* ContextTable_Create(FastArith* coder, int32_t limit, ContextPools* pools, int32_t order,
                                  EscapeEstimator* estimator) {
  auto* table = static_cast<ContextTable*>(AllocClear(sizeof(ContextTable), kAllocClearFlag));
  if (table == nullptr) return nullptr;
  table->errorCode = 0;
  table->order = order;
  table->limit = std::min(limit, static_cast<int32_t>(coder->maxTotal));
  table->coder = coder;
  table->pendingSymbol = kNoItem;
  table->pools = pools;
  table->estimator = estimator;
  if (!HandleIndex_Init(&table->contextIndex, kInitialIndexSlots)) {
    ContextTable_Free(table);
    return nullptr;
  }
  return table;
}

void ContextTable_Free(ContextTable* table) {
  if (table == nullptr) return;
  HandleIndex_Free(&table->contextIndex);
  FreeMem(table);
}

uint64_t ContextTable_BytesReserved(const ContextTable* table) {
  if (table == nullptr) return 0;
  return sizeof(ContextTable) + HandleIndex_BytesReserved(&table->contextIndex);
}

int ContextTable_Encode(ContextTable* table, uint32_t symbol, uint32_t firstKey, uint32_t secondKey,
                        ExclusionSet* exclusion) {
  bool created = false;
  ContextNode* context = AcquireContext(table, firstKey, secondKey, symbol, false, &created);
  if (context == nullptr || created) return 0;
  if (context->escapeCount == 0 || context->total - context->escapeCount < 1) Report_Line(table->report, "\n\nbad 1");

  if (HasOneSymbol(context)) {
    SymbolCount* only = SymbolAt(table, context->symbols);
    const EscapeSituation situation = OneSymbolSituation(table, firstKey, only->count);
    if (only->symbol == symbol) {
      EscapeEstimator_Encode(table->estimator, false, situation);
      only->count++;
      NoteCount(context, only->count);
      context->total++;
      HalveAtLimit(table, context);
      return 1;
    }
    // An excluded symbol cannot be coded here, so the escape is certain and costs nothing;
    // the counts still learn it. No threshold is tested on this path.
    if (!ExclusionSet_Contains(exclusion, only->symbol)) {
      EscapeEstimator_Encode(table->estimator, true, situation);
      ExclusionSet_Add(exclusion, only->symbol);
    }
    context->escapeCount++;
    context->total++;
    AddSymbol(table, context, symbol, false);
    return 0;
  }

  // One walk gathers the candidates and excludes them all: if the symbol is found, nothing
  // reads the exclusions before the next byte clears them.
  uint32_t candidates = 0;
  uint32_t sum = 0;
  uint32_t below = 0;
  SymbolCount* found = nullptr;
  for (PoolHandle h = context->symbols; h != kNoItem;) {
    SymbolCount* node = SymbolAt(table, h);
    h = NextOf(table, h);
    if (ExclusionSet_Contains(exclusion, node->symbol)) continue;
    if (node->symbol == symbol) {
      found = node;
      below = sum;
    }
    sum += node->count;
    candidates++;
    ExclusionSet_Add(exclusion, node->symbol);
  }
  const uint32_t escapeCount = context->escapeCount;
  const EscapeSituation situation{firstKey, escapeCount, escapeCount + sum, candidates,
                                  static_cast<uint32_t>(table->order)};
  if (found != nullptr) {
    EscapeEstimator_Encode(table->estimator, false, situation);
    FastArithEncode(table->coder, below, below + found->count, sum);
    CountAgain(table, context, found);
    return 1;
  }
  EscapeEstimator_Encode(table->estimator, true, situation);
  context->escapeCount++;
  context->total++;
  if (context->escapeCount >= kCodingEscapeLimit) ContextTable_Halve(table, context);
  AddSymbol(table, context, symbol, false);
  return 0;
}

int ContextTable_Decode(ContextTable* table, uint32_t* symbol, uint32_t firstKey, uint32_t secondKey,
                        ExclusionSet* exclusion) {
  bool created = false;
  ContextNode* context = AcquireContext(table, firstKey, secondKey, 0, true, &created);
  if (context == nullptr || created) return 0;

  if (HasOneSymbol(context)) {
    SymbolCount* only = SymbolAt(table, context->symbols);
    if (!ExclusionSet_Contains(exclusion, only->symbol)) {
      const EscapeSituation situation = OneSymbolSituation(table, firstKey, only->count);
      if (EscapeEstimator_Decode(table->estimator, situation) == kNoEscape) {
        only->count++;
        NoteCount(context, only->count);
        context->total++;
        *symbol = only->symbol;
        HalveAtLimit(table, context);
        return 1;
      }
      ExclusionSet_Add(exclusion, only->symbol);
    }
    context->escapeCount++;
    context->total++;
    AddSymbol(table, context, 0, true);
    return 0;
  }

  uint32_t candidates = 0;
  uint32_t sum = 0;
  for (PoolHandle h = context->symbols; h != kNoItem;) {
    const SymbolCount* node = SymbolAt(table, h);
    h = NextOf(table, h);
    if (ExclusionSet_Contains(exclusion, node->symbol)) continue;
    sum += node->count;
    candidates++;
  }
  const uint32_t escapeCount = context->escapeCount;
  const EscapeSituation situation{firstKey, escapeCount, escapeCount + sum, candidates,
                                  static_cast<uint32_t>(table->order)};
  if (EscapeEstimator_Decode(table->estimator, situation) == kEscape) {
    for (PoolHandle h = context->symbols; h != kNoItem;) {
      const SymbolCount* node = SymbolAt(table, h);
      h = NextOf(table, h);
      ExclusionSet_Add(exclusion, node->symbol);
    }
    context->escapeCount++;
    context->total++;
    if (context->escapeCount >= kCodingEscapeLimit) ContextTable_Halve(table, context);
    AddSymbol(table, context, 0, true);
    return 0;
  }
  const uint32_t target = FastArithGetTarget(table->coder, sum);
  uint32_t below = 0;
  for (PoolHandle h = context->symbols; h != kNoItem;) {
    SymbolCount* node = SymbolAt(table, h);
    h = NextOf(table, h);
    if (ExclusionSet_Contains(exclusion, node->symbol)) continue;
    if (target < below + node->count) {
      FastArithDecode(table->coder, below, below + node->count, sum);
      *symbol = node->symbol;
      CountAgain(table, context, node);
      return 1;
    }
    below += node->count;
  }
  *symbol = kNoSymbol;
  table->errorCode = kErrorNoSymbol;
  return 1;
}

void ContextTable_SetPending(ContextTable* table, uint32_t symbol) {
  if (table->pendingSymbol == kNoItem) {
    table->errorCode = kErrorNoPending;
    return;
  }
  SymbolAt(table, table->pendingSymbol)->symbol = static_cast<uint16_t>(symbol);
  table->pendingSymbol = kNoItem;
}

int ContextTable_Update(ContextTable* table, uint32_t symbol, uint32_t firstKey, uint32_t secondKey) {
  bool created = false;
  ContextNode* context = AcquireContext(table, firstKey, secondKey, symbol, false, &created);
  if (context == nullptr || created) return 0;

  if (HasOneSymbol(context)) {
    SymbolCount* only = SymbolAt(table, context->symbols);
    if (only->symbol == symbol) {
      only->count++;
      NoteCount(context, only->count);
      context->total++;
      HalveAtLimit(table, context);
      return 1;
    }
    context->escapeCount++;
    context->total++;
    HalveAtLimit(table, context);
    AddSymbol(table, context, symbol, false);
    return 0;
  }

  for (PoolHandle h = context->symbols; h != kNoItem;) {
    SymbolCount* node = SymbolAt(table, h);
    h = NextOf(table, h);
    if (node->symbol == symbol) {
      CountAgain(table, context, node);
      return 1;
    }
  }
  context->escapeCount++;
  context->total++;
  if (context->escapeCount >= kUpdateEscapeLimit) ContextTable_Halve(table, context);
  AddSymbol(table, context, symbol, false);
  return 0;
}

const ContextNode* ContextTable_Find(const ContextTable* table, uint32_t firstKey, uint32_t secondKey) {
  const PoolHandle context = FindContext(table, firstKey, secondKey);
  return context == kNoItem ? nullptr : ContextAt(table, context);
}
