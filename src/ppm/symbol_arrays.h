// Arrays of {count, symbol} entries for the symbol lists of contexts, in size classes of 4 to 257
// entries (a list of all 256 symbols and its head), each class a pool of its own. A context
// keeps the handle and class of its array; growing moves the entries to the next class that
// fits. The pools are shared by all tables of one coder and release every array when destroyed.
#pragma once

#include <cstdint>

#include "support/mem_pool.h"

namespace yurn {

struct SymbolCount {
  uint16_t count;
  uint16_t symbol;
};

constexpr uint32_t kSymbolClasses = 13;
constexpr uint32_t kMaxArraySymbols = 256;  // the alphabet: no context holds more
constexpr uint32_t kMaxArrayEntries = kMaxArraySymbols + 1;

struct SymbolArrays {
  MemPool* classes[kSymbolClasses];
};

// Entries of the arrays of one class.
uint32_t SymbolArrays_Capacity(uint32_t sizeClass);
// The smallest class that holds that many entries (up to kMaxArrayEntries).
uint32_t SymbolArrays_ClassFor(uint32_t entries);

// False (nothing reserved) when a pool could not be created.
bool SymbolArrays_Init(SymbolArrays* arrays, BlockSlabs* source);
void SymbolArrays_Destroy(SymbolArrays* arrays);
uint64_t SymbolArrays_BytesReserved(const SymbolArrays* arrays);
// True once a pool of any class could not get the memory it asked for.
bool SymbolArrays_AllocationFailed(const SymbolArrays* arrays);

// A fresh or reused array of the class, or kNoItem when its pool cannot grow.
inline PoolHandle SymbolArrays_Alloc(SymbolArrays* arrays, uint32_t sizeClass) {
  return MemPool_Alloc(arrays->classes[sizeClass], true);
}
// 1, or 0 when the array could not be taken back (it is then lost, nothing else changes).
inline int SymbolArrays_Free(SymbolArrays* arrays, uint32_t sizeClass, PoolHandle array) {
  return MemPool_Free(arrays->classes[sizeClass], array);
}
inline SymbolCount* SymbolArrays_At(const SymbolArrays* arrays, uint32_t sizeClass, PoolHandle array) {
  return static_cast<SymbolCount*>(MemPool_At(arrays->classes[sizeClass], array));
}

}  // namespace yurn
