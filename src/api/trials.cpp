// yurn_trial_all_coders and yurn_trial_tune: the literals of the input coded many times over,
// with tables instead of an archive.
#include "api/api_call.h"
#include "api/literal_stage.h"
#include "driver/coder_table.h"
#include "driver/trial_modes.h"

namespace {

// Trial output room: the coded stream of every coder fits it, run data or not.
constexpr uint64_t kTrialSpare = 210000;

enum class TrialMode { kAllCoders, kTune };

int RunTrials(const ApiCall& call, const void* src, size_t size, TrialMode mode) {
  const yurn_options& options = call.options();
  if (src == nullptr && size != 0) return call.Fail(YURN_BAD_OPTIONS, "null buffer");
  if (options.coder < 0 || options.coder >= kNumCoders) return call.Fail(YURN_BAD_OPTIONS, kCoderRangeError);
  if (static_cast<uint64_t>(size) > UINT32_MAX) return call.Fail(YURN_INPUT_TOO_LARGE, kInputTooLarge);
  const uint32_t n = static_cast<uint32_t>(size);
  const char* name = options.name != nullptr ? options.name : "";
  Report_StatusF(call.report(), "Compressing %s from %ld bytes...\n", name, static_cast<long>(n));
  LiteralStage stage;
  const uint64_t outCapacity = static_cast<uint64_t>(n) + kTrialSpare;
  if (const int status = LiteralStage_Load(call, src, n, outCapacity, &stage)) return status;
  if (const int status = LiteralStage_Transform(call, options.run_transform != 0, &stage)) return status;

  // A tuning row codes about six values at once.
  const TrialInput trial = LiteralStage_Trials(call, stage, outCapacity, mode == TrialMode::kAllCoders ? kNumCoders : 6);
  if (mode == TrialMode::kTune) {
    Trial_Tune(trial, options.coder);
  } else {
    Trial_AllCoders(trial);
  }
  return YURN_OK;
}

}  // namespace

int yurn_trial_all_coders(const void* src, size_t size, const yurn_options* options) {
  const ApiCall call(options);
  return GuardedCall(call, [&] { return RunTrials(call, src, size, TrialMode::kAllCoders); });
}

int yurn_trial_tune(const void* src, size_t size, const yurn_options* options) {
  const ApiCall call(options);
  return GuardedCall(call, [&] { return RunTrials(call, src, size, TrialMode::kTune); });
}
