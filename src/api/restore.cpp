// yurn_restore of a single archive: the header's checks in the order the program reports them,
// the precondition test, then the coded stream back to literals, the inverse run transform and
// the CRC32.
#include <cstdio>
#include <cstring>

#include "api/api_call.h"
#include "api/single_header.h"
#include "driver/archive_header.h"
#include "driver/array_coder.h"
#include "driver/coder_table.h"
#include "driver/crc32.h"
#include "frames/buffer_restore.h"
#include "frames/stream_header.h"
#include "lzp/lzp_array_coder.h"
#include "runtrans/run_transform.h"
#include "support/byte_buffer.h"

namespace yurn {

namespace {

int FailHeader(const ApiCall& call, int status, const char* problem) {
  switch (status) {
    case YURN_NOT_AN_ARCHIVE: return call.Fail(status, "no archive signature");
    case YURN_OTHER_VERSION: return call.Fail(status, kOtherVersion);
    case YURN_UNKNOWN_CODER: return call.Fail(status, kCoderRangeError);
    default: return call.Damaged(problem);
  }
}

int FailOverBudget(const ApiCall& call) {
  const char* hint = call.hooks().budget_hint;
  char message[192];
  std::snprintf(message, sizeof(message), "Not enough memory to restore: the model needs more than %llu MiB%s",
                static_cast<unsigned long long>(call.options().model_memory_budget >> 20), hint != nullptr ? hint : "");
  return call.Fail(YURN_MEMORY_BUDGET, message);
}

int FailOutOfMemory(const ApiCall& call, const RunVerdict& verdict) {
  if (verdict.modelBytes == 0) return call.Fail(YURN_OUT_OF_MEMORY, "PPMcoder_DecodeArray failed!");
  char message[128];
  std::snprintf(message, sizeof(message), "Not enough memory to restore: the model could not grow beyond %llu MiB",
                static_cast<unsigned long long>(verdict.modelBytes >> 20));
  return call.Fail(YURN_OUT_OF_MEMORY, message);
}

// The literals of a coded archive decoded into data from the coded stream of exactly
// streamLength bytes; the first sign of damage ends the decode.
int DecodeLiterals(const ApiCall& call, const ArchiveHeader& header, uint8_t* data, const uint8_t* coded,
                   uint64_t streamLength, uint32_t literalCount) {
  const yurn_options& options = call.options();
  const CoderTableRow& row = CoderTable[header.coder];
  RunVerdict verdict;
  CoderEnv env = {call.report(), kDefaultScoreWeights};
  env.memoryBudget = options.model_memory_budget;
  env.verdict = &verdict;
  // Precondition data reaches here only for an archive made with it.
  const int decoded =
      (header.flags & kFlagLzp) != 0
          ? LZPcoder_DecodeArray(data, coded, streamLength, literalCount, row.decode, row.init, env)
          : PPMcoder_DecodeArray(data, coded, streamLength, literalCount, row.decode, row.init, options.precondition,
                                 static_cast<uint32_t>(options.precondition_size), header.flags & kFlagLru, env);
  if (decoded != 0) return YURN_OK;
  if (verdict.cancelled || call.Cancelled()) return call.Fail(YURN_CANCELLED, kCancelled);
  // A decoder that could not allocate goes astray as one fed damage would: memory comes first.
  if (verdict.outOfMemory) return FailOutOfMemory(call, verdict);
  if (verdict.overBudget) return FailOverBudget(call);
  if (verdict.damage != nullptr) return call.Damaged(verdict.damage);
  return call.Fail(YURN_DAMAGED_ARCHIVE, "PPMcoder_DecodeArray failed!");
}

int Restore(const ApiCall& call, const void* archive, size_t size, void* dst, size_t capacity, size_t* restoredSize) {
  if (const int status = call.CheckOptions()) return status;
  const yurn_options& options = call.options();
  if (restoredSize == nullptr || (archive == nullptr && size != 0)) return call.Fail(YURN_BAD_OPTIONS, "null buffer");
  const auto* bytes = static_cast<const uint8_t*>(archive);
  if (yurn::StreamHeader_Recognised(bytes, size)) {
    return yurn::BufferRestore(options, bytes, size, static_cast<uint8_t*>(dst), capacity, restoredSize);
  }
  ArchiveHeader header;
  ArchiveHeader_Parse(bytes, size, &header);
  const char* problem = nullptr;
  const int headerStatus = SingleHeader_Check(header, size, &problem);
  if (headerStatus != YURN_OK) return FailHeader(call, headerStatus, problem);
  const bool primed = (header.flags & kFlagPrecondition) != 0;
  if (primed && options.precondition == nullptr) return call.Fail(YURN_PRECONDITION_NEEDED, kPreconditionNeeded);
  if (!primed && options.precondition != nullptr) {
    return call.Fail(YURN_PRECONDITION_UNEXPECTED, kPreconditionUnexpected);
  }

  const uint32_t n = header.originalLength;
  if (dst == nullptr && n != 0) return call.Fail(YURN_BAD_OPTIONS, "null buffer");
  if (capacity < n) {
    *restoredSize = n;
    return call.Fail(YURN_OUTPUT_TOO_SMALL, "the restored data does not fit the output buffer");
  }
  call.PlanProgress(n, 1);
  const bool runTransform = (header.flags & kFlagRunTransform) != 0;
  const uint32_t literalCount = runTransform ? header.literalCount : n;
  const uint32_t packedSize = runTransform ? header.packedSize : 0;
  const uint64_t headerLength = ArchiveHeader_Length(header.flags);
  const uint64_t body = size - headerLength;

  // Stored literals are read where they lie in the archive; coded ones are decoded into a
  // buffer sized from counts that the header checks have bounded by the archive's length. The
  // decoder reads the body in place: its bit reader gives zero bits past the end.
  const uint8_t* packedRunData = bytes + headerLength;
  const uint8_t* coded = packedRunData + packedSize;
  ByteBuffer dataBuffer;
  const uint8_t* literals = coded;
  if (header.coder != kStoredCoder) {
    dataBuffer = DataBuffer(literalCount);
    if (dataBuffer == nullptr) return call.Fail(YURN_OUT_OF_MEMORY, kAllocMemError);
    uint8_t* data = dataBuffer.get() + kHistoryPad;
    const int status = DecodeLiterals(call, header, data, coded, body - packedSize, literalCount);
    if (status != YURN_OK) return status;
    literals = data;
  }

  auto* restored = static_cast<uint8_t*>(dst);
  if (runTransform) {
    const char* damage = nullptr;
    const int ok = UnRunTransform(restored, n, literals, literalCount, packedRunData, packedSize, &damage);
    if (!ok) return damage != nullptr ? call.Damaged(damage) : call.Fail(YURN_INTERNAL_ERROR, "UnRunTransform failed");
  } else if (n != 0) {
    std::memcpy(restored, literals, n);
  }
  *restoredSize = n;
  if (Crc32(restored, n) != header.crc) {
    Report_Status(call.report(), "Failed CRC32 check!\n");
    call.Damaged("the restored data fails the CRC32 check");
    return YURN_CRC_MISMATCH;
  }
  Report_Status(call.report(), "CRC32 checked Ok\n");
  call.FinishProgress();
  return YURN_OK;
}

}  // namespace

}  // namespace yurn

int yurn_restore(const void* data, size_t size, void* dst, size_t capacity, size_t* restored_size,
                 const yurn_options* options) {
  return yurn_trial_restore(data, size, dst, capacity, restored_size, options, nullptr);
}

int yurn_trial_restore(const void* data, size_t size, void* dst, size_t capacity, size_t* restored_size,
                       const yurn_options* options, const yurn_trial_hooks* hooks) {
  const yurn::ApiCall call(options, hooks);
  return yurn::GuardedCall(call, [&] { return yurn::Restore(call, data, size, dst, capacity, restored_size); });
}
