/*
 * Compresses an input already in memory into a single archive, writes and commits it, then prints
 * the result line. Each failure ends the process on the way, and so does success at the last line,
 * so control does not return to the caller.
 */
#include <cstdio>
#include <vector>

#include "common/progress_line.h"
#include "yurn/output_guard.h"
#include "yurn/run_output.h"
#include "yurn/run_paths.h"
#include "yurn/run_state.h"

void CompressFile(const Settings& settings, const std::vector<uint8_t>& input) {
  const char* outputName = settings.outputName;
  if (outputName == nullptr) {
    std::fprintf(stderr, "No output specified, using %s\n", kDefaultEncodedName);
    outputName = kDefaultEncodedName;
  }
  GuardOutputOrExit(outputName, settings, false);
  CreateOutputOrExit(outputName);

  std::vector<uint8_t> archive;
  try {
    // Sized for the library's bound on the compressed length, since the archive is made in one
    // call with no chance to enlarge the buffer.
    archive.resize(yurn_compress_bound(input.size()));
  } catch (const std::bad_alloc&) {
    CleanupExit("AllocMem failed!");
  }
  // The buffers are counted by capacity, the memory they really occupy, which can be more than
  // their size.
  const yurn_options options =
      RunOptions(settings, input.capacity() + archive.capacity() + CompressionWorkBytes(input.size()));
  const yurn_trial_hooks hooks = RunHooks(settings);
  size_t archiveSize = 0;
  const uint32_t start = yurn_trial_ticks();
  const int status = yurn_trial_compress(input.data(), input.size(), archive.data(), archive.size(), &archiveSize,
                                         &options, &hooks);
  // Unsigned subtraction stays right when the counter wraps once: from 4294967290 to 10 gives 16.
  const uint32_t ticks = yurn_trial_ticks() - start;
  if (status != YURN_OK) FailedCallExit(status);

  WriteOutputOrExit(archive.data(), archiveSize);
  // The commit comes only after the whole archive is written, and the result line only after the
  // commit, so no result is printed for an output that failed.
  CommitOutputOrExit();

  yurn_archive_info info;
  yurn_archive_info_init(&info);
  yurn_inspect(archive.data(), archiveSize, &info);
  const uint32_t n = static_cast<uint32_t>(input.size());
  // The header's size is read back from the finished archive, so the result line gets the length
  // without it.
  const uint32_t body = static_cast<uint32_t>(archiveSize - info.header_size);
  char line[kResultLineSize];
  ProgressLine_Clear(stderr);
  std::FILE* result = ResultStream();
  std::fputs(yurn_trial_result_line(line, sizeof line, settings.inputName, n, body, 0, ticks), result);
  std::fflush(result);
  CleanupExit(nullptr);
}
