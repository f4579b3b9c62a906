// Structs of the public API that start with their own size, as the caller's header knows it:
// a struct from an older header is shorter (the members it lacks keep their defaults), one from
// a newer header longer (accepted only when the members this library does not know are zero,
// that is at their defaults). Members are only ever added at the end.
#pragma once

#include <cstddef>

namespace yurn {

// No struct of the API will ever be this long: a larger size is taken for one never set (an
// uninitialized struct), and nothing is read or written past the members this library knows.
constexpr size_t kSizedStructLimit = 4096;

// Reads the caller's struct of callerSize bytes at given over the defaults in known (knownSize
// bytes); known's size member ends up as knownSize. False when callerSize is below minimumSize
// or above kSizedStructLimit (known then keeps its defaults) or when the tail past knownSize holds a nonzero byte (known
// then has the members it knows, so that the caller's callbacks can be told).
bool SizedStruct_Read(const void* given, size_t callerSize, void* known, size_t knownSize, size_t minimumSize);

// The size member of a caller's struct (the first member, a size_t), or 0 for null.
size_t SizedStruct_Size(const void* given);

// Zeroes callerSize bytes at out (what a later member's default is) and sets its size member;
// nothing at all when callerSize cannot hold the size member.
void SizedStruct_Clear(void* out, size_t callerSize);

// Writes the knownSize bytes at known into the caller's struct of callerSize bytes at out: what
// fits, zeros past knownSize, and out's size member kept as callerSize; nothing at all when
// callerSize cannot hold the size member.
void SizedStruct_Write(void* out, size_t callerSize, const void* known, size_t knownSize);

}  // namespace yurn
