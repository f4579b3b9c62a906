/*
 * Computes the memory budget, dividing the page count before multiplying to keep the product
 * small.
 */
#include "program/machine_memory.h"

#include <unistd.h>

uint64_t TrialMemoryBudget() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<uint64_t>(pages) / 4 * 3 * static_cast<uint64_t>(pageSize);
}
