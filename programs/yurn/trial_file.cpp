/*
 * Runs one of the two trial modes over the input and ends the process whatever the result.
 */
#include "yurn/run_paths.h"
#include "yurn/run_state.h"

void RunTrialModes(const Settings& settings, const std::vector<uint8_t>& input) {
  // Counts capacity() and not size(), as the vector occupies its whole allocation.
  const yurn_options options = RunOptions(settings, input.capacity() + CompressionWorkBytes(input.size()));
  const yurn_trial_hooks hooks = RunHooks(settings);
  // The tuning flag wins when both are set.
  const int status = settings.tuning ? yurn_trial_tune(input.data(), input.size(), &options, &hooks)
                                     : yurn_trial_all_coders(input.data(), input.size(), &options, &hooks);
  if (status != YURN_OK) FailedCallExit(status);
  CleanupExit(nullptr);
}
