// An input's bytes in memory for reading only: a regular file mapped (so that reading its
// headers and index touches those pages alone, whatever its length), anything else read whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "yrn/input_source.h"

class MappedInput {
 public:
  MappedInput() = default;
  ~MappedInput();
  MappedInput(const MappedInput&) = delete;
  MappedInput& operator=(const MappedInput&) = delete;

  // 0, or the errno of the failure.
  int Load(InputSource* input);
  const uint8_t* data() const { return mapped_ != nullptr ? mapped_ : bytes_.data(); }
  size_t size() const { return mapped_ != nullptr ? mappedSize_ : bytes_.size(); }

 private:
  uint8_t* mapped_ = nullptr;
  size_t mappedSize_ = 0;
  std::vector<uint8_t> bytes_;
};
