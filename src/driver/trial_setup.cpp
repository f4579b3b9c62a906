#include "driver/coder_table.h"
#include "driver/run_paths.h"
#include "driver/run_resources.h"
#include "driver/trial_modes.h"
#include "runtrans/run_transform.h"
#include "support/history_pad.h"

// Trial output room: the coded stream of every coder fits it, run data or not.
constexpr uint64_t kTrialSpare = 210000;

void RunTrialModes(const Settings& settings) {
  const uint32_t n = InputLengthOrExit();
  std::fprintf(stderr, "Compressing %s from %ld bytes...\n", settings.inputName, static_cast<long>(n));
  gRun.dataBuffer = AllocDataBuffer(n);
  const uint64_t codedBufferSize = static_cast<uint64_t>(n) + kTrialSpare;
  gRun.codedBuffer = AllocBuffer(codedBufferSize);
  if (gRun.dataBuffer == nullptr || gRun.codedBuffer == nullptr) CleanupExit(kAllocMemError);
  uint8_t* data = gRun.dataBuffer + kHistoryPad;
  if (!ReadExactly(gRun.input, data, n)) CleanupExit(kReadError);

  uint32_t literalCount = n;
  uint32_t runCount = 0;
  uint32_t packedSize = 0;
  if (settings.runTransform &&
      !RunTransform(data, n, data, &literalCount, gRun.codedBuffer, codedBufferSize, &runCount, &packedSize)) {
    CleanupExit("RunTransform failed");
  }
  // The trials write over the run data, which these modes never write out.
  const TrialInput trial = {settings.inputName, n, data, literalCount, packedSize, gRun.codedBuffer, codedBufferSize,
                            gRun.preconditionBuffer, gRun.preconditionLength, settings.lru ? 1 : 0};
  if (settings.tuning) {
    Trial_Tune(trial, settings.coderNumber);
  } else {
    Trial_AllCoders(trial);
  }
  CleanupExit(nullptr);
}
