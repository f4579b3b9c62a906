// What the streams hold, for the tests that bound their memory: the most bytes of blocks,
// frames and output a stream has held at once (its workers' models and coding buffers aside).
#pragma once

#include <cstdint>

#include "yurn.h"

namespace yurn {

uint64_t CompressStream_PeakHeld(const yurn_compress_stream* stream);
uint64_t RestoreStream_PeakHeld(const yurn_restore_stream* stream);

}  // namespace yurn
