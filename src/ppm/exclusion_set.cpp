#include "ppm/exclusion_set.h"

#include "support/alloc.h"

namespace yurn {

ExclusionSet* ExclusionSet_Create(int32_t alphabetSize) {
  auto* set = static_cast<ExclusionSet*>(AllocClear(sizeof(ExclusionSet), kAllocClearFlag));
  if (set == nullptr) return nullptr;
  set->entries = static_cast<uint8_t*>(AllocClear(static_cast<size_t>(alphabetSize), kAllocClearFlag));
  if (set->entries == nullptr) {
    FreeMem(set);
    return nullptr;
  }
  set->size = alphabetSize;
  // Cleared entries hold 0 and stamps start at 1, so a new set contains no symbol; a stamp of 0
  // would make every symbol look excluded.
  set->stamp = 1;
  set->empty = true;
  return set;
}

void ExclusionSet_Free(ExclusionSet* set) {
  if (set == nullptr) return;
  FreeMem(set->entries);
  FreeMem(set);
}

// Marks left from the previous cycle of stamps must not be taken for current ones.
void ExclusionSet_Reset(ExclusionSet* set) {
  ClearBytes(set->entries, static_cast<size_t>(set->size));
  set->stamp = 1;
  set->empty = true;
}

}  // namespace yurn
