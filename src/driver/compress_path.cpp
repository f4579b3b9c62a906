/*
 * Turns the input file into an archive and ends the process. The input is read whole, optionally
 * split in place into literals and packed run data, and the literals are then coded by the chosen
 * coder or by the winner of a trial. The header goes out before coding starts and is rewritten
 * only if the data ends up stored. Files and buffers live in gRun, and each way out, success
 * included, goes through CleanupExit.
 */
#include <cstring>

#include "driver/archive_header.h"
#include "driver/array_coder.h"
#include "driver/coder_table.h"
#include "driver/crc32.h"
#include "driver/report.h"
#include "driver/run_paths.h"
#include "driver/run_resources.h"
#include "driver/trial_modes.h"
#include "lzp/lzp_array_coder.h"
#include "runtrans/run_transform.h"
#include "support/history_pad.h"

void CompressFile(const Settings& settings) {
  const char* outputName = settings.outputName;
  if (outputName == nullptr) {
    std::fprintf(stderr, "No output specified, using %s\n", kDefaultEncodedName);
    outputName = kDefaultEncodedName;
  }
  // Both checks come before the output is created: a refused run leaves no file behind.
  const uint32_t n = InputLengthOrExit();
  RefuseSameFileOrExit(outputName, settings.inputName, "input");
  gRun.output = std::fopen(outputName, "wb");
  if (gRun.output == nullptr) CleanupExit("Error creating output file");

  gRun.dataBuffer = AllocDataBuffer(n);
  if (gRun.dataBuffer == nullptr) CleanupExit(kAllocMemError);
  // 64-bit sizes: 5n/4 in 32 bits would wrap for inputs above about 858 MB.
  const uint64_t codedBufferSize = 5 * static_cast<uint64_t>(n) / 4 + kDataSpare;
  // One buffer holds the whole archive body: the packed run data at its start and the coded stream
  // directly behind it.
  gRun.codedBuffer = AllocBuffer(codedBufferSize);
  if (gRun.codedBuffer == nullptr) CleanupExit(kAllocMemError);
  uint8_t* data = gRun.dataBuffer + kHistoryPad;
  if (!ReadExactly(gRun.input, data, n)) CleanupExit(kReadError);
  // Taken before the run transform, which overwrites data with the literals; the decoder compares
  // the value with the fully restored bytes.
  const uint32_t crc = Crc32(data, n);
  std::fprintf(stderr, "Compressing...\n");

  uint32_t literalCount = n;
  uint32_t runCount = 0;
  uint32_t packedSize = 0;
  if (settings.runTransform) {
    if (!RunTransform(data, n, data, &literalCount, gRun.codedBuffer, codedBufferSize, &runCount, &packedSize)) {
      CleanupExit("RunTransform failed");
    }
    std::fprintf(stderr, "RunTransform: %ld -> %ld literals & %ld runs ( -> %ld packed )\n", static_cast<long>(n),
                 static_cast<long>(literalCount), static_cast<long>(runCount), static_cast<long>(packedSize));
  }
  // With 300 bytes of packed run data the coded stream starts at offset 300 and has 300 bytes less
  // room; without the transform packedSize is 0 and it gets the whole buffer.
  uint8_t* coded = gRun.codedBuffer + packedSize;
  const uint64_t codedCapacity = codedBufferSize - packedSize;
  const int32_t lruFlag = settings.lru ? 1 : 0;

  int coder = settings.coderNumber;
  bool lzp = settings.lzp;
  // An empty literal stream leaves nothing to choose between.
  if (settings.bestCoder && literalCount > 0) {
    const TrialInput trial = {settings.inputName, n, data, literalCount, packedSize, coded, codedCapacity,
                              gRun.preconditionBuffer, gRun.preconditionLength, lruFlag};
    // The trial can change lzp as well as the coder, so the header flags must be built after it.
    coder = Trial_BestCoder(trial, &lzp);
  }

  ArchiveHeader header = {};
  header.signature = kArchiveSignature;
  header.version = kArchiveVersion;
  header.revision = kArchiveRevision;
  header.coder = static_cast<uint8_t>(coder);
  // Uses the local lzp, not the setting. LZP with the run transform gives 8 + 4 = 12, and flag 4
  // makes the header 16 + 12 = 28 bytes long.
  header.flags = static_cast<uint8_t>((lzp ? kFlagLzp : 0) | (settings.runTransform ? kFlagRunTransform : 0) |
                                      (settings.preconditionName != nullptr ? kFlagPrecondition : 0) |
                                      (settings.lru ? kFlagLru : 0));
  header.originalLength = n;
  header.crc = crc;
  if (settings.runTransform) {
    header.literalCount = literalCount;
    header.packedSize = packedSize;
    header.runCount = runCount;
  }
  header.lruWord = kLruWordValue;
  if (!WriteArchiveHeader(gRun.output, header)) CleanupExit(kWriteError);

  // No literals is an empty coded stream, not a coding failure.
  uint32_t codedSize = 0;
  const uint32_t start = TimerTicks();
  if (literalCount > 0) {
    const CoderTableRow& row = CoderTable[coder];
    codedSize = lzp ? LZPcoder_EncodeArray(data, coded, codedCapacity, literalCount, row.encode, row.init)
                    : PPMcoder_EncodeArray(data, coded, codedCapacity, literalCount, row.encode, row.init,
                                           gRun.preconditionBuffer, gRun.preconditionLength, lruFlag);
    if (codedSize == 0) CleanupExit("PPMcoder_EncodeArray failed!");
  }
  const uint32_t ticks = TimerTicks() - start;

  // An equal size still counts as coded. Under the PPM path 5 literals come back as a 5-byte copy
  // and keep their coder number, and the decoder copies them the same way.
  if (codedSize > literalCount) {
    // Stored fallback: same flags and words, so the header keeps its length.
    header.coder = kStoredCoder;
    if (std::fseek(gRun.output, 0, SEEK_SET) != 0 || !WriteArchiveHeader(gRun.output, header)) {
      CleanupExit(kWriteError);
    }
    codedSize = literalCount;
    std::memcpy(coded, data, literalCount);
  }
  // The decoder splits the body by packedSize, so the run data must come first. After a header
  // rewrite the file position is again just behind the header, because its length did not change.
  if (!WriteExactly(gRun.output, gRun.codedBuffer, packedSize) || !WriteExactly(gRun.output, coded, codedSize)) {
    CleanupExit(kWriteError);
  }
  // Buffered output may reach the disk only on closing, so a failure here is a write error too.
  if (!CloseOutput()) CleanupExit(kWriteError);

  std::printf("%-12s:", FileNamePart(settings.inputName));
  // The ratio counts the body alone, without the header.
  PrintRatio(n, codedSize + packedSize, stdout);
  std::printf(", %ld byps\n", static_cast<long>(BytesPerSecond(n, ticks)));
  CleanupExit(nullptr);
}
