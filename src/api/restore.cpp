// yurn_archive_info and yurn_restore: the header's checks in the order the program reports
// them, then the coded stream back to literals, the inverse run transform and the CRC32.
#include <cstdio>
#include <cstring>

#include "api/api_call.h"
#include "driver/archive_header.h"
#include "driver/array_coder.h"
#include "driver/coder_table.h"
#include "driver/crc32.h"
#include "frames/buffer_restore.h"
#include "frames/stream_header.h"
#include "lzp/lzp_array_coder.h"
#include "runtrans/run_transform.h"
#include "support/byte_buffer.h"

namespace {

void FillInfo(const ArchiveHeader& header, struct yurn_archive_info* info) {
  const bool runTransform = (header.flags & kFlagRunTransform) != 0;
  *info = {};
  info->original_size = header.originalLength;
  info->header_size = ArchiveHeader_Length(header.flags);
  info->crc = header.crc;
  info->literal_count = runTransform ? header.literalCount : header.originalLength;
  info->packed_size = runTransform ? header.packedSize : 0;
  info->run_count = runTransform ? header.runCount : 0;
  info->version = header.version;
  info->revision = header.revision;
  info->coder = header.coder;
  info->flags = header.flags;
}

bool KnownCoder(uint8_t coder) { return coder < kNumCoders || coder == kStoredCoder; }

// The checks that need nothing but the header and the archive's length. A header cut short
// reads its missing bytes as 255: that is reported before its coder or flags can mislead.
int CheckHeader(const ArchiveHeader& header, uint64_t size, const char** problem) {
  *problem = nullptr;
  if (header.signature != kArchiveSignature) return YURN_NOT_AN_ARCHIVE;
  if (header.version != kArchiveVersion) return YURN_OTHER_VERSION;
  if (size < ArchiveHeader_Length(header.flags)) {
    *problem = kHeaderCutShort;
    return YURN_DAMAGED_ARCHIVE;
  }
  if (!KnownCoder(header.coder)) return YURN_UNKNOWN_CODER;
  *problem = ArchiveHeader_Damage(header, size);
  return *problem != nullptr ? YURN_DAMAGED_ARCHIVE : YURN_OK;
}

int FailHeader(const ApiCall& call, int status, const char* problem) {
  switch (status) {
    case YURN_NOT_AN_ARCHIVE: return call.Fail(status, "no archive signature");
    case YURN_OTHER_VERSION: return call.Fail(status, kOtherVersion);
    case YURN_UNKNOWN_CODER: return call.Fail(status, kCoderRangeError);
    default: return call.Damaged(problem);
  }
}

int FailOverBudget(const ApiCall& call) {
  char message[128];
  std::snprintf(message, sizeof(message),
                "Not enough memory to restore: the model needs more than %llu MiB (-m raises the budget)",
                static_cast<unsigned long long>(call.options().model_memory_budget >> 20));
  return call.Fail(YURN_MEMORY_BUDGET, message);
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
  // Whenever precondition data is given it primes the decoder, whatever the header says.
  const int decoded =
      (header.flags & kFlagLzp) != 0
          ? LZPcoder_DecodeArray(data, coded, streamLength, literalCount, row.decode, row.init, env)
          : PPMcoder_DecodeArray(data, coded, streamLength, literalCount, row.decode, row.init, options.precondition,
                                 static_cast<uint32_t>(options.precondition_size), header.flags & kFlagLru, env);
  if (decoded != 0) return YURN_OK;
  if (verdict.overBudget) return FailOverBudget(call);
  if (verdict.damage != nullptr) return call.Damaged(verdict.damage);
  return call.Fail(YURN_DAMAGED_ARCHIVE, "PPMcoder_DecodeArray failed!");
}

int Restore(const ApiCall& call, const void* archive, size_t size, void* dst, size_t capacity, size_t* restoredSize) {
  const yurn_options& options = call.options();
  if (restoredSize == nullptr || (archive == nullptr && size != 0)) return call.Fail(YURN_BAD_OPTIONS, "null buffer");
  const auto* bytes = static_cast<const uint8_t*>(archive);
  if (yurn::StreamHeader_Recognised(bytes, size)) {
    return yurn::BufferRestore(options, bytes, size, static_cast<uint8_t*>(dst), capacity, restoredSize);
  }
  ArchiveHeader header;
  ArchiveHeader_Parse(bytes, size, &header);
  const char* problem = nullptr;
  const int headerStatus = CheckHeader(header, size, &problem);
  if (headerStatus != YURN_OK) return FailHeader(call, headerStatus, problem);
  if ((header.flags & kFlagPrecondition) != 0 && options.precondition == nullptr) {
    return call.Fail(YURN_PRECONDITION_NEEDED, kPreconditionNeeded);
  }

  const uint32_t n = header.originalLength;
  if (dst == nullptr && n != 0) return call.Fail(YURN_BAD_OPTIONS, "null buffer");
  if (capacity < n) return call.Fail(YURN_OUTPUT_TOO_SMALL, "the restored data does not fit the output buffer");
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
  return YURN_OK;
}

}  // namespace

int yurn_archive_info(const void* archive, size_t size, struct yurn_archive_info* info) {
  if (info == nullptr || (archive == nullptr && size != 0)) return YURN_BAD_OPTIONS;
  ArchiveHeader header;
  ArchiveHeader_Parse(static_cast<const uint8_t*>(archive), size, &header);
  FillInfo(header, info);
  const char* problem = nullptr;
  const int status = CheckHeader(header, size, &problem);
  info->problem = problem;
  return status;
}

int yurn_restore(const void* archive, size_t size, void* dst, size_t capacity, size_t* restored_size,
                 const yurn_options* options) {
  const ApiCall call(options);
  return GuardedCall(call, [&] { return Restore(call, archive, size, dst, capacity, restored_size); });
}
