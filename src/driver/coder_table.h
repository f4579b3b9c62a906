// The twenty selectable coders: their order (88 marks an LOE coder, which picks its order per
// byte) and their set-up, encode and decode entries. Coder 9 is the default.
#pragma once

#include <cstdint>

#include "ppm/ppm_coder.h"

namespace yurn {

constexpr int kNumCoders = 20;
constexpr int kDefaultCoder = 9;
constexpr int kLoeOrder = 88;
constexpr uint8_t kStoredCoder = 255;

struct CoderTableRow {
  int order;
  CoderInit init;
  CoderEncode encode;
  CoderDecode decode;
};

extern const CoderTableRow CoderTable[kNumCoders];

}  // namespace yurn
