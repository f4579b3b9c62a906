#include "yurn/decompare.h"

#include <vector>

#include "yurn/input_file.h"
#include "yurn/run_state.h"
#include "runtrans/run_transform.h"

namespace {

constexpr FileMessages kDecompareMessages = {"Error opening DeCompare file", "Error reading DeCompare file",
                                             "malloc failed on DeCompare!",
                                             "DeCompare file too large: its length does not fit in 32 bits"};

}  // namespace

// The scratch has room for the run data of any file, not only of one like the file being
// restored.
void RunDecompare(const char* name, bool runTransform) {
  std::vector<uint8_t> bytes = ReadWholeFileOrExit(name, kDecompareMessages);
  if (!runTransform) return;
  std::vector<uint8_t> scratch(RunTransform_PackedBound(bytes.size()));
  uint32_t literals = 0;
  uint32_t runs = 0;
  uint32_t packed = 0;
  if (RunTransform(bytes.data(), static_cast<uint32_t>(bytes.size()), bytes.data(), &literals, scratch.data(),
                   scratch.size(), &runs, &packed) != 1) {
    CleanupExit("RunTransform failed");
  }
}
