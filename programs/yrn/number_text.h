// Numbers on the command line: whole decimal numbers (thread counts, coder numbers) and sizes,
// a number with an optional binary suffix: K or KiB (2^10), M or MiB (2^20), G or GiB (2^30).
// Nothing else is accepted: no sign, no blank, no fraction, no value that overflows 64 bits.
#pragma once

#include <cstdint>

bool ParseWholeNumber(const char* text, uint64_t* value);
bool ParseSize(const char* text, uint64_t* bytes);
