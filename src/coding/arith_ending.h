// Where and how an arithmetic-coded stream must end, judged from the decoder's side. The
// decoder reads zero bits behind its stream; a sound stream is never read past its end by more
// than the decoder's look-ahead, and its last bytes are exactly the ending that the encoder wrote
// for the final interval, which the decoder derives from its own state and the bits it read.
#pragma once

#include <cstdint>

#include "coding/fast_arith.h"

namespace yurn {

// The 16-bit window and the byte that the bit reader loads ahead.
constexpr uint32_t kArithLookAheadBytes = 3;
// A minimal ending on a carry leaves its held-back bits unwritten (a 1, then zeros implied);
// a stream whose final carry run is longer than this is taken for damaged.
constexpr uint32_t kArithCarryTailBits = 256;

// True once the decoder has read further past the stream's end than a sound stream takes it.
// With nothing between the code value and the interval bottom only zero bits can follow, which
// the encoder would have written, so only the look-ahead is allowed; otherwise a carry run too.
bool ArithEnding_ReadTooFar(const FastArith* arith);
// After the last event of a stream of length bytes ended with FastArithEncodeDone: true when
// those bytes are exactly what the encoder wrote, no byte more or less, no bit different.
bool ArithEnding_MatchesMinimal(const FastArith* arith, const uint8_t* stream, uint64_t length);
// The same for FastArithEncodeDoneFull.
bool ArithEnding_MatchesFull(const FastArith* arith, const uint8_t* stream, uint64_t length);

}  // namespace yurn
