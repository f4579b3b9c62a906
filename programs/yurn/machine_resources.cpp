#include "yurn/machine_resources.h"

#include <sched.h>

#include "common/memory_budget.h"

uint64_t DefaultMemoryBudget(uint64_t bufferBytes) { return DefaultModelBudget(ReadMemoryLimits(), bufferBytes); }

// The affinity mask, not the processors online: a run confined to two cores gets two threads.
int UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  return CPU_COUNT(&set);
}
