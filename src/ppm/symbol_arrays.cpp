/*
 * Sets up one memory pool per array size and maps entry counts to sizes. The map is computed at
 * compile time, so choosing a class is a single lookup. SymbolArrays_Init must succeed before
 * arrays are taken from the pools.
 */
#include "ppm/symbol_arrays.h"

#include <array>

namespace yurn {

namespace {

// Each class is about 1.5 times the one before, so an array is at most a third empty.
constexpr uint32_t kCapacities[kSymbolClasses] = {4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128, 192, kMaxArrayEntries};
// Blocks of about 8 KiB (at least 8 arrays): small inputs reserve little.
constexpr uint32_t kBlockBytes = 8192;
constexpr uint32_t kMinBlockItems = 8;

using ClassTable = std::array<uint8_t, kMaxArrayEntries + 1>;
// sizeClass only climbs, as n does: n = 4 gives class 0, n = 5 class 1 (6 entries). The last
// capacity equals the largest n, which keeps the search inside kCapacities.
constexpr ClassTable MakeClassTable() {
  ClassTable table{};
  uint32_t sizeClass = 0;
  for (uint32_t n = 0; n <= kMaxArrayEntries; ++n) {
    while (kCapacities[sizeClass] < n) ++sizeClass;
    table[n] = static_cast<uint8_t>(sizeClass);
  }
  return table;
}
constexpr ClassTable kClassFor = MakeClassTable();

// Rounds down to a power of two, but not below 8. Entries take 4 bytes: capacity 6 fits 341 times
// and gives 256 items; capacity 257 fits 7 times and still gives 8.
uint32_t BlockItems(uint32_t capacity) {
  const uint32_t fit = kBlockBytes / (capacity * sizeof(SymbolCount));
  uint32_t items = kMinBlockItems;
  while (items * 2 <= fit) items *= 2;
  return items;
}

}  // namespace

uint32_t SymbolArrays_Capacity(uint32_t sizeClass) { return kCapacities[sizeClass]; }

// entries above kMaxArrayEntries would index past the table.
uint32_t SymbolArrays_ClassFor(uint32_t entries) { return kClassFor[entries]; }

bool SymbolArrays_Init(SymbolArrays* arrays, BlockSlabs* source) {
  // Clears each slot first, so that a failure midway lets Destroy see null, not garbage, in the
  // slots not yet filled.
  for (MemPool*& pool : arrays->classes) pool = nullptr;
  for (uint32_t c = 0; c < kSymbolClasses; ++c) {
    const uint32_t items = BlockItems(kCapacities[c]);
    arrays->classes[c] = MemPool_Create(static_cast<int32_t>(kCapacities[c] * sizeof(SymbolCount)), items, items, source);
    if (arrays->classes[c] == nullptr) {
      SymbolArrays_Destroy(arrays);
      return false;
    }
  }
  return true;
}

void SymbolArrays_Destroy(SymbolArrays* arrays) {
  for (MemPool*& pool : arrays->classes) {
    MemPool_Destroy(pool);
    pool = nullptr;
  }
}

uint64_t SymbolArrays_BytesReserved(const SymbolArrays* arrays) {
  uint64_t bytes = 0;
  for (const MemPool* pool : arrays->classes) bytes += MemPool_BytesReserved(pool);
  return bytes;
}

bool SymbolArrays_AllocationFailed(const SymbolArrays* arrays) {
  for (const MemPool* pool : arrays->classes) {
    if (pool->allocationFailed) return true;
  }
  return false;
}

}  // namespace yurn
