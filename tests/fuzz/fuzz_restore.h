// What the restore targets share: an archive restored through the public API with a memory
// budget, into a buffer of the size its header claims (archives claiming more than a target
// is willing to hand out are skipped, as any caller may). Any status is fine; a restore that
// reports success must hand back exactly the length the header gave.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "yurn.h"

namespace fuzz {

// Restores take time in proportion to the length; longer ones would only slow the search.
constexpr uint64_t kLargestOutput = 1u << 20;
constexpr uint64_t kModelBudget = 512u << 20;

inline void Restore(const uint8_t* archive, size_t size, const unsigned char* precondition, size_t preconditionSize) {
  yurn_archive_info info;
  yurn_archive_info_init(&info);
  if (yurn_inspect(archive, size, &info) == YURN_NOT_AN_ARCHIVE) return;
  if (info.original_size > kLargestOutput) return;
  yurn_options options;
  yurn_options_init(&options);
  options.model_memory_budget = kModelBudget;
  options.precondition = precondition;
  options.precondition_size = preconditionSize;
  const size_t capacity = static_cast<size_t>(info.original_size);
  std::unique_ptr<unsigned char[]> restored(new unsigned char[capacity + 1]);
  size_t restoredSize = 0;
  const int status = yurn_restore(archive, size, restored.get(), capacity, &restoredSize, &options);
  if (status == YURN_OK && restoredSize != capacity) std::abort();
}

}  // namespace fuzz
