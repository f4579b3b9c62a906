// The symbols excluded so far while one byte is coded. Emptying the set advances a stamp
// instead of touching the entries; only every 255th clear zeroes them. The set knows whether
// it is empty, so a model can skip the tests when nothing is excluded.
#pragma once

#include <cstdint>

namespace yurn {

struct ExclusionSet {
  int32_t size;       // alphabet size (256 in every use)
  int32_t stamp;      // mark of the current symbol, 1..255
  uint8_t* entries;   // stamp under which each symbol was last excluded, or 0
  bool empty = true;  // nothing added since the last clear
};

ExclusionSet* ExclusionSet_Create(int32_t alphabetSize);
void ExclusionSet_Free(ExclusionSet* set);
void ExclusionSet_Reset(ExclusionSet* set);  // the wrap: every entry 0, stamp 1

inline void ExclusionSet_Clear(ExclusionSet* set) {
  if (++set->stamp == 256) ExclusionSet_Reset(set);
  set->empty = true;
}

inline void ExclusionSet_Add(ExclusionSet* set, uint32_t symbol) {
  set->entries[symbol] = static_cast<uint8_t>(set->stamp);
  set->empty = false;
}

inline bool ExclusionSet_IsEmpty(const ExclusionSet* set) { return set->empty; }

inline int ExclusionSet_Contains(const ExclusionSet* set, uint32_t symbol) {
  return set->entries[symbol] == set->stamp ? 1 : 0;
}

}  // namespace yurn
