// yurn_frames_bound and yurn_compress_frames: a buffer into one framed stream.
#include <cstdint>

#include "api/api_call.h"
#include "frames/buffer_compress.h"

namespace {

// Zero selects the default. Both callers refuse sizes above YURN_MAX_BLOCK_SIZE first, as the cast
// could cut a 64-bit value.
uint32_t BlockSize(const yurn_options& options) {
  return static_cast<uint32_t>(options.block_size == 0 ? YURN_DEFAULT_BLOCK_SIZE : options.block_size);
}

}  // namespace

size_t yurn_frames_bound(size_t size, const yurn_options* options) {
  const yurn::ApiCall call(options);
  // There is no status to return here, so a block size that CheckOptions would refuse gives the
  // largest bound.
  if (call.options().block_size > YURN_MAX_BLOCK_SIZE) return SIZE_MAX;
  const uint64_t bound = yurn::BufferCompress_Bound(size, BlockSize(call.options()));
  // Saturates where size_t is narrower than 64 bits, instead of wrapping to a bound that is too
  // small.
  return bound > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(bound);
}

int yurn_compress_frames(const void* src, size_t size, void* dst, size_t capacity, size_t* written,
                         const yurn_options* options) {
  const yurn::ApiCall call(options);
  return yurn::GuardedCall(call, [&]() -> int {
    if (const int status = call.CheckOptions()) return status;
    // A null src is accepted only with size 0; written and dst are needed even then.
    if (written == nullptr || dst == nullptr || (src == nullptr && size != 0)) {
      return call.Fail(YURN_BAD_OPTIONS, "null buffer");
    }
    return yurn::BufferCompress(call.options(), BlockSize(call.options()), static_cast<const uint8_t*>(src), size,
                                static_cast<uint8_t*>(dst), capacity, written);
  });
}
