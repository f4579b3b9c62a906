#include "support/alloc.h"

#include <cstdlib>
#include <cstring>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace yurn {

namespace {

// Asks the system to back whole 2 MiB stretches of a block with huge pages: a large table read
// at random then costs far fewer address-translation misses. Only a hint; nothing depends on it.
void AdviseHugePages(void* block, size_t size) {
#if defined(MADV_HUGEPAGE)
  const size_t whole = size / kHugePageBytes * kHugePageBytes;
  if (whole != 0) madvise(block, whole, MADV_HUGEPAGE);
#else
  (void)block;
  (void)size;
#endif
}

}  // namespace

void* AllocClear(size_t size, uint32_t flags) {
  if (size == 0) size = 4;
  size = (size + 3) & ~static_cast<size_t>(3);
  void* block = size < kHugePageBytes ? std::malloc(size) : AllocHugeAligned(size);
  if (block != nullptr && (flags & kAllocClearFlag) != 0) ClearWords(block, size / 4);
  return block;
}

void* AllocHugeAligned(size_t size) {
  // Whole 2 MiB units, as the aligned allocation wants; the pages past `size` are never
  // touched and the hint leaves the last partial stretch alone, so they cost no memory.
  void* block = std::aligned_alloc(kHugePageBytes, WholeHugePages(size));
  if (block != nullptr) AdviseHugePages(block, size);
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

}  // namespace yurn
