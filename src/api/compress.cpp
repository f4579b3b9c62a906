// yurn_compress: the data through the run transform, the chosen coder (or the best of all
// twenty) and the stored fallback, into header, packed run data and coded stream.
#include <cstring>

#include "api/api_call.h"
#include "api/literal_stage.h"
#include "driver/archive_header.h"
#include "driver/array_coder.h"
#include "driver/coder_table.h"
#include "driver/crc32.h"
#include "driver/trial_modes.h"
#include "lzp/lzp_array_coder.h"
#include "runtrans/run_transform.h"

namespace yurn {

namespace {

int CheckCompressArguments(const ApiCall& call, const void* src, size_t size, const void* dst,
                           size_t* archiveSize) {
  if (const int status = call.CheckOptions()) return status;
  if (archiveSize == nullptr || dst == nullptr || (src == nullptr && size != 0)) {
    return call.Fail(YURN_BAD_OPTIONS, "null buffer");
  }
  if (static_cast<uint64_t>(size) > UINT32_MAX) return call.Fail(YURN_INPUT_TOO_LARGE, kInputTooLarge);
  return YURN_OK;
}

ArchiveHeader MakeHeader(const yurn_options& options, const LiteralStage& stage, int coder, bool lzp, uint32_t crc) {
  ArchiveHeader header = {};
  header.signature = kArchiveSignature;
  header.version = kArchiveVersion;
  header.revision = kArchiveRevision;
  header.coder = static_cast<uint8_t>(coder);
  header.flags = static_cast<uint8_t>((lzp ? kFlagLzp : 0) | (options.run_transform ? kFlagRunTransform : 0) |
                                      (options.precondition != nullptr ? kFlagPrecondition : 0) |
                                      (options.lru ? kFlagLru : 0));
  header.originalLength = stage.length;
  header.crc = crc;
  if (options.run_transform) {
    header.literalCount = stage.literalCount;
    header.packedSize = stage.packedSize;
    header.runCount = stage.runCount;
  }
  header.lruWord = kLruWordValue;
  return header;
}

// The array encoder's result for the literals at coded (0 on failure, above the literal count
// when coding did not pay).
uint32_t EncodeLiterals(const ApiCall& call, const LiteralStage& stage, uint8_t* coded, uint64_t codedCapacity,
                        int coder, bool lzp, RunVerdict* verdict) {
  const yurn_options& options = call.options();
  const CoderTableRow& row = CoderTable[coder];
  CoderEnv env = {call.report(), kDefaultScoreWeights};
  env.memoryBudget = options.model_memory_budget;
  env.verdict = verdict;
  if (lzp) return LZPcoder_EncodeArray(stage.literals(), coded, codedCapacity, stage.literalCount, row.encode, row.init, env);
  return PPMcoder_EncodeArray(stage.literals(), coded, codedCapacity, stage.literalCount, row.encode, row.init,
                              options.precondition, static_cast<uint32_t>(options.precondition_size),
                              options.lru ? 1 : 0, env);
}

int Compress(const ApiCall& call, const void* src, size_t size, void* dst, size_t capacity, size_t* archiveSize) {
  if (const int status = CheckCompressArguments(call, src, size, dst, archiveSize)) return status;
  const yurn_options& options = call.options();
  const uint32_t n = static_cast<uint32_t>(size);
  // Best-coder: every trial, then the winner's report once more.
  call.PlanProgress(n, options.best_coder ? kNumCoders + 1 : 1);
  LiteralStage stage;
  // 64-bit sizes: 5n/4 in 32 bits would wrap for inputs above about 858 MB.
  const uint64_t codedBufferSize = 5 * static_cast<uint64_t>(n) / 4 + kDataSpare;
  if (const int status = LiteralStage_Load(call, src, n, codedBufferSize, &stage)) return status;
  const uint32_t crc = Crc32(stage.literals(), n);
  Report_Status(call.report(), "Compressing...\n");
  if (const int status = LiteralStage_Transform(call, options.run_transform != 0, &stage)) return status;
  if (options.run_transform) {
    Report_StatusF(call.report(), "RunTransform: %ld -> %ld literals & %ld runs ( -> %ld packed )\n",
                   static_cast<long>(n), static_cast<long>(stage.literalCount), static_cast<long>(stage.runCount),
                   static_cast<long>(stage.packedSize));
  }
  uint8_t* coded = stage.coded.get() + stage.packedSize;
  const uint64_t codedCapacity = codedBufferSize - stage.packedSize;

  int coder = options.coder;
  bool lzp = options.lzp != 0;
  uint32_t codedSize = 0;
  // An empty literal stream leaves nothing to choose between, and is an empty coded stream.
  if (stage.literalCount > 0) {
    bool kept = false;
    if (options.best_coder) {
      BestCoder best = Trial_BestCoder(LiteralStage_Trials(call, stage, codedCapacity, kNumCoders), &lzp);
      if (call.Cancelled()) return call.Fail(YURN_CANCELLED, kCancelled);
      coder = best.coder;
      if (best.size != 0) {
        // The winner's stream, and its report, are what coding the literals once more would give.
        best.log->Replay(call.report());
        codedSize = best.size;
        if (codedSize <= stage.literalCount) std::memcpy(coded, best.stream.data(), codedSize);
        kept = true;
      }
    }
    RunVerdict verdict;
    if (!kept) codedSize = EncodeLiterals(call, stage, coded, codedCapacity, coder, lzp, &verdict);
    if (verdict.cancelled || call.Cancelled()) return call.Fail(YURN_CANCELLED, kCancelled);
    if (codedSize == 0) {
      return call.Fail(verdict.outOfMemory ? YURN_OUT_OF_MEMORY : YURN_INTERNAL_ERROR, "PPMcoder_EncodeArray failed!");
    }
    if (verdict.outOfMemory) {
      Report_StatusF(call.report(),
                     "Not enough memory to compress: the model could not grow beyond %llu MiB; storing the data\n",
                     static_cast<unsigned long long>(verdict.modelBytes >> 20));
    } else if (verdict.overBudget) {
      const char* hint = call.hooks().budget_hint;
      Report_StatusF(call.report(), "Not enough memory to compress: the model needs more than %llu MiB%s; storing the data\n",
                     static_cast<unsigned long long>(options.model_memory_budget >> 20), hint != nullptr ? hint : "");
    }
  }

  ArchiveHeader header = MakeHeader(options, stage, coder, lzp, crc);
  if (codedSize > stage.literalCount) {
    // Stored fallback: same flags and words, so the header keeps its length.
    header.coder = kStoredCoder;
    codedSize = stage.literalCount;
    std::memcpy(coded, stage.literals(), stage.literalCount);
  }
  const uint64_t headerLength = ArchiveHeader_Length(header.flags);
  const uint64_t total = headerLength + stage.packedSize + codedSize;
  if (total > capacity) {
    *archiveSize = static_cast<size_t>(total);
    return call.Fail(YURN_OUTPUT_TOO_SMALL, "the archive does not fit the output buffer");
  }
  auto* out = static_cast<uint8_t*>(dst);
  ArchiveHeader_Store(header, out);
  std::memcpy(out + headerLength, stage.coded.get(), stage.packedSize);
  std::memcpy(out + headerLength + stage.packedSize, coded, codedSize);
  *archiveSize = static_cast<size_t>(total);
  call.FinishProgress();
  return YURN_OK;
}

}  // namespace

}  // namespace yurn

size_t yurn_compress_bound(size_t size) {
  // Inputs of 4 GiB or more are refused; their bound saturates instead of wrapping around.
  if (static_cast<uint64_t>(size) > UINT32_MAX) return SIZE_MAX;
  // Stored data is never longer than the input, and the run data never longer than its bound.
  const uint64_t bound = yurn::kLongestHeader + static_cast<uint64_t>(size) + yurn::RunTransform_PackedBound(size);
  return bound > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(bound);
}

int yurn_compress(const void* src, size_t size, void* dst, size_t capacity, size_t* archive_size,
                  const yurn_options* options) {
  return yurn_trial_compress(src, size, dst, capacity, archive_size, options, nullptr);
}

int yurn_trial_compress(const void* src, size_t size, void* dst, size_t capacity, size_t* archive_size,
                        const yurn_options* options, const yurn_trial_hooks* hooks) {
  const yurn::ApiCall call(options, hooks);
  return yurn::GuardedCall(call, [&] { return yurn::Compress(call, src, size, dst, capacity, archive_size); });
}
