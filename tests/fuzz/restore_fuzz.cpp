// Restores arbitrary bytes as an archive, with no precondition data.
#include "fuzz_restore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Restore(data, size, nullptr, 0);
  return 0;
}
