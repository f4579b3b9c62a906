/*
 * Reads a file whole and, if asked, runs the library's run transform over that copy; the file on
 * disk is not changed and the result is dropped on return.
 */
#include "yurn/decompare.h"

#include <vector>

#include "yurn/input_file.h"
#include "yurn/run_state.h"
#include "yurn_trials.h"

namespace {

constexpr FileMessages kDecompareMessages = {"Error opening DeCompare file", "Error reading DeCompare file",
                                             "malloc failed on DeCompare!",
                                             "DeCompare file too large: its length does not fit in 32 bits"};

}  // namespace

void RunDecompare(const char* name, bool runTransform) {
  // Read even when the transform is off, so a file that cannot be opened or read ends the run in
  // either case.
  std::vector<uint8_t> bytes = ReadWholeFileOrExit(name, kDecompareMessages);
  if (!runTransform) return;
  if (yurn_trial_run_transform(bytes.data(), bytes.size()) != YURN_OK) CleanupExit("RunTransform failed");
}
