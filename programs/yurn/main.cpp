// yurn: compresses one file into an archive, or restores the file when the input is one.
// The start of every run: banner, arguments, help, input and precondition data; then the trial
// modes, or the archive probe that picks compression or decompression.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/file_error.h"
#include "common/interrupt_signals.h"
#include "common/progress_line.h"
#include "common/standard_streams.h"
#include "yurn/input_file.h"
#include "yurn/options.h"
#include "yurn/run_paths.h"
#include "yurn/run_state.h"
#include "yurn.h"

namespace {

constexpr const char* kBanner = "YURN v9.1 - PPM file compressor with local order estimation";
constexpr size_t kSignatureBytes = 4;
constexpr const char* kNotAnArchiveError = "Not an archive: the input does not start with the archive signature";

constexpr FileMessages kInputMessages = {
    "Error opening input file", kReadError, "AllocMem failed!",
    "Input file too large: its length does not fit in 32 bits (4294967295 bytes at most)"};
constexpr FileMessages kPreconditionMessages = {"Error opening precondition file", "Error reading precondition file",
                                                "malloc failed on Precondition!",
                                                "Precondition file too large: its length does not fit in 32 bits"};

bool StartsWithSignature(const std::vector<uint8_t>& start) {
  yurn_archive_info info;
  yurn_archive_info_init(&info);
  return yurn_inspect(start.data(), start.size(), &info) != YURN_NOT_AN_ARCHIVE;
}

}  // namespace

int main(int argc, char** argv) {
  KeepStandardStreamsOpen();
  InstallInterruptHandlers();
  ProgressLine_Init(isatty(STDERR_FILENO) == 1);
  std::fprintf(stderr, "%s\n", kBanner);
  Settings settings;
  if (const char* error = ParseArguments(argc, argv, &settings, stderr)) CleanupExit(error);
  if (settings.helpToStdout || settings.version) {
    if (settings.helpToStdout) PrintHelp(settings, stdout);
    if (settings.version) PrintVersion(kBanner, stdout);
    std::exit(std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 10);
  }
  // Nothing is read or written before the names are known to be two at most.
  if (!settings.extraNames.empty()) CleanupExit(ExtraNamesError(settings).c_str());
  if (settings.help || settings.inputName == nullptr) {
    ShowHelp(settings, stderr, stdin);
    std::exit(10);
  }

  InputFile inputFile = IsStandardStream(settings.inputName) ? StandardInputOrExit(kInputMessages)
                                                             : OpenInputOrExit(settings.inputName, kInputMessages);
  gRun.inputStatus = inputFile.status;
  gRun.hasInputStatus = true;
  if (settings.preconditionName != nullptr) {
    gRun.precondition = ReadWholeFileOrExit(settings.preconditionName, kPreconditionMessages);
    gRun.hasPrecondition = true;
  }
  std::vector<uint8_t> input;
  if (settings.tuning || settings.allCoders) {
    ReadRestOrExit(inputFile, UINT32_MAX, kInputMessages, &input);
    RunTrialModes(settings, input);
  }

  // Only an input to be compressed must fit in 32 bits; the signature is read first to tell.
  ReadSomeOrExit(inputFile, kSignatureBytes, kInputMessages, &input);
  const bool archive = settings.inputKind != InputKind::kData && StartsWithSignature(input);
  if (settings.inputKind == InputKind::kArchive && !archive) CleanupExit(kNotAnArchiveError);
  ReadRestOrExit(inputFile, archive ? kNoLengthLimit : UINT32_MAX, kInputMessages, &input);
  CloseInput(&inputFile);
  if (archive) DecompressFile(settings, input);
  CompressFile(settings, input);
}
