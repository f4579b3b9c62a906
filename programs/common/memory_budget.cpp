#include "common/memory_budget.h"

namespace {

// What a limit leaves the model: three quarters of what remains, as of physical memory. A model
// holds more than it counts, for moments (an index that doubles keeps both copies until the move
// is done; resident, about a fifth more) and in address space for good (slabs reserved before
// their blocks are carved, the allocator's rounding: up to 85 % more, measured, at the moment it
// is found over its budget). Where that is more than the limit allows, the allocation that
// fails ends the run as out of memory, as cleanly as the budget would.
uint64_t ModelShareOf(uint64_t limit, uint64_t bufferBytes) {
  const uint64_t setAside = bufferBytes + kProgramReserveBytes;
  if (limit <= setAside) return kLeastModelBudget;
  const uint64_t share = (limit - setAside) / 4 * 3;
  return share < kLeastModelBudget ? kLeastModelBudget : share;
}

// A limit at or above physical memory binds no more than physical memory does.
uint64_t LowerBudget(uint64_t budget, uint64_t limit, uint64_t physical, uint64_t bufferBytes) {
  if (limit == 0 || (physical != 0 && limit >= physical)) return budget;
  const uint64_t share = ModelShareOf(limit, bufferBytes);
  return budget == 0 || share < budget ? share : budget;
}

}  // namespace

uint64_t DefaultModelBudget(const MemoryLimits& limits, uint64_t bufferBytes) {
  uint64_t budget = limits.physical / 4 * 3;
  budget = LowerBudget(budget, limits.cgroup, limits.physical, bufferBytes);
  budget = LowerBudget(budget, limits.addressSpace, limits.physical, bufferBytes);
  return LowerBudget(budget, limits.dataSegment, limits.physical, bufferBytes);
}
