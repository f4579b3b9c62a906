// Restores arbitrary bytes as an archive primed with precondition data: the first byte gives
// the precondition's length, those bytes follow, the archive is the rest.
#include "fuzz_restore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t length = data[0];
  if (size < 1 + length) return 0;
  fuzz::Restore(data + 1 + length, size - 1 - length, data + 1, length);
  return 0;
}
