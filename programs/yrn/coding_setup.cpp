#include "yrn/coding_setup.h"

#include <cstdio>

#include "common/progress_line.h"

namespace {

void OnFailure(void* user, const char* message) { static_cast<CallState*>(user)->failure = message; }

int OnProgress(void* user, uint64_t done, uint64_t) {
  const CallState* state = static_cast<const CallState*>(user);
  if (state->meter != nullptr) state->meter->Update(done);
  return 0;
}

void OnStatus(void* user, const char* text) {
  if (!static_cast<CallState*>(user)->showStatus) return;
  ProgressLine_Clear(stderr);
  std::fputs(text, stderr);
}

}  // namespace

CodingSetup::CodingSetup(const YrnSettings& settings, const std::vector<unsigned char>* precondition,
                         uint64_t defaultBudget)
    : single_(settings.single), showStatus_(settings.verbosity >= 3) {
  yurn_options_init(&base_);
  base_.coder = settings.coder;
  base_.best_coder = settings.bestCoder ? 1 : 0;
  base_.lzp = settings.lzp ? 1 : 0;
  base_.run_transform = settings.runTransform ? 1 : 0;
  if (precondition != nullptr) {
    // An empty file is still a precondition: the pointer must not be null.
    static const unsigned char kNothing = 0;
    base_.precondition = precondition->empty() ? &kNothing : precondition->data();
    base_.precondition_size = precondition->size();
  }
  base_.threads = settings.threads;
  base_.block_size = settings.blockSize;
  const uint64_t budget = settings.memoryGiven ? settings.memoryBudget : defaultBudget;
  base_.memory_budget = budget;
  base_.model_memory_budget = budget;
}

yurn_options CodingSetup::OptionsFor(CallState* state) const {
  yurn_options options = base_;
  state->showStatus = showStatus_;
  options.failure = OnFailure;
  options.report = OnStatus;
  options.progress = OnProgress;
  options.user = state;
  return options;
}

std::string FailureReason(int status, const CallState& state) {
  return state.failure.empty() ? yurn_status_text(status) : state.failure;
}
