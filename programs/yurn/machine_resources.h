// What the trial modes may plan for on this machine, and the model's default memory budget:
// three quarters of its physical memory (0, no limit, when the system cannot tell) and the
// processors this process may run on (0 when the system cannot tell).
#pragma once

#include <cstdint>

uint64_t TrialMemoryBudget();
int UsableProcessors();
