// The run pre-pass: the first 11 bytes of a run of one byte value stay in the data as
// literals, and the rest of the run's length is coded apart as run-length symbols (64: 64
// more and the run goes on; 0..63: this many more and the run ends) through a FenwickCoder
// over 65 values, ended with the full ending. UnRunTransform merges the two back, bounded by
// the original length, the literal stream and the packed run data.
#pragma once

#include <cstdint>

namespace yurn {

constexpr uint32_t kRunThreshold = 11;     // equal bytes kept as literals before run mode
constexpr int32_t kRunSymbols = 65;        // run-length alphabet
constexpr int32_t kRunContinue = 64;       // symbol: 64 more repeats, another symbol follows

// Room that the packed run data of any input of this length fits in: every symbol costs at
// most 16 bits (an escape and its flat code at most 23, and only 65 symbols are ever novel),
// and there are at most length / 11 runs and length / 64 continuation symbols.
uint64_t RunTransform_PackedBound(uint64_t length);

// Writes the literal stream to literals (which may be source itself: the write position
// never passes the read position) and the packed run data to runBuffer. Returns 1 with the
// three counts, 0 when a creation fails or the run data would not fit runCapacity, or
// kRunModelFault when the run-length model met a symbol it cannot code.
constexpr int kRunModelFault = -1;
int RunTransform(const uint8_t* source, uint32_t length, uint8_t* literals, uint32_t* literalCount,
                 uint8_t* runBuffer, uint64_t runCapacity, uint32_t* runCount, uint32_t* packedSize);

// Writes exactly originalLength bytes to destination. Returns 1 on success, 0 on failure; on
// failure *damage (when given) is null after a failed creation, or says what in the literals
// or the run data does not fit: a run reaching past the original length, literals running
// out, literals left over, or packed run data that is not exactly the encoder's full ending.
int UnRunTransform(uint8_t* destination, uint32_t originalLength, const uint8_t* literals, uint32_t literalCount,
                   const uint8_t* packedRunData, uint32_t packedSize, const char** damage);

}  // namespace yurn
