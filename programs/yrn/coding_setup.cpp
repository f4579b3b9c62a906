#include "yrn/coding_setup.h"

#include <cstdio>
#include <cstring>

#include "common/memory_budget.h"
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
// Blocks and their archives that a stream holds at once beside the models, about.
constexpr uint64_t kBlocksBuffered = 4;
constexpr const char* kNotEnoughMemory = "Not enough memory";
constexpr const char* kOverBudget = "the model needs more than";  // not "could not grow": -M cannot help

// The library's status lines with -vv; without, the one that says a block was stored because
// its model would outgrow the budget (which the user can act on) or could not get memory.
void OnStatus(void* user, const char* text) {
  const CallState* state = static_cast<const CallState*>(user);
  ProgressLine_Clear(stderr);
  if (state->showStatus) {
    std::fputs(text, stderr);
  } else if (state->showBudget && std::strncmp(text, kNotEnoughMemory, std::strlen(kNotEnoughMemory)) == 0) {
    std::string line = text;
    while (!line.empty() && line.back() == '\n') line.pop_back();
    const char* hint = line.find(kOverBudget) != std::string::npos ? kBudgetHint : "";
    std::fprintf(stderr, "%s: %s: %s%s\n", ProgramName(), state->fileName.c_str(), line.c_str(), hint);
  }
}

}  // namespace

CodingSetup::CodingSetup(const YrnSettings& settings, const std::vector<unsigned char>* precondition,
                         const MemoryLimits& limits)
    : limits_(limits),
      budgetGiven_(settings.memoryGiven),
      single_(settings.single),
      showStatus_(settings.verbosity >= 3),
      showBudget_(settings.verbosity >= 1) {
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
  base_.memory_budget = settings.memoryBudget;
  base_.model_memory_budget = settings.memoryBudget;
}

uint64_t CodingSetup::StreamBufferBytes() const {
  const uint64_t block = base_.block_size != 0 ? base_.block_size : YURN_DEFAULT_BLOCK_SIZE;
  return kBlocksBuffered * block;
}

yurn_options CodingSetup::OptionsFor(CallState* state, uint64_t bufferBytes) const {
  yurn_options options = base_;
  if (!budgetGiven_) {
    const uint64_t budget = DefaultModelBudget(limits_, bufferBytes + base_.precondition_size);
    options.memory_budget = budget;
    options.model_memory_budget = budget;
  }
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
