#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/progress_line.h"
#include "yurn/decompare.h"
#include "yurn/output_guard.h"
#include "yurn/run_output.h"
#include "yurn/run_paths.h"
#include "yurn/run_state.h"

namespace {

constexpr const char* kFailedRestoreSuffix = ".crc-failed";
constexpr const char* kPreconditionUnexpected =
    "File was encoded without a preconditioning file: restore it without -f";

[[noreturn]] void DamagedArchiveExit(const char* what) {
  static std::string message;
  message = std::string("Damaged archive: ") + what;
  CleanupExit(message.c_str());
}

// The header's refusals: every check of the header itself, then the precondition test, all
// before any output exists.
void CheckHeaderOrExit(int status, const yurn_archive_info& info, const Settings& settings) {
  if (status == YURN_UNKNOWN_CODER) CleanupExit("CoderNum out of valid range");
  if (status == YURN_DAMAGED_ARCHIVE) DamagedArchiveExit(info.problem);
  // A framed stream's headers are walked before any output exists: one cut short is refused here.
  if (status == YURN_TRUNCATED) DamagedArchiveExit(info.problem);
  const bool primed = (info.flags & YURN_FLAG_PRECONDITION) != 0;
  if (primed && settings.preconditionName == nullptr) {
    CleanupExit(" File was encoded with a precoditioning file.\n You must supply the same file to the decoder");
  }
  if (!primed && settings.preconditionName != nullptr) CleanupExit(kPreconditionUnexpected);
}

// A restore that fails its CRC32 never replaces a file that was there: the restored bytes go
// beside it, under a name the error line gives.
[[noreturn]] void KeepBesideExit(const char* outputName) {
  const char* kept = CommitOutputBesideOrExit(kFailedRestoreSuffix);
  static std::string message;
  message = (gRun.failure.empty() ? std::string(yurn_status_text(YURN_CRC_MISMATCH)) : gRun.failure) +
            " (the restored bytes are in " + kept + "; " + outputName + " is as it was)";
  CleanupExit(message.c_str());
}

// A single archive of stored data is restored without a model: no budget to work out.
bool NeedsModel(const yurn_archive_info& info) {
  return info.kind != YURN_KIND_SINGLE || info.coder != YURN_CODER_STORED;
}

}  // namespace

void DecompressFile(const Settings& settings, const std::vector<uint8_t>& archive) {
  yurn_archive_info info;
  yurn_archive_info_init(&info);
  const int headerStatus = yurn_inspect(archive.data(), archive.size(), &info);
  std::fprintf(stderr, "Got YURN Signature in input file\n");
  if (headerStatus == YURN_OTHER_VERSION) CleanupExit("File encoded by different version. Not compatible.");
  // A revision byte past the end would read as another revision.
  if (headerStatus == YURN_DAMAGED_ARCHIVE && info.header_size > archive.size()) DamagedArchiveExit(info.problem);
  // Revisions are a single archive's; a framed stream's frames are checked as they are restored.
  if (info.kind == YURN_KIND_SINGLE && info.revision != 1) {
    std::fprintf(stderr, "Encoded by same version, different revision : Ok\n");
  }
  CheckHeaderOrExit(headerStatus, info, settings);

  const char* outputName = settings.outputName;
  if (outputName == nullptr) {
    std::fprintf(stderr, "No output specified, using %s\n", kDefaultDecodedName);
    outputName = kDefaultDecodedName;
  }
  GuardOutputOrExit(outputName, settings, true);
  CreateOutputOrExit(outputName);

  const uint64_t body = archive.size() - info.header_size;
  if ((info.flags & YURN_FLAG_LZP) != 0) std::fprintf(stderr, "LZP : ");
  std::fprintf(stderr, "Decompressing file: %s from %ld to %ld bytes with coder %d ...\n",
               yurn_trial_name_part(settings.inputName), static_cast<long>(body + 1), static_cast<long>(info.original_size),
               info.coder);
  if (settings.decompareName != nullptr) {
    RunDecompare(settings.decompareName, (info.flags & YURN_FLAG_RUN_TRANSFORM) != 0);
  }

  // The restore writes every byte it reports, so the buffer starts uninitialised.
  const size_t capacity = static_cast<size_t>(info.original_size);
  std::unique_ptr<uint8_t[]> restored;
  try {
    restored = std::make_unique_for_overwrite<uint8_t[]>(capacity == 0 ? 1 : capacity);
  } catch (const std::bad_alloc&) {
    CleanupExit("AllocMem failed!");
  }
  const yurn_options options =
      RunOptions(settings, archive.capacity() + capacity + RestoreWorkBytes(info.literal_count), NeedsModel(info));
  const yurn_trial_hooks hooks = RunHooks(settings);
  size_t restoredSize = 0;
  const uint32_t start = yurn_trial_ticks();
  const int status = yurn_trial_restore(archive.data(), archive.size(), restored.get(), capacity, &restoredSize,
                                        &options, &hooks);
  const uint32_t ticks = yurn_trial_ticks() - start;
  // A single archive's restore that fails its CRC32 is kept all the same, for inspection; the run
  // fails. A framed stream's restore stops at its damaged frame and leaves nothing.
  const bool kept = status == YURN_CRC_MISMATCH && info.kind == YURN_KIND_SINGLE;
  if (status != YURN_OK && !kept) FailedCallExit(status);
  WriteOutputOrExit(restored.get(), restoredSize);
  if (kept && OutputReplacesAFile()) KeepBesideExit(outputName);
  CommitOutputOrExit();
  if (status != YURN_OK) FailedCallExit(status);

  const uint32_t n = static_cast<uint32_t>(restoredSize);
  char line[kResultLineSize];
  ProgressLine_Clear(stderr);
  std::FILE* result = ResultStream();
  std::fputs(yurn_trial_result_line(line, sizeof line, settings.inputName, n, static_cast<uint32_t>(body), 1, ticks),
             result);
  std::fflush(result);
  CleanupExit(nullptr);
}
