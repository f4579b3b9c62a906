// How much memory the trial modes may plan for: three quarters of the machine's physical
// memory, or 0 (no limit) when the system cannot tell.
#pragma once

#include <cstdint>

uint64_t TrialMemoryBudget();
