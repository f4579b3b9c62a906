// How many blocks are coded at once: one thread per core the process may run on (its affinity
// mask) unless the caller names a number, never more than there are blocks, and no more than
// the memory budget affords when each block's model and buffers are counted against it.
#pragma once

#include <cstdint>

namespace yurn {

// Cores in the calling thread's affinity mask (at least 1).
int ThreadCount_Cores();

// Bytes one block of blockLength bytes may hold while it is coded: its model (bounded by
// modelBudget when that is not 0) and its working buffers.
uint64_t ThreadCount_BlockBytes(uint64_t blockLength, uint64_t modelBudget);

// Threads for blocks of blockLength bytes: wanted (0: ThreadCount_Cores()), at most blocks
// (0: not known), at most memoryBudget / ThreadCount_BlockBytes when memoryBudget is not 0;
// at least 1.
int ThreadCount_For(int wanted, uint64_t blocks, uint64_t blockLength, uint64_t modelBudget, uint64_t memoryBudget);

}  // namespace yurn
