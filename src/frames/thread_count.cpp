#include "frames/thread_count.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace yurn {

namespace {

// What a block's model reserves per byte of the block at most, measured on text and on random
// data (which grows the model most), and what any model starts with.
constexpr uint64_t kModelBytesPerByte = 160;
constexpr uint64_t kModelFixedBytes = 8u << 20;
// The buffers of a block being coded, per byte of the block: its input, the coder's data and
// coded buffers, and the frame it becomes.
constexpr uint64_t kBufferBytesPerByte = 5;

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

uint64_t ThreadCount_BlockBytes(uint64_t blockLength, uint64_t modelBudget) {
  uint64_t model = kModelFixedBytes + kModelBytesPerByte * blockLength;
  if (modelBudget != 0) model = std::min(model, modelBudget);
  return model + kBufferBytesPerByte * blockLength;
}

int ThreadCount_For(int wanted, uint64_t blocks, uint64_t blockLength, uint64_t modelBudget, uint64_t memoryBudget) {
  uint64_t threads = wanted > 0 ? static_cast<uint64_t>(wanted) : static_cast<uint64_t>(ThreadCount_Cores());
  if (blocks != 0) threads = std::min(threads, blocks);
  if (memoryBudget != 0) threads = std::min(threads, memoryBudget / ThreadCount_BlockBytes(blockLength, modelBudget));
  return static_cast<int>(std::clamp<uint64_t>(threads, 1, 4096));
}

}  // namespace yurn
