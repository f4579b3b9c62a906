// yurn_trial_all_coders and yurn_trial_tune: the literals of the input coded many times over,
// with tables instead of an archive; and the debug run of the run transform.
#include "api/api_call.h"
#include "api/literal_stage.h"
#include "driver/coder_table.h"
#include "driver/trial_modes.h"
#include "runtrans/run_transform.h"
#include "support/byte_buffer.h"

namespace yurn {

namespace {

// Trial output room: the coded stream of every coder fits it, run data or not.
constexpr uint64_t kTrialSpare = 210000;

enum class TrialMode { kAllCoders, kTune };

int RunTrials(const ApiCall& call, const void* src, size_t size, TrialMode mode) {
  if (const int status = call.CheckOptions()) return status;
  const yurn_options& options = call.options();
  if (src == nullptr && size != 0) return call.Fail(YURN_BAD_OPTIONS, "null buffer");
  if (static_cast<uint64_t>(size) > UINT32_MAX) return call.Fail(YURN_INPUT_TOO_LARGE, kInputTooLarge);
  const uint32_t n = static_cast<uint32_t>(size);
  const char* name = call.hooks().name != nullptr ? call.hooks().name : "";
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

}  // namespace yurn

int yurn_trial_all_coders(const void* src, size_t size, const yurn_options* options, const yurn_trial_hooks* hooks) {
  const yurn::ApiCall call(options, hooks);
  return yurn::GuardedCall(call, [&] { return yurn::RunTrials(call, src, size, yurn::TrialMode::kAllCoders); });
}

int yurn_trial_tune(const void* src, size_t size, const yurn_options* options, const yurn_trial_hooks* hooks) {
  const yurn::ApiCall call(options, hooks);
  return yurn::GuardedCall(call, [&] { return yurn::RunTrials(call, src, size, yurn::TrialMode::kTune); });
}

// The scratch has room for the run data of any data of this size.
int yurn_trial_run_transform(void* data, size_t size) {
  if (data == nullptr && size != 0) return YURN_BAD_OPTIONS;
  if (static_cast<uint64_t>(size) > UINT32_MAX) return YURN_INPUT_TOO_LARGE;
  const yurn::ByteBuffer scratch = yurn::ZeroedBytes(yurn::RunTransform_PackedBound(size));
  if (scratch == nullptr) return YURN_OUT_OF_MEMORY;
  auto* bytes = static_cast<uint8_t*>(data);
  uint32_t literals = 0;
  uint32_t runs = 0;
  uint32_t packed = 0;
  const int result = yurn::RunTransform(bytes, static_cast<uint32_t>(size), bytes, &literals, scratch.get(),
                                  yurn::RunTransform_PackedBound(size), &runs, &packed);
  return result == 1 ? YURN_OK : YURN_INTERNAL_ERROR;
}
