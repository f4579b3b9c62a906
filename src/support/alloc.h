// Cleared allocation for model objects and their tables, and plain copy/clear helpers.
// AllocClear rounds every request up to whole 4-byte words; FreeMem releases its blocks.
// Blocks of 2 MiB or more are aligned to 2 MiB and may be backed by huge pages.
#pragma once

#include <cstddef>
#include <cstdint>

namespace yurn {

constexpr uint32_t kAllocClearFlag = 1;  // bit 0: clear the block to zero

constexpr size_t kHugePageBytes = size_t{1} << 21;
constexpr size_t WholeHugePages(size_t size) { return (size + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes; }

void* AllocClear(size_t size, uint32_t flags);
// An uncleared block aligned to kHugePageBytes, its whole 2 MiB stretches offered huge pages.
void* AllocHugeAligned(size_t size);
// A zeroed block whose fresh pages the system makes resident only once they are written.
void* AllocZeroPages(size_t size);
void FreeMem(void* block);

void CopyBytes(void* destination, const void* source, size_t count);
void CopyWords(void* destination, const void* source, size_t wordCount);
void ClearBytes(void* destination, size_t count);
void ClearWords(void* destination, size_t wordCount);

}  // namespace yurn
