// The one-call framed compress: a buffer cut into blocks of the block size, each block a frame
// coded on the pool (the blocks are read where they lie), the frames written in order into the
// caller's buffer. The bytes are the same for any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "yurn.h"

namespace yurn {

// The longest framed stream of size bytes in blocks of blockSize bytes; UINT64_MAX when that
// does not fit 64 bits.
uint64_t BufferCompress_Bound(uint64_t size, uint32_t blockSize);

// Compresses size bytes at src into one framed stream at dst (room for capacity bytes) with
// options already checked, on as many threads as ThreadCount_For decides, and sets *written. YURN_OUTPUT_TOO_SMALL sets
// *written to the size needed. Other failures: those of yurn_compress but YURN_INPUT_TOO_LARGE.
int BufferCompress(const yurn_options& options, uint32_t blockSize, const uint8_t* src, size_t size, uint8_t* dst,
                   size_t capacity, size_t* written);

}  // namespace yurn
