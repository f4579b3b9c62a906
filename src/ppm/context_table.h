// Order-n context tables (n = 1..8): every context of one order seen so far, its symbols and
// counts, found by its two keys through a tagged index of the table's own record pool. Codes a
// symbol or an escape in one context (escapes through the shared EscapeEstimator), decodes
// likewise, updates without coding and halves. A context keeps its symbols oldest first, in its
// record or in an array of the shared pools; every walk runs newest first, the list order of
// the format.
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

constexpr uint32_t kInlineSymbols = 2;

struct SymbolArrayRef {
  PoolHandle handle;
  uint32_t sizeClass;
};

struct ContextNode {
  uint32_t firstKey;
  uint32_t secondKey;
  uint16_t total;       // escape count + sum of the symbol counts
  uint16_t escapeCount;
  uint16_t numSymbols;
  uint16_t maxCount;    // largest symbol count (0 when there is none)
  // Up to kInlineSymbols symbols live in the record; more live in an array of the pools, which
  // then takes their place.
  union {
    SymbolCount inlineSymbols[kInlineSymbols];
    SymbolArrayRef array;
  };
};
static_assert(sizeof(ContextNode) == 24, "a context record is three words of keys and counts and two entries");

// What all tables of one coder share: the arrays of their larger contexts.
struct ContextPools {
  SymbolArrays arrays;
  BlockSlabs blocks;  // of the symbol arrays and every table's context records
};

// A lookup of the context of two keys and its outcome.
struct ContextLookup {
  bool done;  // false until the first lookup
  uint32_t firstKey;
  uint32_t secondKey;
  uint32_t hash;
  ContextNode* context;  // null: missing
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
  // The last lookup, found or not: a cache that changes nothing observable.
  mutable ContextLookup lastLookup;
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

inline uint32_t ContextTable_Hash(uint32_t firstKey, uint32_t secondKey) { return HandleIndex_Hash(firstKey, secondKey); }

// Look-ahead for a lookup to come: the first asks for the index slot of a context, the second,
// once that slot has arrived, for the record its tag names. Neither changes anything.
inline void ContextTable_PrefetchSlot(const ContextTable* table, uint32_t hash) {
  __builtin_prefetch(&table->contextIndex.slots[hash & table->contextIndex.mask]);
}
inline void ContextTable_PrefetchRecord(const ContextTable* table, uint32_t hash) {
  constexpr uint32_t kProbes = 4;  // a record further from its home is rare; its lookup loads it
  const TaggedIndex* index = &table->contextIndex;
  const uint32_t tag = hash & ~index->mask;
  for (uint32_t k = 0, i = hash & index->mask; k < kProbes; ++k, i = (i + 1) & index->mask) {
    const uint32_t slot = index->slots[i];
    if (slot == 0) return;
    if ((slot & ~index->mask) == tag) {
      __builtin_prefetch(MemPool_StandardItem<ContextNode>(table->contextPool, slot & index->mask));
      return;
    }
  }
}

// A context's entries, oldest first; the newest is at numSymbols - 1.
inline SymbolCount* ContextTable_Symbols(const ContextTable* table, ContextNode* context) {
  if (context->numSymbols <= kInlineSymbols) return context->inlineSymbols;
  return SymbolArrays_At(&table->pools->arrays, context->array.sizeClass, context->array.handle);
}
inline const SymbolCount* ContextTable_Symbols(const ContextTable* table, const ContextNode* context) {
  return ContextTable_Symbols(table, const_cast<ContextNode*>(context));
}

}  // namespace yurn
