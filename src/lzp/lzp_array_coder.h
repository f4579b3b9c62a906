// LZP array drivers: the data is walked in steps; at each step the order-12 LZP model may
// cover a predicted run of at least 64 bytes, otherwise one literal is coded by the selected
// PPM coder. Both kinds of event share one arithmetic-coded stream.
#pragma once

#include <cstdint>

#include "ppm/ppm_coder.h"

namespace yurn {

// Returns the coded size, 0 on failure; above n means coding did not pay. Messages, progress
// and the statistics go to env's report; an internal error found at a progress step pauses the
// report before the run fails.
uint32_t LZPcoder_EncodeArray(const uint8_t* data, uint8_t* out, uint64_t outCapacity, uint32_t n,
                              CoderEncode encode, CoderInit init, const CoderEnv& env = kSilentDefaults);
// Returns 1 when n bytes were restored at out, 0 on failure.
int LZPcoder_DecodeArray(uint8_t* out, const uint8_t* coded, uint64_t codedCapacity, uint32_t n,
                         CoderDecode decode, CoderInit init, const CoderEnv& env = kSilentDefaults);

}  // namespace yurn
