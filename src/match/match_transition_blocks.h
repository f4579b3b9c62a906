// Transition lists of automaton states with two or more transitions, in blocks of size
// classes (2, 3, 4, 6, 8, 12, ... 256 slots): a block holds the targets (4 bytes each), then
// their labels (1 byte each). A list that outgrows its block moves to one of the next class,
// and the old block is reused. The class of a list follows from its length.
#pragma once

#include <cstdint>

#include "support/mem_pool.h"

namespace yurn {

constexpr uint32_t kSamBlockClasses = 15;

struct SamTransitionBlocks {
  MemPool* pools[kSamBlockClasses];  // one per class, made at its first block
  BlockSlabs* source;                // of the pools' blocks, when set
};

constexpr uint32_t kSamClassSlots[kSamBlockClasses] = {2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128, 192, 256};

// The class of a list of `count` transitions (2 .. 256): slots 2^m for class 2m - 2 and
// 3 * 2^(m - 2) for class 2m - 3, the smallest that holds `count`.
constexpr uint32_t SamBlocks_ClassByRule(uint32_t count) {
  const uint32_t m = 32 - static_cast<uint32_t>(__builtin_clz(count - 1));
  return m >= 2 && count <= (3u << (m - 2)) ? 2 * m - 3 : 2 * m - 2;
}
// The same, looked up: lists are found at every step of the automaton's construction.
struct SamBlockClasses {
  uint8_t of[257];
  constexpr SamBlockClasses() : of{} {
    for (uint32_t count = 2; count <= 256; ++count) of[count] = static_cast<uint8_t>(SamBlocks_ClassByRule(count));
  }
};
constexpr SamBlockClasses kSamBlockClassOf{};
inline uint32_t SamBlocks_ClassOf(uint32_t count) { return kSamBlockClassOf.of[count]; }
inline uint32_t SamBlocks_Slots(uint32_t blockClass) { return kSamClassSlots[blockClass]; }
// A block of the class (contents undefined), 0 when memory ran out.
PoolHandle SamBlocks_Alloc(SamTransitionBlocks* blocks, uint32_t blockClass);
void SamBlocks_Release(SamTransitionBlocks* blocks, uint32_t blockClass, PoolHandle block);
void SamBlocks_Free(SamTransitionBlocks* blocks);
uint64_t SamBlocks_BytesReserved(const SamTransitionBlocks* blocks);

inline uint32_t* SamBlocks_Targets(const SamTransitionBlocks* blocks, uint32_t blockClass, PoolHandle block) {
  return static_cast<uint32_t*>(MemPool_At(blocks->pools[blockClass], block));
}
// The labels of a block of the class whose targets start at `targets`.
inline uint8_t* SamBlocks_LabelsAfter(uint32_t* targets, uint32_t blockClass) {
  return reinterpret_cast<uint8_t*>(targets + SamBlocks_Slots(blockClass));
}
inline uint8_t* SamBlocks_Labels(const SamTransitionBlocks* blocks, uint32_t blockClass, PoolHandle block) {
  return SamBlocks_LabelsAfter(SamBlocks_Targets(blocks, blockClass, block), blockClass);
}

}  // namespace yurn
