// Text of made-up words, for tests that need a model to grow as a natural text's does: words
// from a large vocabulary, common ones more often, in lines of sentences. Its high-order contexts
// keep being new, so its model takes some tens of bytes per input byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

std::string MadeUpText(size_t length, uint32_t seed);
