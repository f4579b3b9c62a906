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

inline ContextNode* ContextAt(const ContextTable* table, PoolHandle h) { return ContextTable_RecordAt(table, h); }

inline uint32_t ContextHash(uint32_t firstKey, uint32_t secondKey) { return ContextTable_Hash(firstKey, secondKey); }

// The place of two keys in the table, looked up.
inline ContextPlace LocatedPlace(const ContextTable* table, uint32_t firstKey, uint32_t secondKey) {
  ContextPlace place = ContextTable_PlaceOf(table->order, firstKey, secondKey);
  ContextTable_Locate(table, &place);
  return place;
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

inline void NoteCount(SymbolCount* head, uint32_t count) {
  if (count > head->symbol) head->symbol = static_cast<uint16_t>(count);
}

inline uint32_t ListWord(uint32_t sizeClass, PoolHandle handle) {
  return (sizeClass + 1) << kListClassShift | handle;
}

// A fresh array of the class for a list, or null (nothing taken) when the pool cannot give one
// the record can name; past the handles a record can name the pool counts as out of memory.
SymbolCount* TakeArray(ContextTable* table, uint32_t sizeClass, PoolHandle* handle) {
  SymbolArrays* arrays = &table->pools->arrays;
  const PoolHandle taken = SymbolArrays_Alloc(arrays, sizeClass);
  if (taken == kNoItem) return nullptr;
  if (taken > kMaxListHandle) {
    SymbolArrays_Free(arrays, sizeClass, taken);
    arrays->classes[sizeClass]->allocationFailed = true;
    return nullptr;
  }
  *handle = taken;
  return SymbolArrays_At(arrays, sizeClass, taken);
}

void GiveBackList(ContextTable* table, uint32_t word) {
  if (SymbolArrays_Free(&table->pools->arrays, (word >> kListClassShift) - 1, word & kMaxListHandle) == 0)
    table->errorCode = kPoolErrorCode;
}

// A new symbol of count 1, the newest of its context; when pending, the decoder fills in its
// symbol later. A record holding one symbol moves both to a list; a full list moves to the next
// class. When no array can be had the context gains no symbol (error 9).
void AddSymbol(ContextTable* table, ContextNode* context, uint32_t symbol, bool pending) {
  const uint16_t added = static_cast<uint16_t>(pending ? 0 : symbol);
  if (!ContextNode_Listed(context)) {
    const uint32_t count = ContextNode_OwnCount(context);
    if (count == 0) {
      context->symbols = ContextNode_OwnWord(1, added);
    } else {
      constexpr uint32_t kTwoSymbolClass = 0;  // head and two entries
      PoolHandle handle = kNoItem;
      SymbolCount* list = TakeArray(table, kTwoSymbolClass, &handle);
      if (list == nullptr) {
        table->errorCode = kPoolErrorCode;
        return;
      }
      list[0] = {2, static_cast<uint16_t>(count)};
      list[1] = {static_cast<uint16_t>(count), static_cast<uint16_t>(ContextNode_OwnSymbol(context))};
      list[2] = {1, added};
      context->symbols = ListWord(kTwoSymbolClass, handle);
    }
  } else {
    SymbolCount* list = ContextTable_List(table, context);
    const uint32_t n = SymbolList_Length(list[0]);
    const uint32_t sizeClass = (context->symbols >> kListClassShift) - 1;
    if (n + 2 > SymbolArrays_Capacity(sizeClass)) {
      if (n >= kMaxArraySymbols) {
        table->errorCode = kPoolErrorCode;
        return;
      }
      const uint32_t grownClass = SymbolArrays_ClassFor(n + 2);
      PoolHandle handle = kNoItem;
      SymbolCount* grown = TakeArray(table, grownClass, &handle);
      if (grown == nullptr) {
        table->errorCode = kPoolErrorCode;
        return;
      }
      CopyWords(grown, list, n + 1);
      GiveBackList(table, context->symbols);
      context->symbols = ListWord(grownClass, handle);
      list = grown;
    }
    list[n + 1] = {1, added};
    list[0].count = static_cast<uint16_t>(n + 1);
    NoteCount(&list[0], 1);
  }
  if (pending) table->pendingContext = context;
  context->total++;
}

// A new context of the place, holding the one symbol (or the pending entry).
void StartContext(ContextTable* table, ContextNode* context, ContextPlace* place, uint32_t symbol, bool pending) {
  context->firstKey = place->firstKey;
  context->secondKey = place->secondKey;
  context->total = 2;
  context->escapeCount = 1;
  context->symbols = ContextNode_OwnWord(1, pending ? 0 : symbol);
  if (pending) table->pendingContext = context;
  place->context = context;
}

// Creates the missing context of the place, holding the one symbol (or the pending entry), and
// enters it in the place; null when a pool failed.
[[gnu::noinline]] ContextNode* CreateContext(ContextTable* table, ContextPlace* place, uint32_t symbol, bool pending) {
  if (ContextTable_IsByteContext(table, place->firstKey, place->secondKey)) {
    ContextNode* context = &table->byteContexts[place->firstKey];
    StartContext(table, context, place, symbol, pending);
    return context;
  }
  // The index has room and the record is taken before anything is linked, so a failure
  // leaves the table as it was. Records are never returned, so the new one is the count + 1st,
  // below the index's capacity.
  TaggedIndex* index = &table->contextIndex;
  const uint32_t maskBefore = index->mask;
  const PoolHandle c = ReserveIndex(table) ? MemPool_AllocItem<ContextNode>(table->contextPool, true) : kNoItem;
  if (c == kNoItem || c > index->mask) {
    table->errorCode = kPoolErrorCode;
    return nullptr;
  }
  ContextNode* context = ContextAt(table, c);
  StartContext(table, context, place, symbol, pending);
  // The lookup ended at the vacancy, which is still where the context goes unless the index grew.
  if (index->mask == maskBefore) {
    TaggedIndex_PlaceAt(index, place->vacancy, place->hash, c);
  } else {
    TaggedIndex_Insert(index, place->hash, c);
  }
  return context;
}

// The context of the place. When it is missing it is created holding the one symbol (or the
// pending entry), entered in the place, *created is set, and nothing is to be coded in it. Null
// when a pool failed.
inline ContextNode* AcquireContext(ContextTable* table, ContextPlace* place, uint32_t symbol, bool pending,
                                   bool* created) {
  *created = place->context == nullptr;
  if (!*created) return place->context;
  return CreateContext(table, place, symbol, pending);
}

}  // namespace

void ContextTable_Halve(ContextTable* table, ContextNode* context) {
  const uint32_t escapeCount = (static_cast<uint32_t>(context->escapeCount) >> 1) + 1;
  context->escapeCount = static_cast<uint16_t>(escapeCount);
  if (!ContextNode_Listed(context)) {
    // A symbol seen once is dropped, as from a list.
    const uint32_t count = ContextNode_OwnCount(context) > 1 ? ContextNode_OwnCount(context) >> 1 : 0;
    context->symbols = ContextNode_OwnWord(count, count != 0 ? ContextNode_OwnSymbol(context) : 0);
    context->total = static_cast<uint16_t>(escapeCount + count);
    return;
  }
  SymbolCount* list = ContextTable_List(table, context);
  const uint32_t n = SymbolList_Length(list[0]);
  uint32_t sum = 0;
  uint32_t kept = 0;
  uint32_t largest = 0;
  for (uint32_t i = 1; i <= n; ++i) {
    const SymbolCount entry = list[i];
    if (entry.count <= 1) continue;
    const uint16_t count = static_cast<uint16_t>(entry.count >> 1);
    list[++kept] = {count, entry.symbol};
    sum += count;
    largest = std::max<uint32_t>(largest, count);
  }
  context->total = static_cast<uint16_t>(escapeCount + sum);
  if (kept >= 2) {
    list[0] = {static_cast<uint16_t>(kept), static_cast<uint16_t>(largest)};
    return;
  }
  // One symbol or none fits the record again: the list goes back to its pool.
  const uint32_t word = context->symbols;
  context->symbols = kept == 1 ? ContextNode_OwnWord(list[1].count, list[1].symbol) : ContextNode_OwnWord(0, 0);
  GiveBackList(table, word);
}

namespace {

inline void HalveAtLimit(ContextTable* table, ContextNode* context) {
  if (context->total >= table->limit) ContextTable_Halve(table, context);
}

// A symbol seen again in a listed context; only here does a second occurrence take back an
// escape.
inline void CountAgain(ContextTable* table, ContextNode* context, SymbolCount* head, SymbolCount* entry) {
  if (entry->count == 1 && context->escapeCount > 1) {
    context->escapeCount--;
    context->total--;
  }
  entry->count++;
  NoteCount(head, entry->count);
  context->total++;
  HalveAtLimit(table, context);
}

// The record's own symbol seen again.
inline void CountOwn(ContextTable* table, ContextNode* context) {
  context->symbols++;  // the count is the low half, below 2^16 (totals never reach it)
  context->total++;
  HalveAtLimit(table, context);
}

// A context that holds exactly one symbol decides its escapes apart.
inline bool HasOneSymbol(const ContextNode* context) {
  return !ContextNode_Listed(context) && ContextNode_OwnCount(context) != 0;
}

// The sum of a context's symbol counts, which its header holds.
inline uint32_t SymbolSum(const ContextNode* context) {
  return static_cast<uint32_t>(context->total) - context->escapeCount;
}

// The entry of the symbol, newest first, and the sum of the counts of the newer ones; null
// when the list does not hold it.
inline SymbolCount* FindNewestFirst(SymbolCount* list, uint32_t n, uint32_t symbol, uint32_t* below) {
  uint32_t newer = 0;
  for (uint32_t i = n; i > 0; --i) {
    if (list[i].symbol == symbol) {
      *below = newer;
      return &list[i];
    }
    newer += list[i].count;
  }
  return nullptr;
}

inline void ExcludeAll(ExclusionSet* exclusion, const SymbolCount* list, uint32_t n) {
  for (uint32_t i = 1; i <= n; ++i) ExclusionSet_Add(exclusion, list[i].symbol);
}

// The list of the place's context, which does not hold exactly one symbol, and its length: a
// record without symbols walks an empty list. *list is its head, the symbols at 1 .. n.
inline uint32_t ListToWalk(const ContextPlace* place, SymbolCount** list) {
  *list = place->list;
  return place->list != nullptr ? SymbolList_Length(place->list[0]) : 0;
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
  if (order == 1) {
    table->byteContexts =
        static_cast<ContextNode*>(AllocClear(sizeof(ContextNode) * kByteContexts, kAllocClearFlag));
  }
  if (table->contextPool == nullptr || !HandleIndex_Init(&table->contextIndex, kInitialIndexSlots) ||
      (order == 1 && table->byteContexts == nullptr)) {
    ContextTable_Free(table);
    return nullptr;
  }
  return table;
}

void ContextTable_Free(ContextTable* table) {
  if (table == nullptr) return;
  HandleIndex_Free(&table->contextIndex);
  MemPool_Destroy(table->contextPool);
  FreeMem(table->byteContexts);
  FreeMem(table);
}

uint64_t ContextTable_BytesReserved(const ContextTable* table) {
  if (table == nullptr) return 0;
  return sizeof(ContextTable) + MemPool_BytesReserved(table->contextPool) +
         HandleIndex_BytesReserved(&table->contextIndex) +
         (table->byteContexts != nullptr ? sizeof(ContextNode) * kByteContexts : 0);
}

bool ContextTable_AllocationFailed(const ContextTable* table) {
  return table->contextPool->allocationFailed || table->contextIndex.growthFailed;
}

int ContextTable_Encode(ContextTable* table, uint32_t symbol, uint32_t firstKey, uint32_t secondKey,
                        ExclusionSet* exclusion) {
  ContextPlace place = LocatedPlace(table, firstKey, secondKey);
  return ContextTable_EncodeAt(table, &place, symbol, exclusion);
}

int ContextTable_EncodeAt(ContextTable* table, ContextPlace* place, uint32_t symbol, ExclusionSet* exclusion,
                          const SeeMemo* memo) {
  bool created = false;
  ContextNode* context = AcquireContext(table, place, symbol, false, &created);
  if (context == nullptr || created) return 0;
  if (context->escapeCount == 0 || context->total - context->escapeCount < 1) Report_Line(table->report, "\n\nbad 1");

  if (HasOneSymbol(context)) {
    // A lone symbol decides its escape as if the escape count were 1.
    const uint32_t count = ContextNode_OwnCount(context);
    const uint32_t only = ContextNode_OwnSymbol(context);
    if (only == symbol) {
      EscapeEstimator_EncodeAt(table->estimator, false, place->site, 1, count + 1, 1, memo);
      CountOwn(table, context);
      return 1;
    }
    // An excluded symbol cannot be coded here, so the escape is certain and costs nothing;
    // the counts still learn it. No threshold is tested on this path.
    if (!ExclusionSet_Contains(exclusion, only)) {
      EscapeEstimator_EncodeAt(table->estimator, true, place->site, 1, count + 1, 1, memo);
      ExclusionSet_Add(exclusion, only);
    }
    context->escapeCount++;
    context->total++;
    AddSymbol(table, context, symbol, false);
    return 0;
  }

  // Once the symbol is found, nothing reads the exclusions before the next byte clears them;
  // after an escape every symbol of the context is excluded.
  SymbolCount* list = nullptr;
  const uint32_t n = ListToWalk(place, &list);
  uint32_t candidates = 0;
  uint32_t sum = 0;
  uint32_t below = 0;
  SymbolCount* found = nullptr;
  if (ExclusionSet_IsEmpty(exclusion)) {
    // Every symbol is a candidate: the header holds their number and sum.
    candidates = n;
    sum = SymbolSum(context);
    found = FindNewestFirst(list, n, symbol, &below);
    if (found == nullptr) ExcludeAll(exclusion, list, n);
  } else {
    // One walk, newest first, gathers the candidates and excludes them all.
    for (uint32_t i = n; i > 0; --i) {
      SymbolCount* entry = &list[i];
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
  if (found != nullptr) {
    EscapeEstimator_EncodeAt(table->estimator, false, place->site, escapeCount, escapeCount + sum, candidates, memo);
    FastArithEncode(table->coder, below, below + found->count, sum);
    CountAgain(table, context, &list[0], found);
    return 1;
  }
  EscapeEstimator_EncodeAt(table->estimator, true, place->site, escapeCount, escapeCount + sum, candidates, memo);
  context->escapeCount++;
  context->total++;
  if (context->escapeCount >= kCodingEscapeLimit) ContextTable_Halve(table, context);
  AddSymbol(table, context, symbol, false);
  return 0;
}

int ContextTable_Decode(ContextTable* table, uint32_t* symbol, uint32_t firstKey, uint32_t secondKey,
                        ExclusionSet* exclusion) {
  ContextPlace place = LocatedPlace(table, firstKey, secondKey);
  return ContextTable_DecodeAt(table, &place, symbol, exclusion);
}

int ContextTable_DecodeAt(ContextTable* table, ContextPlace* place, uint32_t* symbol, ExclusionSet* exclusion,
                          const SeeMemo* memo) {
  bool created = false;
  ContextNode* context = AcquireContext(table, place, 0, true, &created);
  if (context == nullptr || created) return 0;

  if (HasOneSymbol(context)) {
    const uint32_t only = ContextNode_OwnSymbol(context);
    if (!ExclusionSet_Contains(exclusion, only)) {
      if (EscapeEstimator_DecodeAt(table->estimator, place->site, 1, ContextNode_OwnCount(context) + 1, 1, memo) ==
          kNoEscape) {
        *symbol = only;
        CountOwn(table, context);
        return 1;
      }
      ExclusionSet_Add(exclusion, only);
    }
    context->escapeCount++;
    context->total++;
    AddSymbol(table, context, 0, true);
    return 0;
  }

  SymbolCount* list = nullptr;
  const uint32_t n = ListToWalk(place, &list);
  const bool noneExcluded = ExclusionSet_IsEmpty(exclusion);
  uint32_t candidates = n;
  uint32_t sum = SymbolSum(context);
  if (!noneExcluded) {
    candidates = 0;
    sum = 0;
    for (uint32_t i = n; i > 0; --i) {
      if (ExclusionSet_Contains(exclusion, list[i].symbol)) continue;
      sum += list[i].count;
      candidates++;
    }
  }
  const uint32_t escapeCount = context->escapeCount;
  if (EscapeEstimator_DecodeAt(table->estimator, place->site, escapeCount, escapeCount + sum, candidates, memo) ==
      kEscape) {
    ExcludeAll(exclusion, list, n);
    context->escapeCount++;
    context->total++;
    if (context->escapeCount >= kCodingEscapeLimit) ContextTable_Halve(table, context);
    AddSymbol(table, context, 0, true);
    return 0;
  }
  const uint32_t target = FastArithGetTarget(table->coder, sum);
  uint32_t below = 0;
  for (uint32_t i = n; i > 0; --i) {
    SymbolCount* entry = &list[i];
    if (!noneExcluded && ExclusionSet_Contains(exclusion, entry->symbol)) continue;
    if (target < below + entry->count) {
      FastArithDecode(table->coder, below, below + entry->count, sum);
      *symbol = entry->symbol;
      CountAgain(table, context, &list[0], entry);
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
  // Symbols are bytes; a damaged stream's 0x10000 is stored as 0, as 16 bits hold it.
  const uint16_t value = static_cast<uint8_t>(symbol);
  if (ContextNode_Listed(context)) {
    SymbolCount* list = ContextTable_List(table, context);
    list[SymbolList_Length(list[0])].symbol = value;
  } else {
    context->symbols = ContextNode_OwnWord(ContextNode_OwnCount(context), value);
  }
  table->pendingContext = nullptr;
}

int ContextTable_Update(ContextTable* table, uint32_t symbol, uint32_t firstKey, uint32_t secondKey) {
  ContextPlace place = LocatedPlace(table, firstKey, secondKey);
  return ContextTable_UpdateAt(table, &place, symbol);
}

int ContextTable_UpdateAt(ContextTable* table, ContextPlace* place, uint32_t symbol) {
  bool created = false;
  ContextNode* context = AcquireContext(table, place, symbol, false, &created);
  if (context == nullptr || created) return 0;

  if (HasOneSymbol(context)) {
    if (ContextNode_OwnSymbol(context) == symbol) {
      CountOwn(table, context);
      return 1;
    }
    context->escapeCount++;
    context->total++;
    HalveAtLimit(table, context);
    AddSymbol(table, context, symbol, false);
    return 0;
  }

  SymbolCount* list = nullptr;
  const uint32_t n = ListToWalk(place, &list);
  for (uint32_t i = n; i > 0; --i) {
    if (list[i].symbol == symbol) {
      CountAgain(table, context, &list[0], &list[i]);
      return 1;
    }
  }
  context->escapeCount++;
  context->total++;
  if (context->escapeCount >= kUpdateEscapeLimit) ContextTable_Halve(table, context);
  AddSymbol(table, context, symbol, false);
  return 0;
}

uint32_t ContextTable_NumSymbols(const ContextTable* table, const ContextNode* context) {
  if (!ContextNode_Listed(context)) return ContextNode_OwnCount(context) != 0 ? 1 : 0;
  return SymbolList_Length(ContextTable_List(table, context)[0]);
}

uint32_t ContextTable_MaxCount(const ContextTable* table, const ContextNode* context) {
  if (!ContextNode_Listed(context)) return ContextNode_OwnCount(context);
  return SymbolList_Largest(ContextTable_List(table, context)[0]);
}

SymbolCount ContextTable_SymbolAt(const ContextTable* table, const ContextNode* context, uint32_t k) {
  if (!ContextNode_Listed(context)) {
    return {static_cast<uint16_t>(ContextNode_OwnCount(context)), static_cast<uint16_t>(ContextNode_OwnSymbol(context))};
  }
  return ContextTable_List(table, context)[k + 1];
}

void ContextTable_SetCount(ContextTable* table, ContextNode* context, uint32_t k, uint32_t count) {
  if (!ContextNode_Listed(context)) {
    context->symbols = ContextNode_OwnWord(count, ContextNode_OwnSymbol(context));
    return;
  }
  SymbolCount* list = ContextTable_List(table, context);
  list[k + 1].count = static_cast<uint16_t>(count);
  uint32_t largest = 0;
  for (uint32_t i = 1; i <= SymbolList_Length(list[0]); ++i) largest = std::max<uint32_t>(largest, list[i].count);
  list[0].symbol = static_cast<uint16_t>(largest);
}

const ContextNode* ContextTable_Find(const ContextTable* table, uint32_t firstKey, uint32_t secondKey) {
  return ContextTable_Find(table, firstKey, secondKey, ContextHash(firstKey, secondKey));
}

const ContextNode* ContextTable_Find(const ContextTable* table, uint32_t firstKey, uint32_t secondKey,
                                     uint32_t hash) {
  ContextPlace place{firstKey, secondKey, hash, nullptr, nullptr, 0, {}};
  ContextTable_Locate(table, &place);
  return place.context;
}

}  // namespace yurn
