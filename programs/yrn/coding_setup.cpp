#include "yrn/coding_setup.h"

#include <cstdio>
#include <cstring>

#include "common/program_name.h"
#include "common/progress_line.h"

namespace {

void OnFailure(void* user, const char* message) { static_cast<CallState*>(user)->failure = message; }

int OnProgress(void* user, uint64_t done, uint64_t) {
  const CallState* state = static_cast<const CallState*>(user);
  if (state->meter != nullptr) state->meter->Update(done);
  return 0;
}

constexpr const char* kBudgetHint = " (-M raises the budget)";
constexpr const char* kOverBudget = "Not enough memory";

// The library's status lines with -vv; without, the one that says a block was stored because
// its model would outgrow the budget, which the user can act on.
void OnStatus(void* user, const char* text) {
  const CallState* state = static_cast<const CallState*>(user);
  ProgressLine_Clear(stderr);
  if (state->showStatus) {
    std::fputs(text, stderr);
  } else if (state->showBudget && std::strncmp(text, kOverBudget, std::strlen(kOverBudget)) == 0) {
    std::string line = text;
    while (!line.empty() && line.back() == '\n') line.pop_back();
    std::fprintf(stderr, "%s: %s: %s%s\n", ProgramName(), state->fileName.c_str(), line.c_str(), kBudgetHint);
  }
}

}  // namespace

CodingSetup::CodingSetup(const YrnSettings& settings, const std::vector<unsigned char>* precondition,
                         uint64_t defaultBudget)
    : single_(settings.single), showStatus_(settings.verbosity >= 3), showBudget_(settings.verbosity >= 1) {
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
  state->showBudget = showBudget_;
  options.failure = OnFailure;
  options.report = OnStatus;
  options.progress = OnProgress;
  options.user = state;
  return options;
}

std::string FailureReason(int status, const CallState& state) {
  switch (status) {
    // The library words these as yurn prints them; yrn says them its own way.
    case YURN_NOT_AN_ARCHIVE: return "not a framed stream or an archive";
    case YURN_PRECONDITION_NEEDED: return "made with a precondition file: -D FILE restores it, with the same file";
    case YURN_PRECONDITION_UNEXPECTED: return "made without a precondition file: restore it without -D";
    case YURN_OTHER_VERSION:
    case YURN_UNKNOWN_CODER:
    case YURN_OUT_OF_MEMORY:
    case YURN_BAD_OPTIONS: return yurn_status_text(status);
    case YURN_MEMORY_BUDGET: return (state.failure.empty() ? yurn_status_text(status) : state.failure) + kBudgetHint;
    // Damage, cuts and CRC failures: the library's line says where (which frame, at which offset).
    default: return state.failure.empty() ? yurn_status_text(status) : state.failure;
  }
}
