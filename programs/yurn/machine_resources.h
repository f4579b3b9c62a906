// What the trial modes may plan for on this machine, and the model's default memory budget:
// three quarters of its physical memory, or less where the process's limits (its cgroup's,
// RLIMIT_AS, RLIMIT_DATA) leave less beside the run's buffers (0, no limit, when the system
// cannot tell); and the processors this process may run on (0 when the system cannot tell).
#pragma once

#include <cstdint>

// bufferBytes: what the run holds beside the model (its input, output and working copies).
uint64_t DefaultMemoryBudget(uint64_t bufferBytes);
int UsableProcessors();
