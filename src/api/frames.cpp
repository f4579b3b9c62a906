// yurn_frames_bound and yurn_compress_frames: a buffer into one framed stream.
#include <cstdint>

#include "api/api_call.h"
#include "api/frames_options.h"
#include "frames/buffer_compress.h"

size_t yurn_frames_bound(size_t size, const yurn_options* options) {
  yurn_options defaults;
  yurn_options_init(&defaults);
  const yurn_options& chosen = options != nullptr ? *options : defaults;
  const uint64_t blockSize = chosen.block_size == 0 ? YURN_DEFAULT_BLOCK_SIZE : chosen.block_size;
  if (blockSize > YURN_MAX_BLOCK_SIZE) return SIZE_MAX;
  const uint64_t bound = yurn::BufferCompress_Bound(size, static_cast<uint32_t>(blockSize));
  return bound > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(bound);
}

int yurn_compress_frames(const void* src, size_t size, void* dst, size_t capacity, size_t* written,
                         const yurn_options* options) {
  const ApiCall call(options);
  return GuardedCall(call, [&]() -> int {
    if (written == nullptr || dst == nullptr || (src == nullptr && size != 0)) {
      return call.Fail(YURN_BAD_OPTIONS, "null buffer");
    }
    const uint32_t blockSize = yurn::FramesOptions_BlockSize(call.options());
    if (blockSize == 0) return YURN_BAD_OPTIONS;
    return yurn::BufferCompress(call.options(), blockSize, static_cast<const uint8_t*>(src), size,
                                static_cast<uint8_t*>(dst), capacity, written);
  });
}
