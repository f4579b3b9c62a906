/*
 * Loads a whole file and, if asked, puts it through RunTransform. The buffers are dropped on
 * return. Each failure goes to CleanupExit, which the steps after it rely on not returning.
 */
#include "program/decompare.h"

#include <cstdio>
#include <vector>

#include "program/run_state.h"
#include "runtrans/run_transform.h"

// The scratch has room for the run data of any file, not only of one like the file being
// restored.
void RunDecompare(const char* name, bool runTransform) {
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) CleanupExit("Error opening DeCompare file");
  const int64_t length = FileLength(file);
  std::vector<uint8_t> bytes;
  // The sign is tested first, since a negative length cast to unsigned would look too large; it
  // becomes a read error instead.
  const bool tooLarge = length >= 0 && static_cast<uint64_t>(length) > UINT32_MAX;
  const ReadResult read =
      length < 0 || tooLarge ? ReadResult::kReadError : ReadWhole(file, static_cast<uint64_t>(length), &bytes);
  std::fclose(file);
  if (tooLarge) CleanupExit("DeCompare file too large: its length does not fit in 32 bits");
  if (read == ReadResult::kNoMemory) CleanupExit("malloc failed on DeCompare!");
  if (read != ReadResult::kRead) CleanupExit("Error reading DeCompare file");
  if (!runTransform) return;
  std::vector<uint8_t> scratch(RunTransform_PackedBound(bytes.size()));
  uint32_t literals = 0;
  uint32_t runs = 0;
  uint32_t packed = 0;
  // The literals overwrite the input buffer. The length cast loses nothing, as longer files were
  // refused above.
  if (RunTransform(bytes.data(), static_cast<uint32_t>(bytes.size()), bytes.data(), &literals, scratch.data(),
                   scratch.size(), &runs, &packed) != 1) {
    CleanupExit("RunTransform failed");
  }
}
