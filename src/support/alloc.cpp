#include "support/alloc.h"

#include <cstdlib>
#include <cstring>

void* AllocClear(size_t size, uint32_t flags) {
  if (size == 0) size = 4;
  size = (size + 3) & ~static_cast<size_t>(3);
  void* block = std::malloc(size);
  if (block != nullptr && (flags & kAllocClearFlag) != 0) ClearWords(block, size / 4);
  return block;
}

void* AllocZeroPages(size_t size) { return std::calloc(size == 0 ? 1 : size, 1); }

void FreeMem(void* block) { std::free(block); }

void CopyBytes(void* destination, const void* source, size_t count) {
  if (count != 0) std::memcpy(destination, source, count);
}

void CopyWords(void* destination, const void* source, size_t wordCount) {
  CopyBytes(destination, source, wordCount * 4);
}

void ClearBytes(void* destination, size_t count) {
  if (count != 0) std::memset(destination, 0, count);
}

void ClearWords(void* destination, size_t wordCount) { ClearBytes(destination, wordCount * 4); }
