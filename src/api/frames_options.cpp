/*
 * Substitutes the default for a zero block size, then tests the limit in 64 bits, ahead of the
 * narrowing to 32.
 */
#include "api/frames_options.h"

#include "frames/caller_hooks.h"

namespace yurn {

uint32_t FramesOptions_BlockSize(const yurn_options& options) {
  const uint64_t size = options.block_size == 0 ? YURN_DEFAULT_BLOCK_SIZE : options.block_size;
  if (size > YURN_MAX_BLOCK_SIZE) {
    CallerHooks(options).Failure("the block size is above 4294967295 bytes");
    return 0;
  }
  return static_cast<uint32_t>(size);
}

}  // namespace yurn
