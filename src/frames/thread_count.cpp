#include "frames/thread_count.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <thread>
#include <vector>

namespace yurn {

namespace {

// A block's model, per byte of the block, measured on blocks of 16 MiB: about 30 on source code,
// 40 on a spreadsheet, 60 on licence texts and libraries, 125 on random data, which has
// every context new. Counted as kModelFloor for data whose contexts repeat, rising with their
// novelty to twice that for data whose contexts are all new; and what any model starts with.
constexpr double kModelFloor = 80;
constexpr uint64_t kModelFixedBytes = 8u << 20;
// The buffers of a block being compressed, per byte: its input, the coder's data and coded
// buffers and the frame's room; of a block being restored: its archive and its block.
constexpr uint64_t kCompressBuffersPerByte = 5;
constexpr uint64_t kRestoreBuffersPerByte = 2;
// Three-byte contexts are counted at every kContextStride-th position.
constexpr size_t kContextStride = 4;
constexpr double kContextCount = 1 << 24;

uint64_t ModelBytes(uint64_t n, double novelty, uint64_t modelBudget) {
  const double model = kModelFloor * (1 + std::clamp(novelty, 0.0, 1.0)) * static_cast<double>(n);
  const uint64_t bytes = kModelFixedBytes + static_cast<uint64_t>(model);
  return modelBudget != 0 ? std::min(bytes, modelBudget) : bytes;
}

// The distinct three-byte contexts among those sampled, against what random data would give:
// 0 for data that repeats its contexts, 1 for data whose contexts are as new as chance allows.
double ContextNovelty(const uint8_t* block, size_t n) {
  if (n < 3) return 1;
  // Asked on a worker, where nothing may be thrown: without its table, the block counts as new.
  std::vector<uint64_t> seen;
  try {
    seen.assign(static_cast<size_t>(kContextCount) / 64, 0);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  uint64_t distinct = 0, sampled = 0;
  for (size_t p = 0; p + 3 <= n; p += kContextStride) {
    const uint32_t context = static_cast<uint32_t>(block[p]) << 16 | block[p + 1] << 8 | block[p + 2];
    uint64_t& word = seen[context >> 6];
    const uint64_t bit = uint64_t{1} << (context & 63);
    distinct += (word & bit) == 0;
    word |= bit;
    ++sampled;
  }
  const double expected = kContextCount * -std::expm1(-static_cast<double>(sampled) / kContextCount);
  return static_cast<double>(distinct) / expected;
}

}  // namespace

int ThreadCount_Cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

uint64_t ThreadCount_CompressBytes(const uint8_t* block, size_t n, uint64_t modelBudget) {
  return ModelBytes(n, ContextNovelty(block, n), modelBudget) + kCompressBuffersPerByte * n;
}

uint64_t ThreadCount_RestoreBytes(uint64_t n, uint64_t archiveLength, bool stored, uint64_t modelBudget) {
  if (stored) return n + archiveLength;
  // Data that hardly shrinks is the data whose contexts are new.
  const double ratio = n != 0 ? static_cast<double>(archiveLength) / static_cast<double>(n) : 0;
  return ModelBytes(n, 2 * (ratio - 0.5), modelBudget) + kRestoreBuffersPerByte * n;
}

int ThreadCount_For(int wanted, uint64_t blocks, uint64_t blockLength, uint64_t modelBudget, uint64_t memoryBudget) {
  uint64_t threads = wanted > 0 ? static_cast<uint64_t>(wanted) : static_cast<uint64_t>(ThreadCount_Cores());
  if (blocks != 0) threads = std::min(threads, blocks);
  if (memoryBudget != 0) {
    const uint64_t least = ModelBytes(blockLength, 0, modelBudget) + kRestoreBuffersPerByte * blockLength;
    threads = std::min(threads, memoryBudget / least);
  }
  return static_cast<int>(std::clamp<uint64_t>(threads, 1, 4096));
}

}  // namespace yurn
