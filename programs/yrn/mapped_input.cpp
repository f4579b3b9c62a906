#include "yrn/mapped_input.h"

#include <sys/mman.h>

#include "yrn/whole_input.h"

MappedInput::~MappedInput() {
  if (mapped_ != nullptr) munmap(mapped_, mappedSize_);
}

int MappedInput::Load(InputSource* input) {
  const uint64_t size = input->KnownSize();
  if (size > 0 && size <= SIZE_MAX) {
    void* mapped = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, input->Descriptor(), 0);
    if (mapped != MAP_FAILED) {
      mapped_ = static_cast<uint8_t*>(mapped);
      mappedSize_ = static_cast<size_t>(size);
      return 0;
    }
  }
  // A file the system will not map (under /proc, say) is read like a pipe.
  bool tooLarge = false;
  return ReadWholeInput(input, UINT64_MAX, &bytes_, &tooLarge);
}
