// Compresses arbitrary bytes and restores the archive, which must give them back. The first
// two bytes choose the options: the coder (byte 0 mod 20) and, by the bits of byte 1, LZP (1),
// no run transform (2), LRU (4) and a precondition (8: byte 2 gives its length and the bytes
// follow); the data is the rest.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "yurn.h"

namespace {

constexpr uint64_t kModelBudget = 512u << 20;

struct Setup {
  yurn_options options;
  const uint8_t* data;
  size_t size;
};

bool Parse(const uint8_t* bytes, size_t size, Setup* setup) {
  if (size < 2) return false;
  yurn_options_init(&setup->options);
  yurn_options& options = setup->options;
  options.model_memory_budget = kModelBudget;
  options.coder = bytes[0] % YURN_CODER_COUNT;
  options.lzp = (bytes[1] & 1) != 0;
  options.run_transform = (bytes[1] & 2) == 0;
  options.lru = (bytes[1] & 4) != 0;
  size_t used = 2;
  if ((bytes[1] & 8) != 0) {
    if (size < 3 || size < 3 + static_cast<size_t>(bytes[2])) return false;
    options.precondition = bytes + 3;
    options.precondition_size = bytes[2];
    used = 3 + bytes[2];
  }
  setup->data = bytes + used;
  setup->size = size - used;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  Setup setup;
  if (!Parse(bytes, size, &setup)) return 0;
  std::vector<unsigned char> archive(yurn_compress_bound(setup.size));
  size_t archiveSize = 0;
  const int compressed =
      yurn_compress(setup.data, setup.size, archive.data(), archive.size(), &archiveSize, &setup.options);
  if (compressed == YURN_RUN_MODEL_FAULT || compressed == YURN_OUT_OF_MEMORY) return 0;
  if (compressed != YURN_OK) std::abort();
  std::vector<unsigned char> restored(setup.size + 1);
  size_t restoredSize = 0;
  const int status =
      yurn_restore(archive.data(), archiveSize, restored.data(), setup.size, &restoredSize, &setup.options);
  if (status != YURN_OK || restoredSize != setup.size) std::abort();
  if (setup.size != 0 && std::memcmp(restored.data(), setup.data, setup.size) != 0) std::abort();
  return 0;
}
