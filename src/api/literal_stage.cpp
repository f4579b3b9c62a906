/*
 * Prepares the literals that coders work on and the settings for trialling them. Loading allocates
 * the buffers and sets the counts, the transform then rewrites the data and counts in place, and
 * the trial input is built last from the result. That input points into the stage's buffers, so
 * the stage must outlive it.
 */
#include "api/literal_stage.h"

#include <cstring>

#include "driver/trial_runner.h"
#include "runtrans/run_transform.h"

namespace yurn {

namespace {

// Model memory a trial may need per literal, beyond its output area: what high-entropy data
// costs, the worst case.
constexpr uint64_t kTrialBytesPerLiteral = 320;
constexpr uint64_t kTrialFixedBytes = 8u << 20;

}  // namespace

int LiteralStage_Load(const ApiCall& call, const void* src, uint32_t n, uint64_t codedSize, LiteralStage* stage) {
  stage->data = DataBuffer(n);
  // The size is the caller's choice and has to hold the packed run data, which the transform
  // writes from the start of this buffer.
  stage->coded = ZeroedBytes(codedSize);
  if (stage->data == nullptr || stage->coded == nullptr) return call.Fail(YURN_OUT_OF_MEMORY, kAllocMemError);
  stage->codedSize = codedSize;
  stage->length = n;
  if (n != 0) std::memcpy(stage->literals(), src, n);
  // These counts already describe data without a transform: n literals and no run data. That is
  // why the transform step can return at once when it is switched off.
  stage->literalCount = n;
  stage->runCount = 0;
  stage->packedSize = 0;
  return YURN_OK;
}

int LiteralStage_Transform(const ApiCall& call, bool runTransform, LiteralStage* stage) {
  if (!runTransform) return YURN_OK;
  uint8_t* data = stage->literals();
  // Source and destination are the same area, so the input bytes are overwritten; length still
  // holds n.
  const int result = RunTransform(data, stage->length, data, &stage->literalCount, stage->coded.get(),
                                  stage->codedSize, &stage->runCount, &stage->packedSize);
  if (result == kRunModelFault) {
    return call.Fail(YURN_RUN_MODEL_FAULT, "stats: cannot code zero-probability novel symbol");
  }
  if (result == 0) return call.Fail(YURN_INTERNAL_ERROR, "RunTransform failed");
  return YURN_OK;
}

TrialInput LiteralStage_Trials(const ApiCall& call, const LiteralStage& stage, uint64_t outCapacity, int count) {
  const yurn_options& options = call.options();
  // For 1,000,000 literals and an outCapacity of 1,210,000 this gives 1,210,000 + 8,388,608 +
  // 320,000,000 = 329,598,608 bytes per trial.
  const uint64_t bytesPerTrial = outCapacity + kTrialFixedBytes + kTrialBytesPerLiteral * stage.literalCount;
  const char* name = call.hooks().name;
  TrialInput input = {name != nullptr ? name : "",
          stage.length,
          stage.literals(),
          stage.literalCount,
          stage.packedSize,
          outCapacity,
          options.precondition,
          static_cast<uint32_t>(options.precondition_size),
          options.lru ? 1 : 0,
          call.report(),
          TrialThreads(count, options.threads, options.memory_budget, bytesPerTrial),
          options.model_memory_budget};
  input.stop = call.CancelFlag();
  return input;
}

}  // namespace yurn
