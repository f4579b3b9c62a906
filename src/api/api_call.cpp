/*
 * Stands between a public entry and the caller's callbacks. The constructor copies the options and
 * hooks and fills a sink whose handlers find their way back to this object through its user
 * pointer. Options that cannot be read are only noted there; CheckOptions turns the note into a
 * failure. PlanProgress sets the total and the number of runs by which OnProgress scales what the
 * coders report, and a cancel recorded there silences the caller's progress callback from then on.
 */
#include "api/api_call.h"

#include <algorithm>
#include <string>

#include "api/sized_struct.h"

namespace yurn {

ApiCall::ApiCall(const yurn_options* options, const yurn_trial_hooks* hooks) {
  yurn_options_init(&options_);
  if (options != nullptr &&
      !SizedStruct_Read(options, options->size, &options_, sizeof options_, kFirstOptionsSize)) {
    // The size tells the two refusals apart: outside the limits it is itself at fault, within them
    // unknown members are blamed.
    optionsProblem_ = options->size < kFirstOptionsSize || options->size > kSizedStructLimit
                          ? "the options' size is none this library knows (yurn_options_init sets it)"
                          : "the options set members this library does not know";
  }
  hooks_ = hooks != nullptr ? *hooks : yurn_trial_hooks{};
  // A sink entry stays null where the caller gave no callback, so OnStatus, OnTable and OnPause
  // call theirs unchecked.
  sink_.status = options_.report != nullptr ? OnStatus : nullptr;
  sink_.progress = options_.progress != nullptr || hooks_.coding_progress != nullptr ? OnProgress : nullptr;
  sink_.table = hooks_.table != nullptr ? OnTable : nullptr;
  sink_.pause = hooks_.pause != nullptr ? OnPause : nullptr;
  // The sink holds this object's address; a copied ApiCall would report to the original, hence the
  // deleted copy operations.
  sink_.user = this;
}

int ApiCall::CheckOptions() const {
  if (optionsProblem_ != nullptr) return Fail(YURN_BAD_OPTIONS, optionsProblem_);
  const yurn_options& o = options_;
  if (o.coder < 0 || o.coder >= YURN_CODER_COUNT) return Fail(YURN_BAD_OPTIONS, kCoderRangeError);
  if (o.precondition == nullptr && o.precondition_size != 0) {
    return Fail(YURN_BAD_OPTIONS, "precondition data of nonzero size at a null pointer");
  }
  // Compression passes this size on as a uint32_t, which would cut a larger one.
  if (o.precondition_size > UINT32_MAX) {
    return Fail(YURN_BAD_OPTIONS, "Precondition file too large: its length does not fit in 32 bits");
  }
  if (o.threads < 0) return Fail(YURN_BAD_OPTIONS, "a negative thread count");
  if (o.block_size > YURN_MAX_BLOCK_SIZE) return Fail(YURN_BAD_OPTIONS, "a block size above YURN_MAX_BLOCK_SIZE");
  return YURN_OK;
}

int ApiCall::Fail(int status, const char* message) const {
  if (options_.failure != nullptr) options_.failure(options_.user, message);
  return status;
}

int ApiCall::Damaged(const char* what) const {
  // The text is freed on return, so a callback that keeps it must copy it.
  std::string message = kDamagedPrefix;
  message += what;
  return Fail(YURN_DAMAGED_ARCHIVE, message.c_str());
}

void ApiCall::PlanProgress(uint64_t total, int runs) const {
  progress_ = {};
  progress_.total = total;
  // At least one run, because OnProgress divides by this number.
  progress_.runs = std::max(runs, 1);
}

void ApiCall::FinishProgress() const {
  if (options_.progress != nullptr && !Cancelled()) options_.progress(options_.user, progress_.total, progress_.total);
}

void ApiCall::OnStatus(void* user, const char* text) {
  const ApiCall* call = static_cast<const ApiCall*>(user);
  call->options_.report(call->options_.user, text);
}

// A run starts where done goes back (or starts again at 0); the runs share the caller's total
// in equal parts, one after another.
int ApiCall::OnProgress(void* user, uint64_t done, uint64_t total) {
  const ApiCall* call = static_cast<const ApiCall*>(user);
  // The hook gets the run's own unscaled numbers, even after a cancel.
  if (call->hooks_.coding_progress != nullptr) call->hooks_.coding_progress(call->options_.user, done, total);
  if (call->options_.progress == nullptr || call->Cancelled()) return call->Cancelled() ? 1 : 0;
  Progress& progress = call->progress_;
  if (progress.started && (done < progress.lastDone || done == 0)) ++progress.run;
  progress.started = true;
  progress.lastDone = done;
  uint64_t shown = 0;
  if (total != 0) {
    // Runs beyond the planned number stay in the last part. With a caller's total of 1000, 4 runs,
    // run 1 and 50 of 200 done, the share is (1 + 0.25) / 4 = 0.3125, shown as 312.
    const double run = std::min(progress.run, progress.runs - 1);
    const double share = (run + static_cast<double>(std::min(done, total)) / static_cast<double>(total)) / progress.runs;
    shown = std::min(progress.total, static_cast<uint64_t>(share * static_cast<double>(progress.total)));
  }
  if (call->options_.progress(call->options_.user, shown, progress.total) != 0) {
    call->cancelled_.store(true, std::memory_order_relaxed);
    return 1;
  }
  return 0;
}

void ApiCall::OnTable(void* user, const char* text) {
  const ApiCall* call = static_cast<const ApiCall*>(user);
  call->hooks_.table(call->options_.user, text);
}

void ApiCall::OnPause(void* user) {
  const ApiCall* call = static_cast<const ApiCall*>(user);
  call->hooks_.pause(call->options_.user);
}

}  // namespace yurn
