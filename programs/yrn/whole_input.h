// An input read whole into memory, for a single archive (compressed or restored in one call) and
// for a listing from standard input; a regular file is read into a buffer of its length at once.
#pragma once

#include <cstdint>
#include <vector>

#include "yrn/input_source.h"

// 0, or the errno of a failed read; *tooLarge (and nothing read) when the input holds more than
// limit bytes; ENOMEM when the memory runs out.
int ReadWholeInput(InputSource* input, uint64_t limit, std::vector<uint8_t>* bytes, bool* tooLarge);
