// The default memory budget of one model, from the limits the process has: three quarters of
// physical memory, as ever, and under any limit of the process below physical memory (its
// group's, RLIMIT_AS, RLIMIT_DATA) three quarters of what that limit leaves once the run's
// buffers and the program's own needs are set aside.
#pragma once

#include <cstdint>

#include "common/memory_limits.h"

// The program itself: code, stacks, the allocator's arenas; a small run needs about 6 MiB.
constexpr uint64_t kProgramReserveBytes = uint64_t{32} << 20;
// The smallest budget a limit leaves: a model this small is over it at once, so the run ends
// with the budget's message rather than failing allocations.
constexpr uint64_t kLeastModelBudget = uint64_t{1} << 20;

// bufferBytes: what the run holds beside the model (its input and output, the library's
// working copies). 0 (no limit) only when no limit at all is known.
uint64_t DefaultModelBudget(const MemoryLimits& limits, uint64_t bufferBytes);
