// Match flag and length of one LZP visit: 32 small adaptive binary models (no-match count and
// total, fixed increments of 18 and 20, halved at maxTotal) code the flag; a match's length
// beyond 64 follows in flat chunks of 256, 512 and then 1024 values, each with an escape.
#pragma once

#include <cstdint>

#include "coding/fast_arith.h"
#include "lzp/lzp_o12.h"

namespace yurn {

constexpr uint16_t kLZPNoMatchStart = 1001;
constexpr uint16_t kLZPTotalStart = 1002;
constexpr uint16_t kLZPTotalIncrement = 20;
constexpr uint16_t kLZPNoMatchIncrement = 18;

// L is 0 (no match) or at least 64.
void LZPo12_EncodeLength(LZPo12* state, uint32_t length, uint32_t index);
// Returns 0 or a length of at least 64. The decoder reads no further chunks once the length
// exceeds limit (a damaged stream), so it cannot spin on garbage; it then returns a value
// above limit.
uint32_t LZPo12_DecodeLength(LZPo12* state, uint32_t index, uint32_t limit);

void LZPo12_EncodeExtra(FastArith* arith, uint32_t v);
// Returns v, or a value above limit as soon as the chunks read so far exceed it.
uint32_t LZPo12_DecodeExtra(FastArith* arith, uint32_t limit);

}  // namespace yurn
