// The options that framed streams add, checked and resolved once for every framed call: the
// block size (0: the default) and the thread count.
#pragma once

#include <cstdint>

#include "yurn.h"

namespace yurn {

// The block size options ask for, or 0 when it is out of range (told to the failure callback).
uint32_t FramesOptions_BlockSize(const yurn_options& options);

}  // namespace yurn
