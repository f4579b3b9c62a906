#include "ppm/context_table.h"

#include <algorithm>

#include "support/alloc.h"

namespace yurn {

namespace {

constexpr int32_t kErrorNoSymbol = 3;
constexpr int32_t kErrorNoPending = 4;
// Escape counts that halve a context: after an escape while coding, and in update-only steps.
constexpr uint32_t kCodingEscapeLimit = 20;
constexpr uint32_t kUpdateEscapeLimit = 11;
// What a decode yields when a damaged stream names no symbol of the context.
constexpr uint32_t kNoSymbol = 0x10000;
constexpr uint32_t kInitialIndexSlots = 1024;

// The table's pool has blocks of kPoolBlockItems records.
inline ContextNode* ContextAt(const ContextTable* table, PoolHandle h) {
  return MemPool_StandardItem<ContextNode>(table->contextPool, h);
}

inline uint32_t ContextHash(uint32_t firstKey, uint32_t secondKey) { return ContextTable_Hash(firstKey, secondKey); }

// A byte looks up the same context several times (scoring, coding, updating); the last lookup
// is remembered, found or not, with its hash. Contexts are never removed or moved, so a
// remembered record stays valid; a missing context stays missing until AcquireContext creates
// it, which then remembers it.
inline bool Remembers(const ContextTable* table, uint32_t firstKey, uint32_t secondKey) {
  const ContextLookup& last = table->lastLookup;
  return last.done && last.firstKey == firstKey && last.secondKey == secondKey;
}

// Searches the index and remembers the outcome.
ContextNode* LookUp(const ContextTable* table, uint32_t firstKey, uint32_t secondKey, uint32_t hash) {
  ContextNode* found = nullptr;
  TaggedIndex_Find(&table->contextIndex, hash, [&](PoolHandle h) {
    ContextNode* context = ContextAt(table, h);
    if (context->firstKey != firstKey || context->secondKey != secondKey) return false;
    found = context;
    return true;
  });
  table->lastLookup = {true, firstKey, secondKey, hash, found};
  return found;
}

// Both leave this lookup in lastLookup.
inline ContextNode* FindHashed(const ContextTable* table, uint32_t firstKey, uint32_t secondKey, uint32_t hash) {
  if (Remembers(table, firstKey, secondKey)) return table->lastLookup.context;
  return LookUp(table, firstKey, secondKey, hash);
}
inline ContextNode* FindContext(const ContextTable* table, uint32_t firstKey, uint32_t secondKey) {
  if (Remembers(table, firstKey, secondKey)) return table->lastLookup.context;
  return LookUp(table, firstKey, secondKey, ContextHash(firstKey, secondKey));
}

// Growing reads the keys of every record, in the index's order: each is asked for ahead.
bool ReserveIndex(ContextTable* table) {
  return TaggedIndex_Reserve(
      &table->contextIndex,
      [&](PoolHandle h) {
        const ContextNode* context = ContextAt(table, h);
        return ContextHash(context->firstKey, context->secondKey);
      },
      [&](PoolHandle h) { __builtin_prefetch(ContextAt(table, h)); });
}

inline void NoteCount(ContextNode* context, uint32_t count) {
  if (count > context->maxCount) context->maxCount = static_cast<uint16_t>(count);
}

// Room for one more entry: the record's own two, then an array of the next class that fits.
// Null (the context unchanged) when no array could be had.
SymbolCount* RoomForOneMore(ContextTable* table, ContextNode* context) {
  const uint32_t n = context->numSymbols;
  if (n < kInlineSymbols) return context->inlineSymbols;
  if (n >= kMaxArraySymbols) return nullptr;
  SymbolArrays* arrays = &table->pools->arrays;
  const bool inRecord = n == kInlineSymbols;
  if (!inRecord && n < SymbolArrays_Capacity(context->array.sizeClass))
    return SymbolArrays_At(arrays, context->array.sizeClass, context->array.handle);
  const uint32_t sizeClass = SymbolArrays_ClassFor(n + 1);
  const PoolHandle grown = SymbolArrays_Alloc(arrays, sizeClass);
  if (grown == kNoItem) return nullptr;
  SymbolCount* entries = SymbolArrays_At(arrays, sizeClass, grown);
  CopyWords(entries, ContextTable_Symbols(table, context), n);
  if (!inRecord && SymbolArrays_Free(arrays, context->array.sizeClass, context->array.handle) == 0)
    table->errorCode = kPoolErrorCode;
  context->array = {grown, sizeClass};
  return entries;
}

// A new symbol of count 1, the newest of its context; when pending, the decoder fills in its
// symbol later.
void AddSymbol(ContextTable* table, ContextNode* context, uint32_t symbol, bool pending) {
  SymbolCount* entries = RoomForOneMore(table, context);
  if (entries == nullptr) {
    table->errorCode = kPoolErrorCode;
    return;
  }
  entries[context->numSymbols] = {1, static_cast<uint16_t>(pending ? 0 : symbol)};
  if (pending) table->pendingContext = context;
  context->total++;
  context->numSymbols++;
  NoteCount(context, 1);
}

// The context of the two keys. When it is missing it is created holding the one symbol (or
// the pending entry), *created is set, and nothing is to be coded in it. Null when a pool
// failed.
ContextNode* AcquireContext(ContextTable* table, uint32_t firstKey, uint32_t secondKey, uint32_t symbol,
                            bool pending, bool* created) {
  *created = false;
  ContextNode* found = FindContext(table, firstKey, secondKey);
  if (found != nullptr) return found;
  // The index has room and the record is taken before anything is linked, so a failure
  // leaves the table as it was. Records are never returned, so the new one is the count + 1st,
  // below the index's capacity.
  const PoolHandle c = ReserveIndex(table) ? MemPool_Alloc(table->contextPool, true) : kNoItem;
  if (c == kNoItem || c > table->contextIndex.mask) {
    table->errorCode = kPoolErrorCode;
    return nullptr;
  }
  ContextNode* context = ContextAt(table, c);
  context->firstKey = firstKey;
  context->secondKey = secondKey;
  context->total = 2;
  context->escapeCount = 1;
  context->numSymbols = 1;
  context->maxCount = 1;
  context->inlineSymbols[0] = {1, static_cast<uint16_t>(pending ? 0 : symbol)};
  if (pending) table->pendingContext = context;
  // The lookup above left the keys' hash in lastLookup.
  TaggedIndex_Insert(&table->contextIndex, table->lastLookup.hash, c);
  table->lastLookup.context = context;
  *created = true;
  return context;
}

// A context whose symbols shrank to what its record holds gives its array back.
void MoveIntoRecord(ContextTable* table, ContextNode* context, const SymbolCount* entries, uint32_t kept) {
  const SymbolArrayRef array = context->array;
  SymbolCount held[kInlineSymbols];
  CopyWords(held, entries, kept);
  CopyWords(context->inlineSymbols, held, kept);
  if (SymbolArrays_Free(&table->pools->arrays, array.sizeClass, array.handle) == 0) table->errorCode = kPoolErrorCode;
}

}  // namespace

void ContextTable_Halve(ContextTable* table, ContextNode* context) {
  const uint32_t escapeCount = (static_cast<uint32_t>(context->escapeCount) >> 1) + 1;
  const uint32_t n = context->numSymbols;
  SymbolCount* entries = ContextTable_Symbols(table, context);
  uint32_t sum = 0;
  uint32_t kept = 0;
  uint32_t largest = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const SymbolCount entry = entries[i];
    if (entry.count <= 1) continue;
    const uint16_t count = static_cast<uint16_t>(entry.count >> 1);
    entries[kept++] = {count, entry.symbol};
    sum += count;
    largest = std::max<uint32_t>(largest, count);
  }
  if (n > kInlineSymbols && kept <= kInlineSymbols) MoveIntoRecord(table, context, entries, kept);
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
inline void CountAgain(ContextTable* table, ContextNode* context, SymbolCount* entry) {
  if (entry->count == 1 && context->escapeCount > 1) {
    context->escapeCount--;
    context->total--;
  }
  entry->count++;
  NoteCount(context, entry->count);
  context->total++;
  HalveAtLimit(table, context);
}

// The lone symbol of a one-symbol context seen again.
inline void CountOnly(ContextTable* table, ContextNode* context) {
  SymbolCount* only = &context->inlineSymbols[0];
  only->count++;
  NoteCount(context, only->count);
  context->total++;
  HalveAtLimit(table, context);
}

inline bool HasOneSymbol(const ContextNode* context) { return context->numSymbols == 1; }

// The sum of a context's symbol counts, which its header holds.
inline uint32_t SymbolSum(const ContextNode* context) {
  return static_cast<uint32_t>(context->total) - context->escapeCount;
}

// The entry of the symbol, newest first, and the sum of the counts of the newer ones; null
// when the context does not hold it.
inline SymbolCount* FindNewestFirst(SymbolCount* entries, uint32_t n, uint32_t symbol, uint32_t* below) {
  uint32_t newer = 0;
  for (uint32_t i = n; i-- > 0;) {
    if (entries[i].symbol == symbol) {
      *below = newer;
      return &entries[i];
    }
    newer += entries[i].count;
  }
  return nullptr;
}

inline void ExcludeAll(ExclusionSet* exclusion, const SymbolCount* entries, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) ExclusionSet_Add(exclusion, entries[i].symbol);
}

// A one-symbol context decides its escape as if its escape count were 1.
inline EscapeSituation OneSymbolSituation(const ContextTable* table, uint32_t firstKey, uint32_t count) {
  return {firstKey, 1, count + 1, 1, static_cast<uint32_t>(table->order)};
}

}  // namespace

ContextPools* ContextPools_Create() {
  auto* pools = static_cast<ContextPools*>(AllocClear(sizeof(ContextPools), kAllocClearFlag));
  if (pools == nullptr) return nullptr;
  if (!SymbolArrays_Init(&pools->arrays, &pools->blocks)) {
    FreeMem(pools);
    return nullptr;
  }
  return pools;
}

void ContextPools_Free(ContextPools* pools) {
  if (pools == nullptr) return;
  SymbolArrays_Destroy(&pools->arrays);
  BlockSlabs_Release(&pools->blocks);
  FreeMem(pools);
}

uint64_t ContextPools_BytesReserved(const ContextPools* pools) {
  return SymbolArrays_BytesReserved(&pools->arrays);
}

bool ContextPools_AllocationFailed(const ContextPools* pools) { return SymbolArrays_AllocationFailed(&pools->arrays); }

ContextTable* ContextTable_Create(FastArith* coder, int32_t limit, ContextPools* pools, int32_t order,
                                  EscapeEstimator* estimator) {
  auto* table = static_cast<ContextTable*>(AllocClear(sizeof(ContextTable), kAllocClearFlag));
  if (table == nullptr) return nullptr;
  table->errorCode = 0;
  table->order = order;
  table->limit = std::min(limit, static_cast<int32_t>(coder->maxTotal));
  table->coder = coder;
  table->pendingContext = nullptr;
  table->pools = pools;
  table->estimator = estimator;
  table->contextPool = MemPool_Create(sizeof(ContextNode), kPoolBlockItems, kPoolBlockItems, &pools->blocks);
  if (table->contextPool == nullptr || !HandleIndex_Init(&table->contextIndex, kInitialIndexSlots)) {
    ContextTable_Free(table);
    return nullptr;
  }
  return table;
}

void ContextTable_Free(ContextTable* table) {
  if (table == nullptr) return;
  HandleIndex_Free(&table->contextIndex);
  MemPool_Destroy(table->contextPool);
  FreeMem(table);
}

uint64_t ContextTable_BytesReserved(const ContextTable* table) {
  if (table == nullptr) return 0;
  return sizeof(ContextTable) + MemPool_BytesReserved(table->contextPool) +
         HandleIndex_BytesReserved(&table->contextIndex);
}

bool ContextTable_AllocationFailed(const ContextTable* table) {
  return table->contextPool->allocationFailed || table->contextIndex.growthFailed;
}

int ContextTable_Encode(ContextTable* table, uint32_t symbol, uint32_t firstKey, uint32_t secondKey,
                        ExclusionSet* exclusion) {
  bool created = false;
  ContextNode* context = AcquireContext(table, firstKey, secondKey, symbol, false, &created);
  if (context == nullptr || created) return 0;
  if (context->escapeCount == 0 || context->total - context->escapeCount < 1) Report_Line(table->report, "\n\nbad 1");

  if (HasOneSymbol(context)) {
    const SymbolCount only = context->inlineSymbols[0];
    const EscapeSituation situation = OneSymbolSituation(table, firstKey, only.count);
    if (only.symbol == symbol) {
      EscapeEstimator_Encode(table->estimator, false, situation);
      CountOnly(table, context);
      return 1;
    }
    // An excluded symbol cannot be coded here, so the escape is certain and costs nothing;
    // the counts still learn it. No threshold is tested on this path.
    if (!ExclusionSet_Contains(exclusion, only.symbol)) {
      EscapeEstimator_Encode(table->estimator, true, situation);
      ExclusionSet_Add(exclusion, only.symbol);
    }
    context->escapeCount++;
    context->total++;
    AddSymbol(table, context, symbol, false);
    return 0;
  }

  // Once the symbol is found, nothing reads the exclusions before the next byte clears them;
  // after an escape every symbol of the context is excluded.
  SymbolCount* entries = ContextTable_Symbols(table, context);
  const uint32_t n = context->numSymbols;
  uint32_t candidates = 0;
  uint32_t sum = 0;
  uint32_t below = 0;
  SymbolCount* found = nullptr;
  if (ExclusionSet_IsEmpty(exclusion)) {
    // Every symbol is a candidate: the header holds their number and sum.
    candidates = n;
    sum = SymbolSum(context);
    found = FindNewestFirst(entries, n, symbol, &below);
    if (found == nullptr) ExcludeAll(exclusion, entries, n);
  } else {
    // One walk, newest first, gathers the candidates and excludes them all.
    for (uint32_t i = n; i-- > 0;) {
      SymbolCount* entry = &entries[i];
      if (ExclusionSet_Contains(exclusion, entry->symbol)) continue;
      if (entry->symbol == symbol) {
        found = entry;
        below = sum;
      }
      sum += entry->count;
      candidates++;
      ExclusionSet_Add(exclusion, entry->symbol);
    }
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
    const SymbolCount only = context->inlineSymbols[0];
    if (!ExclusionSet_Contains(exclusion, only.symbol)) {
      const EscapeSituation situation = OneSymbolSituation(table, firstKey, only.count);
      if (EscapeEstimator_Decode(table->estimator, situation) == kNoEscape) {
        *symbol = only.symbol;
        CountOnly(table, context);
        return 1;
      }
      ExclusionSet_Add(exclusion, only.symbol);
    }
    context->escapeCount++;
    context->total++;
    AddSymbol(table, context, 0, true);
    return 0;
  }

  SymbolCount* entries = ContextTable_Symbols(table, context);
  const uint32_t n = context->numSymbols;
  const bool noneExcluded = ExclusionSet_IsEmpty(exclusion);
  uint32_t candidates = n;
  uint32_t sum = SymbolSum(context);
  if (!noneExcluded) {
    candidates = 0;
    sum = 0;
    for (uint32_t i = n; i-- > 0;) {
      if (ExclusionSet_Contains(exclusion, entries[i].symbol)) continue;
      sum += entries[i].count;
      candidates++;
    }
  }
  const uint32_t escapeCount = context->escapeCount;
  const EscapeSituation situation{firstKey, escapeCount, escapeCount + sum, candidates,
                                  static_cast<uint32_t>(table->order)};
  if (EscapeEstimator_Decode(table->estimator, situation) == kEscape) {
    ExcludeAll(exclusion, entries, n);
    context->escapeCount++;
    context->total++;
    if (context->escapeCount >= kCodingEscapeLimit) ContextTable_Halve(table, context);
    AddSymbol(table, context, 0, true);
    return 0;
  }
  const uint32_t target = FastArithGetTarget(table->coder, sum);
  uint32_t below = 0;
  for (uint32_t i = n; i-- > 0;) {
    SymbolCount* entry = &entries[i];
    if (!noneExcluded && ExclusionSet_Contains(exclusion, entry->symbol)) continue;
    if (target < below + entry->count) {
      FastArithDecode(table->coder, below, below + entry->count, sum);
      *symbol = entry->symbol;
      CountAgain(table, context, entry);
      return 1;
    }
    below += entry->count;
  }
  *symbol = kNoSymbol;
  table->errorCode = kErrorNoSymbol;
  return 1;
}

void ContextTable_SetPending(ContextTable* table, uint32_t symbol) {
  ContextNode* context = table->pendingContext;
  if (context == nullptr) {
    table->errorCode = kErrorNoPending;
    return;
  }
  ContextTable_Symbols(table, context)[context->numSymbols - 1].symbol = static_cast<uint16_t>(symbol);
  table->pendingContext = nullptr;
}

int ContextTable_Update(ContextTable* table, uint32_t symbol, uint32_t firstKey, uint32_t secondKey) {
  bool created = false;
  ContextNode* context = AcquireContext(table, firstKey, secondKey, symbol, false, &created);
  if (context == nullptr || created) return 0;

  if (HasOneSymbol(context)) {
    if (context->inlineSymbols[0].symbol == symbol) {
      CountOnly(table, context);
      return 1;
    }
    context->escapeCount++;
    context->total++;
    HalveAtLimit(table, context);
    AddSymbol(table, context, symbol, false);
    return 0;
  }

  SymbolCount* entries = ContextTable_Symbols(table, context);
  for (uint32_t i = context->numSymbols; i-- > 0;) {
    if (entries[i].symbol == symbol) {
      CountAgain(table, context, &entries[i]);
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
  return FindContext(table, firstKey, secondKey);
}

const ContextNode* ContextTable_Find(const ContextTable* table, uint32_t firstKey, uint32_t secondKey,
                                     uint32_t hash) {
  return FindHashed(table, firstKey, secondKey, hash);
}

}  // namespace yurn
