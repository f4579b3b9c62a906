// Runs one coder over a whole buffer: creates the bit buffer, the arithmetic coder and a fresh
// PPM coder, sets it up, primes it with the preconditioning data, calls the coder's entry once
// per byte and releases everything before returning. data points at the first literal, with
// the history pad in front of it.
#pragma once

#include <cstdint>

#include "ppm/ppm_coder.h"

namespace yurn {

// Returns the coded size, 0 on failure; a result above count means coding did not pay (the
// caller stores the data). outCapacity bounds the output area. Messages and progress go to
// env's report.
uint32_t PPMcoder_EncodeArray(const uint8_t* data, uint8_t* out, uint64_t outCapacity, uint32_t count,
                              CoderEncode encode, CoderInit init, const uint8_t* precondition,
                              uint32_t preconditionLength, int32_t lruFlag, const CoderEnv& env = kSilentDefaults);
// Fills count bytes at data from the coded stream (codedCapacity bytes readable, zero behind
// the stream). Returns 1 on success, 0 on failure.
int PPMcoder_DecodeArray(uint8_t* data, const uint8_t* coded, uint64_t codedCapacity, uint32_t count,
                         CoderDecode decode, CoderInit init, const uint8_t* precondition,
                         uint32_t preconditionLength, int32_t lruFlag, const CoderEnv& env = kSilentDefaults);

}  // namespace yurn
