// Adaptive order-0 model of the run-length symbols: the counts live in a Fenwick tree, so the
// cumulative count below a symbol and the symbol at a cumulative count both take log2(size)
// steps. An unseen symbol is coded as an escape above all symbols (frequency 1 + the number of
// symbols seen once); FenwickCoder follows it with a flat code over the alphabet. Counts are
// halved whenever total + escapeCount would pass the arithmetic coder's maxTotal.
#pragma once

#include <cstdint>

#include "coding/fast_arith.h"

namespace yurn {

struct FenwickStats {
  FastArith* arith;     // not owned
  int32_t size;         // smallest power of two >= alphabet size + 1
  int32_t escapeCount;  // 1 + number of symbols whose count is exactly 1
  int32_t total;        // sum of all counts, the escape not included
  int32_t maxTotal;
  uint16_t* tree;       // size entries; symbol s lives at index s + 1, index 0 takes no part
  bool cannotCode;      // a novel symbol met a zero escape count; the stream is unusable
};

struct FenwickRange {
  uint32_t low;   // counts of all symbols below s
  uint32_t high;  // low + count of s
};

// Null when memory runs out (nothing is left allocated then).
FenwickStats* FenwickStats_Create(FastArith* arith, int32_t alphabetSize);
void FenwickStats_Free(FenwickStats* stats);
FenwickRange FenwickStats_Range(const FenwickStats* stats, int32_t s);
// Codes s and returns -1 when it has been seen; otherwise codes the escape, enters s with
// count 1 and returns 0, and the caller codes s by other means. A novel s with no escape
// probability codes nothing, sets cannotCode and returns -1.
int32_t FenwickStats_Encode(FenwickStats* stats, int32_t s);
// The decoded symbol, or -1 after an escape (the caller then decodes s and calls AddNovel).
int32_t FenwickStats_Decode(FenwickStats* stats);
void FenwickStats_AddNovel(FenwickStats* stats, int32_t s);
// Every count c becomes c - floor(c / 2), so no seen symbol is forgotten.
void FenwickStats_Halve(FenwickStats* stats);

struct FenwickCoder {
  FastArith* arith;  // not owned
  int32_t alphabetSize;
  FenwickStats* stats;
};

FenwickCoder* FenwickCoder_Create(FastArith* arith, int32_t alphabetSize);
void FenwickCoder_Free(FenwickCoder* coder);
void FenwickCoder_Encode(FenwickCoder* coder, int32_t s);
int32_t FenwickCoder_Decode(FenwickCoder* coder);

}  // namespace yurn
