// How many blocks are coded at once: one thread per core the process may run on (its affinity
// mask) unless the caller names a number, never more than there are blocks, and within the
// memory budget, against which each block's model and buffers are counted. A block's count is
// an estimate made from the block itself (or from its frame), at least what its coding takes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace yurn {

// Cores in the calling thread's affinity mask (at least 1).
int ThreadCount_Cores();

// Bytes that compressing the n bytes at block may hold at once: its model (as the novelty of the
// block's three-byte contexts predicts it, bounded by modelBudget when that is not 0) and its
// buffers.
uint64_t ThreadCount_CompressBytes(const uint8_t* block, size_t n, uint64_t modelBudget);

// Bytes that restoring a frame of an n-byte block from an archive of archiveLength bytes may
// hold at once: none but the block for stored data, else its model (bounded likewise) and its
// buffers.
uint64_t ThreadCount_RestoreBytes(uint64_t n, uint64_t archiveLength, bool stored, uint64_t modelBudget);

// Threads for blocks of blockLength bytes: wanted (0: ThreadCount_Cores()), at most blocks
// (0: not known), and no more than memoryBudget (when not 0) holds of the least a block of that
// length may count; at least 1. The pool admits each block against the budget as it starts.
int ThreadCount_For(int wanted, uint64_t blocks, uint64_t blockLength, uint64_t modelBudget, uint64_t memoryBudget);

}  // namespace yurn
