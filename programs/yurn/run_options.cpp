#include <cstdio>
#include <cstdlib>

#include "common/progress_line.h"
#include "yurn/console_report.h"
#include "yurn/machine_resources.h"
#include "yurn/run_output.h"
#include "yurn/run_paths.h"
#include "yurn/run_state.h"

namespace {

// The pad in front of the data and the spare bytes behind each working buffer, rounded up.
constexpr uint64_t kWorkBufferSpare = 64u << 10;

}  // namespace

uint64_t CompressionWorkBytes(uint64_t n) { return n + kWorkBufferSpare + n / 4 * 5 + kWorkBufferSpare; }

uint64_t RestoreWorkBytes(uint64_t literalCount) { return literalCount + kWorkBufferSpare; }

yurn_options RunOptions(const Settings& settings, uint64_t bufferBytes, bool needsModel) {
  yurn_options options = ConsoleOptions();
  options.coder = settings.coderNumber;
  options.best_coder = settings.bestCoder ? 1 : 0;
  options.lzp = settings.lzp ? 1 : 0;
  options.run_transform = settings.runTransform ? 1 : 0;
  options.lru = settings.lru ? 1 : 0;
  if (gRun.hasPrecondition) {
    // An empty precondition file is still a precondition: the pointer must not be null.
    static const unsigned char kNothing = 0;
    options.precondition = gRun.precondition.empty() ? &kNothing : gRun.precondition.data();
    options.precondition_size = gRun.precondition.size();
  }
  // Reading the process's limits costs a run a fraction of a millisecond; with no model to bound
  // (stored data) there is nothing to read them for.
  const uint64_t budget = needsModel ? DefaultMemoryBudget(bufferBytes + gRun.precondition.size()) : 0;
  options.memory_budget = budget;
  options.threads = UsableProcessors();
  options.model_memory_budget = settings.modelBudgetGiven ? settings.modelBudgetMiB << 20 : budget;
  return options;
}

yurn_trial_hooks RunHooks(const Settings& settings) {
  yurn_trial_hooks hooks = ConsoleHooks();
  hooks.name = settings.inputName;
  hooks.budget_hint = " (-m raises the budget)";
  return hooks;
}

void FailedCallExit(int status) {
  if (status == YURN_RUN_MODEL_FAULT) {
    DiscardOutput();
    ProgressLine_Clear(stderr);
    std::fputs(gRun.failure.c_str(), stderr);
    std::exit(1);
  }
  CleanupExit(gRun.failure.empty() ? yurn_status_text(status) : gRun.failure.c_str());
}
