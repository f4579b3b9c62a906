// Order-n context tables (n = 1..8): every context of one order seen so far, its symbols and
// counts, found by its two keys through an exact-key index. Codes a symbol or an escape in one
// context (escapes through the shared EscapeEstimator), decodes likewise, updates without
// coding and halves. Records come from the pools shared by all tables of one coder and link
// each other by pool handles; new symbols go to the head of their context's list, whose order
// is part of the format.
#pragma once

#include <cstdint>

#include "coding/fast_arith.h"
#include "ppm/escape_estimator.h"
#include "ppm/exclusion_set.h"
#include "support/handle_index.h"
#include "support/mem_pool.h"
#include "support/report_sink.h"

struct SymbolCount {
  uint16_t count;
  uint16_t symbol;
};

struct SymbolNode {
  PoolHandle next;
  SymbolCount entry;
};

struct ContextNode {
  PoolHandle symbols;   // head of the SymbolNode list, newest first
  uint32_t secondKey;
  uint16_t total;       // escape count + sum of the symbol counts
  uint16_t escapeCount;
  uint32_t firstKey;
  uint16_t numSymbols;  // length of the symbol list
  uint16_t maxCount;    // largest count in the symbol list (0 when it is empty)
};

// A context with the first symbol it was created with, in one record: the symbol of a context
// that holds one symbol then shares its cache line. That symbol is named by the context's
// handle with kInlineSymbol set; it is never returned to the symbol pool, and it needs no link:
// newer symbols go in front of it, so it is always the last of its list.
struct ContextRecord {
  ContextNode context;
  SymbolCount first;
};
constexpr PoolHandle kInlineSymbol = 0x80000000u;

struct ContextPools {
  MemPool* symbolPool;
  MemPool* contextPool;
};

struct ContextTable {
  int32_t errorCode;          // 0, or 9 / 3 / 4 (see ContextTable_*)
  int32_t order;
  int32_t limit;              // halve when a total reaches this
  FastArith* coder;           // not owned
  PoolHandle pendingSymbol;   // SymbolNode added by the last escaping decode, or kNoItem
  ContextPools* pools;        // not owned
  EscapeEstimator* estimator; // not owned
  const ReportSink* report;   // not owned; null: silent
  HandleIndex contextIndex;   // ContextNodes by both keys
  // The context found last, and its keys: a lookup cache that changes nothing observable.
  mutable PoolHandle lastContext;
  mutable uint32_t lastFirstKey;
  mutable uint32_t lastSecondKey;
};

ContextPools* ContextPools_Create();
void ContextPools_Free(ContextPools* pools);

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
// The context of the two keys, or null; creates and changes nothing.
const ContextNode* ContextTable_Find(const ContextTable* table, uint32_t firstKey, uint32_t secondKey);

// Bytes of the table head and its indexes (the records are counted with the pools).
uint64_t ContextTable_BytesReserved(const ContextTable* table);

inline const SymbolCount* ContextTable_Symbol(const ContextTable* table, PoolHandle symbol) {
  if ((symbol & kInlineSymbol) != 0)
    return &MemPool_Item<ContextRecord>(table->pools->contextPool, symbol & ~kInlineSymbol)->first;
  return &MemPool_Item<SymbolNode>(table->pools->symbolPool, symbol)->entry;
}
// The symbol after `symbol` in its context's list, or kNoItem.
inline PoolHandle ContextTable_NextSymbol(const ContextTable* table, PoolHandle symbol) {
  if ((symbol & kInlineSymbol) != 0) return kNoItem;
  return MemPool_Item<SymbolNode>(table->pools->symbolPool, symbol)->next;
}
