// How much memory the trial modes may plan for, and the model's default budget: three
// quarters of the machine's physical memory, or 0 (no limit) when the system cannot tell.
#pragma once

#include <cstdint>

uint64_t TrialMemoryBudget();
