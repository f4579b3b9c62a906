/*
 * Restores the original file from an archive and ends the process. The header is read and checked
 * against the archive's length before the main buffers are allocated, since their sizes and all
 * later offsets come from it. The packed run data and the coded stream are then loaded, the
 * literals decoded or read directly, and the runs put back if the transform was used. The result
 * is written out before its CRC32 is compared, so a mismatch leaves the file in place but fails
 * the run. Buffers and files are held in gRun, and each exit goes through CleanupExit.
 */
#include <string>

#include "driver/archive_header.h"
#include "driver/array_coder.h"
#include "driver/coder_table.h"
#include "driver/crc32.h"
#include "driver/report.h"
#include "driver/run_paths.h"
#include "driver/run_resources.h"
#include "lzp/lzp_array_coder.h"
#include "runtrans/run_transform.h"
#include "support/history_pad.h"

namespace {

// Callers pass only the fragment that names the damage, as ArchiveHeader_Damage and UnRunTransform
// deliver it; the common prefix is added here.
[[noreturn]] void DamagedArchiveExit(const char* what) {
  static std::string message;
  message = std::string("Damaged archive: ") + what;
  CleanupExit(message.c_str());
}

// Reads the decompare file and runs the run transform over it in place when the archive
// used one; its results take no part in decoding. The scratch has room for the run data of
// any file, not only of one like the file being restored.
void RunDecompare(const char* name, bool runTransform) {
  gRun.decompare = std::fopen(name, "rb");
  if (gRun.decompare == nullptr) CleanupExit("Error opening DeCompare file");
  const int64_t length = FileLength(gRun.decompare);
  // The sign has to be tested before the casts below, which would turn a negative result into a
  // huge length.
  if (length < 0) CleanupExit("Error reading DeCompare file");
  // RunTransform takes a 32-bit length: a file of 4294967296 bytes would be cut to 0 by the cast
  // further down.
  if (static_cast<uint64_t>(length) > UINT32_MAX) CleanupExit("DeCompare file too large: its length does not fit in 32 bits");
  gRun.decompareBuffer = AllocBuffer(static_cast<uint64_t>(length));
  if (gRun.decompareBuffer == nullptr) CleanupExit("malloc failed on DeCompare!");
  if (!ReadExactly(gRun.decompare, gRun.decompareBuffer, static_cast<uint64_t>(length))) {
    CleanupExit("Error reading DeCompare file");
  }
  std::fclose(gRun.decompare);
  // The handle is invalid after fclose, and closing it a second time would be undefined behaviour,
  // so gRun must not keep it.
  gRun.decompare = nullptr;
  if (!runTransform) return;
  const uint64_t scratchSize = RunTransform_PackedBound(static_cast<uint64_t>(length));
  gRun.scratchBuffer = AllocBuffer(scratchSize);
  if (gRun.scratchBuffer == nullptr) CleanupExit("malloc failed!");
  uint32_t literals = 0;
  uint32_t runs = 0;
  uint32_t packed = 0;
  if (!RunTransform(gRun.decompareBuffer, static_cast<uint32_t>(length), gRun.decompareBuffer, &literals,
                    gRun.scratchBuffer, scratchSize, &runs, &packed)) {
    CleanupExit("RunTransform failed");
  }
  // Released here so that the scratch does not add to the memory needed for decoding.
  FreeBuffer(gRun.scratchBuffer);
}

}  // namespace

// probe serves only for the version and revision tests; the fields that drive decoding come from
// the header read again below.
void DecompressFile(const Settings& settings, const ArchiveHeader& probe) {
  std::fprintf(stderr, "Got YURN Signature in input file\n");
  if (probe.version != kArchiveVersion) CleanupExit("File encoded by different version. Not compatible.");
  if (probe.revision != kArchiveRevision) std::fprintf(stderr, "Encoded by same version, different revision : Ok\n");

  const char* outputName = settings.outputName;
  if (outputName == nullptr) {
    std::fprintf(stderr, "No output specified, using %s\n", kDefaultDecodedName);
    outputName = kDefaultDecodedName;
  }
  // Creating the output would truncate these before they are read.
  RefuseSameFileOrExit(outputName, settings.inputName, "input");
  RefuseSameFileOrExit(outputName, settings.decompareName, "DeCompare");
  gRun.output = std::fopen(outputName, "wb");
  if (gRun.output == nullptr) CleanupExit("Error creating output file");

  const int64_t archiveLength = FileLength(gRun.input);
  if (archiveLength < 0) CleanupExit(kReadError);
  ArchiveHeader header;
  ReadArchiveHeader(gRun.input, &header);
  const uint32_t headerLength = ArchiveHeader_Length(header.flags);

  const uint8_t coder = header.coder;
  const uint32_t n = header.originalLength;
  const bool lzp = (header.flags & kFlagLzp) != 0;
  const bool runTransform = (header.flags & kFlagRunTransform) != 0;
  const int32_t lruFlag = header.flags & kFlagLru;
  // Without the run transform the header has no such words. Taking n literals and 0 packed bytes
  // lets the same offsets and reads below serve both kinds of archive.
  const uint32_t literalCount = runTransform ? header.literalCount : n;
  const uint32_t packedSize = runTransform ? header.packedSize : 0;

  // Tests only that a file was named, not that its contents match the one used for encoding.
  if ((header.flags & kFlagPrecondition) != 0 && settings.preconditionName == nullptr) {
    CleanupExit(" File was encoded with a precoditioning file.\n You must supply the same file to the decoder");
  }
  // Guards the index into CoderTable: 0 to 19 and the stored marker 255 pass, 20 to 254 are
  // refused.
  if (coder >= kNumCoders && coder != kStoredCoder) CleanupExit(kCoderRangeError);
  // Must come before the subtractions below. They are unsigned, so a header longer than the
  // archive or a packedSize above the body would wrap to an enormous length.
  if (const char* damage = ArchiveHeader_Damage(header, static_cast<uint64_t>(archiveLength))) {
    DamagedArchiveExit(damage);
  }
  if (std::fseek(gRun.input, headerLength, SEEK_SET) != 0) CleanupExit(kReadError);

  // For a 1000-byte archive with flags 4 the header takes 28 bytes and the body 972; a packedSize
  // of 100 then leaves 872 coded bytes.
  const uint64_t body = static_cast<uint64_t>(archiveLength) - headerLength;
  if (lzp) std::fprintf(stderr, "LZP : ");
  std::fprintf(stderr, "Decompressing file: %s from %ld to %ld bytes with coder %d ...\n",
               FileNamePart(settings.inputName), static_cast<long>(body + 1), static_cast<long>(n), coder);
  const uint64_t codedLength = body - packedSize;

  if (settings.decompareName != nullptr) RunDecompare(settings.decompareName, runTransform);

  gRun.dataBuffer = AllocDataBuffer(n);
  if (gRun.dataBuffer == nullptr) CleanupExit(kAllocMemError);
  // Zero bytes behind the coded stream: the arithmetic decoder reads them past its end.
  const uint64_t codedBufferSize = body + kDataSpare;
  gRun.codedBuffer = AllocBuffer(codedBufferSize);
  if (gRun.codedBuffer == nullptr) CleanupExit(kAllocMemError);
  if (!ReadExactly(gRun.input, gRun.codedBuffer, packedSize)) CleanupExit(kReadError);

  // The coder reads history in front of the first literal, so data starts behind the pad.
  uint8_t* data = gRun.dataBuffer + kHistoryPad;
  uint32_t ticks = 0;  // a stored archive has no timed decoding step
  // Stored literals go straight to their final place. The damage check has already established
  // that exactly literalCount bytes follow the packed run data.
  if (coder == kStoredCoder) {
    if (!ReadExactly(gRun.input, data, literalCount)) CleanupExit(kReadError);
  } else {
    uint8_t* coded = gRun.codedBuffer + packedSize;
    if (!ReadExactly(gRun.input, coded, codedLength)) CleanupExit(kReadError);
    // Counts the zero spare as readable: the decoder starts by taking in 16 bits and may run past
    // the last coded byte.
    const uint64_t codedCapacity = codedBufferSize - packedSize;
    const CoderTableRow& row = CoderTable[coder];
    const uint32_t start = TimerTicks();
    const int decoded =
        lzp ? LZPcoder_DecodeArray(data, coded, codedCapacity, literalCount, row.decode, row.init)
            : PPMcoder_DecodeArray(data, coded, codedCapacity, literalCount, row.decode, row.init,
                                   gRun.preconditionBuffer, gRun.preconditionLength, lruFlag);
    ticks = TimerTicks() - start;
    if (decoded == 0) CleanupExit("PPMcoder_DecodeArray failed!");
  }

  if (runTransform) {
    // The runs make the result longer than the literals, so it gets a buffer of its own. No coder
    // reads it, hence no history pad.
    uint8_t* restored = AllocBuffer(static_cast<uint64_t>(n) + kDataSpare);
    if (restored == nullptr) CleanupExit("malloc failed");
    const char* damage = nullptr;
    const int ok = UnRunTransform(restored, n, data, literalCount, gRun.codedBuffer, packedSize, &damage);
    FreeBuffer(gRun.dataBuffer);
    // gRun takes over the new buffer before ok is tested, so both the failure exits and the normal
    // end find it there.
    gRun.dataBuffer = restored;
    data = restored;
    if (!ok) {
      // damage stays null when the failure was not put down to the archive's contents; the general
      // message is used then.
      if (damage != nullptr) DamagedArchiveExit(damage);
      CleanupExit("UnRunTransform failed");
    }
  }

  if (!WriteExactly(gRun.output, data, n)) CleanupExit(kWriteError);
  if (!CloseOutput()) CleanupExit(kWriteError);
  if (Crc32(data, n) != header.crc) {
    // The restored file stays for inspection, but the run has failed.
    std::fprintf(stderr, "Failed CRC32 check!\n");
    DamagedArchiveExit("the restored data fails the CRC32 check");
  }
  std::fprintf(stderr, "CRC32 checked Ok\n");

  std::printf("%-12s:", FileNamePart(settings.inputName));
  // body includes the packed run data but not the header, the same sum the compressor reports.
  PrintRatioDecoded(n, static_cast<uint32_t>(body), stdout);
  std::printf(", %ld byps\n", static_cast<long>(BytesPerSecond(n, ticks)));
  CleanupExit(nullptr);
}
