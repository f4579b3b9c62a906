// Order-n context tables (n = 1..8): every context of one order seen so far, its symbols and
// counts, found by its two keys through a tagged index of the table's own record pool. Codes a
// symbol or an escape in one context (escapes through the shared EscapeEstimator), decodes
// likewise, updates without coding and halves. A context keeps one symbol in its record and two
// or more, oldest first, in a list from the shared pools; every walk runs newest first, the list
// order of the format.
#pragma once

#include <cstdint>

#include "coding/fast_arith.h"
#include "ppm/escape_estimator.h"
#include "ppm/exclusion_set.h"
#include "ppm/symbol_arrays.h"
#include "support/tagged_index.h"
#include "support/mem_pool.h"
#include "support/report_sink.h"

namespace yurn {

// A context record: keys, counts and one word for its symbols. Most contexts hold one symbol,
// which the word holds itself: its count in the low half (0 for none) and the symbol above. Two
// or more live in a list, an array of the pools whose first entry is the list's head (number of
// symbols, largest count) and the rest the symbols, oldest first; the word then holds the
// array's class + 1 in its top four bits (never 0, where a symbol has 0) and its handle below.
struct ContextNode {
  uint32_t firstKey;
  uint32_t secondKey;
  uint16_t total;        // escape count + sum of the symbol counts
  uint16_t escapeCount;
  uint32_t symbols;
};
static_assert(sizeof(ContextNode) == 16, "a context record is four words");

constexpr uint32_t kListClassShift = 28;
constexpr uint32_t kMaxListHandle = (1u << kListClassShift) - 1;

inline bool ContextNode_Listed(const ContextNode* context) { return (context->symbols >> kListClassShift) != 0; }
// The record's own symbol and its count (0 when it holds none); for a context not listed.
inline uint32_t ContextNode_OwnCount(const ContextNode* context) { return context->symbols & 0xFFFF; }
inline uint32_t ContextNode_OwnSymbol(const ContextNode* context) { return context->symbols >> 16; }
inline uint32_t ContextNode_OwnWord(uint32_t count, uint32_t symbol) { return count | symbol << 16; }

// The head of a list: its entry 0.
inline uint32_t SymbolList_Length(const SymbolCount& head) { return head.count; }
inline uint32_t SymbolList_Largest(const SymbolCount& head) { return head.symbol; }

// What all tables of one coder share: the arrays of their larger contexts.
struct ContextPools {
  SymbolArrays arrays;
  BlockSlabs blocks;  // of the symbol arrays and every table's context records
};

// Where the context of two keys is: its keys, their hash, the context once found (null while
// missing) and the site of its escape decisions. A byte's coder finds each context once and
// hands its place to the steps that code in it and update it, which look nothing up again.
struct ContextPlace {
  uint32_t firstKey;
  uint32_t secondKey;
  uint32_t hash;
  ContextNode* context;
  SymbolCount* list;  // a listed context's list as it was found, until a step changes it
  uint32_t vacancy;   // while missing: the index slot where it goes, unless the index has grown
  SeeSite site;
};

struct ContextTable {
  int32_t errorCode;          // 0, or 9 / 3 / 4 (see ContextTable_*)
  int32_t order;
  int32_t limit;              // halve when a total reaches this
  FastArith* coder;           // not owned
  ContextNode* pendingContext;  // the context whose newest entry the last escaping decode added, or null
  ContextPools* pools;        // not owned
  EscapeEstimator* estimator; // not owned
  const ReportSink* report;   // not owned; null: silent
  MemPool* contextPool;       // the table's ContextNodes, never freed once indexed
  TaggedIndex contextIndex;   // ContextNodes by both keys
  // Order 1: the 256 contexts of one byte (first key below 256, second key 0) in place, each
  // present once its total is not 0 (a context's escape count is never 0); other keys, which
  // only preconditioning passes, are indexed as at every order. Null for the other orders.
  ContextNode* byteContexts;
};

ContextPools* ContextPools_Create();
void ContextPools_Free(ContextPools* pools);
// Bytes of the symbol arrays of all tables that share the pools.
uint64_t ContextPools_BytesReserved(const ContextPools* pools);
// True once the symbol arrays could not get memory they asked for.
bool ContextPools_AllocationFailed(const ContextPools* pools);

ContextTable* ContextTable_Create(FastArith* coder, int32_t limit, ContextPools* pools, int32_t order,
                                  EscapeEstimator* estimator);
void ContextTable_Free(ContextTable* table);
// 1 when the symbol was coded in this context, 0 after an escape (or nothing coded).
int ContextTable_Encode(ContextTable* table, uint32_t symbol, uint32_t firstKey, uint32_t secondKey,
                        ExclusionSet* exclusion);
// Nonzero with *symbol set when a symbol was decoded; 0 on an escape, after which the caller
// must call ContextTable_SetPending with the symbol found lower down.
int ContextTable_Decode(ContextTable* table, uint32_t* symbol, uint32_t firstKey, uint32_t secondKey,
                        ExclusionSet* exclusion);
void ContextTable_SetPending(ContextTable* table, uint32_t symbol);
// 1 when the symbol was already present, 0 when it was added (or could not be).
int ContextTable_Update(ContextTable* table, uint32_t symbol, uint32_t firstKey, uint32_t secondKey);

// The same at a place this table located for the current byte (ContextTable_Locate, or
// ContextTable_Probe and ContextTable_Settle), before anything else changed the table; a context
// they create is entered in the place. A memo holds an estimate of the context's escape made
// while nothing has been learnt since, to be used if this decision has its class bits.
int ContextTable_EncodeAt(ContextTable* table, ContextPlace* place, uint32_t symbol, ExclusionSet* exclusion,
                          const SeeMemo* memo = nullptr);
int ContextTable_DecodeAt(ContextTable* table, ContextPlace* place, uint32_t* symbol, ExclusionSet* exclusion,
                          const SeeMemo* memo = nullptr);
int ContextTable_UpdateAt(ContextTable* table, ContextPlace* place, uint32_t symbol);

// Escape count to half plus one, counts halved, symbols of count 1 dropped (list order kept).
void ContextTable_Halve(ContextTable* table, ContextNode* context);
// The context of the two keys, or null; creates and changes nothing. The second takes the
// keys' ContextTable_Hash when the caller has it.
const ContextNode* ContextTable_Find(const ContextTable* table, uint32_t firstKey, uint32_t secondKey);
const ContextNode* ContextTable_Find(const ContextTable* table, uint32_t firstKey, uint32_t secondKey,
                                     uint32_t hash);

// Bytes of the table head, its context records and its index (the symbol arrays are counted
// with the pools).
uint64_t ContextTable_BytesReserved(const ContextTable* table);
// True once the table's records or its index could not get memory they asked for, whatever
// error code the table holds since.
bool ContextTable_AllocationFailed(const ContextTable* table);

// A hash of two keys whose low bits (the index slot) and high bits (the tag) both depend on every
// key bit: the halves of a 64-bit product are folded together. The first key's product is
// shared by the orders that share that key.
inline uint32_t ContextTable_Hash(uint32_t firstKey, uint32_t secondKey) {
  const uint64_t product = static_cast<uint64_t>(firstKey * 0x9E3779B1u ^ secondKey) * 0xC2B2AE3D27D4EB4Full;
  return static_cast<uint32_t>(product >> 32) ^ static_cast<uint32_t>(product);
}

// The place of the context of two keys in a table of the order, not yet looked up; the second
// takes the site of its escapes.
inline ContextPlace ContextTable_PlaceOf(uint32_t firstKey, uint32_t secondKey, const SeeSite& site) {
  return {firstKey, secondKey, ContextTable_Hash(firstKey, secondKey), nullptr, nullptr, 0, site};
}
inline ContextPlace ContextTable_PlaceOf(int32_t order, uint32_t firstKey, uint32_t secondKey) {
  return ContextTable_PlaceOf(firstKey, secondKey, EscapeEstimator_SiteOf(firstKey, static_cast<uint32_t>(order)));
}

inline ContextNode* ContextTable_RecordAt(const ContextTable* table, PoolHandle handle) {
  return MemPool_StandardItem<ContextNode>(table->contextPool, handle);
}

// The entries of a listed context: its head, then its symbols oldest first.
inline SymbolCount* ContextTable_List(const ContextTable* table, const ContextNode* context) {
  const uint32_t word = context->symbols;
  return SymbolArrays_At(&table->pools->arrays, (word >> kListClassShift) - 1, word & kMaxListHandle);
}

constexpr uint32_t kByteContexts = 256;

// Whether the keys name one of an order-1 table's contexts in place.
inline bool ContextTable_IsByteContext(const ContextTable* table, uint32_t firstKey, uint32_t secondKey) {
  return table->byteContexts != nullptr && (firstKey >> 8 | secondKey) == 0;
}

// A located context: its list, when listed, is kept and asked for.
inline void ContextTable_Found(const ContextTable* table, ContextPlace* place, ContextNode* context) {
  place->context = context;
  if (ContextNode_Listed(context)) {
    place->list = ContextTable_List(table, context);
    __builtin_prefetch(place->list);
  }
}

// Looks up the place of an order-1 context of one byte (ContextTable_IsByteContext).
inline void ContextTable_LocateByte(const ContextTable* table, ContextPlace* place) {
  ContextNode* context = &table->byteContexts[place->firstKey];
  if (context->total == 0) {
    place->context = nullptr;
    return;
  }
  ContextTable_Found(table, place, context);
}

// Looks up the place of an indexed context (every one but an order-1 table's contexts of one
// byte). A missing context's place keeps the index slot where it would be entered.
inline void ContextTable_LocateIndexed(const ContextTable* table, ContextPlace* place) {
  const uint32_t* slots = table->contextIndex.slots;
  const uint32_t mask = table->contextIndex.mask;
  const uint32_t hash = place->hash;
  for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
    const uint32_t slot = slots[i];
    if (slot == 0) {
      place->context = nullptr;
      place->vacancy = i;
      return;
    }
    if (((slot ^ hash) & ~mask) == 0) {
      ContextNode* context = ContextTable_RecordAt(table, slot & mask);
      if (context->firstKey == place->firstKey && context->secondKey == place->secondKey) {
        ContextTable_Found(table, place, context);
        return;
      }
    }
  }
}

// Looks the place's context up; changes nothing.
inline void ContextTable_Locate(const ContextTable* table, ContextPlace* place) {
  if (ContextTable_IsByteContext(table, place->firstKey, place->secondKey)) {
    ContextTable_LocateByte(table, place);
  } else {
    ContextTable_LocateIndexed(table, place);
  }
}

// Asks for the index slot of a lookup to come; changes nothing.
inline void ContextTable_PrefetchSlot(const ContextTable* table, uint32_t hash) {
  __builtin_prefetch(&table->contextIndex.slots[hash & table->contextIndex.mask]);
}

// What a context holds, for inspection: its number of symbols, their largest count, and the
// k-th symbol, oldest first (k below the number).
uint32_t ContextTable_NumSymbols(const ContextTable* table, const ContextNode* context);
uint32_t ContextTable_MaxCount(const ContextTable* table, const ContextNode* context);
SymbolCount ContextTable_SymbolAt(const ContextTable* table, const ContextNode* context, uint32_t k);
// Sets the count of the k-th symbol, oldest first, and the largest count with it; the total is
// the caller's. For building states that coding reaches only after long histories.
void ContextTable_SetCount(ContextTable* table, ContextNode* context, uint32_t k, uint32_t count);

}  // namespace yurn
