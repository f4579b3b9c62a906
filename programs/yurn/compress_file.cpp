#include <cstdio>
#include <vector>

#include "driver/report.h"
#include "yurn/output_file.h"
#include "yurn/output_guard.h"
#include "yurn/progress_line.h"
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
    archive.resize(yurn_compress_bound(input.size()));
  } catch (const std::bad_alloc&) {
    CleanupExit("AllocMem failed!");
  }
  const yurn_options options =
      RunOptions(settings, input.capacity() + archive.capacity() + CompressionWorkBytes(input.size()));
  size_t archiveSize = 0;
  const uint32_t start = TimerTicks();
  const int status = yurn_compress(input.data(), input.size(), archive.data(), archive.size(), &archiveSize, &options);
  const uint32_t ticks = TimerTicks() - start;
  if (status != YURN_OK) FailedCallExit(status);

  WriteOutputOrExit(archive.data(), archiveSize);
  CommitOutputOrExit();

  struct yurn_archive_info info;
  yurn_archive_info(archive.data(), archiveSize, &info);
  const uint32_t n = static_cast<uint32_t>(input.size());
  ProgressLine_Clear(stderr);
  std::FILE* result = ResultStream();
  std::fprintf(result, "%-12s:", FileNamePart(settings.inputName));
  std::fputs(RatioText(n, static_cast<uint32_t>(archiveSize - info.header_size)).c_str(), result);
  std::fprintf(result, ", %ld byps\n", static_cast<long>(BytesPerSecond(n, ticks)));
  std::fflush(result);
  CleanupExit(nullptr);
}
