// yurn: compresses one file into an archive, or restores the file when the input is one.
// The start of every run: banner, arguments, help, tunable defaults, input and precondition
// data; then the trial modes, or the archive probe that picks compression or decompression.
#include <cstdio>

#include "driver/archive_header.h"
#include "driver/options.h"
#include "driver/run_paths.h"
#include "driver/run_resources.h"
#include "loe/tune_params.h"

namespace {

constexpr const char* kBanner = "YURN v9.1 - PPM file compressor with local order estimation";

void ReadPreconditionOrExit(const char* name) {
  gRun.precondition = std::fopen(name, "rb");
  if (gRun.precondition == nullptr) CleanupExit("Error opening precondition file");
  const int64_t length = FileLength(gRun.precondition);
  if (length < 0) CleanupExit("Error reading precondition file");
  if (static_cast<uint64_t>(length) > UINT32_MAX) {
    CleanupExit("Precondition file too large: its length does not fit in 32 bits");
  }
  gRun.preconditionBuffer = AllocBuffer(static_cast<uint64_t>(length));
  if (gRun.preconditionBuffer == nullptr) CleanupExit("malloc failed on Precondition!");
  gRun.preconditionLength = static_cast<uint32_t>(length);
  if (!ReadExactly(gRun.precondition, gRun.preconditionBuffer, gRun.preconditionLength)) {
    CleanupExit("Error reading precondition file");
  }
  std::fclose(gRun.precondition);
  gRun.precondition = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  std::fprintf(stderr, "%s\n", kBanner);
  Settings settings;
  if (const char* error = ParseArguments(argc, argv, &settings, stderr)) CleanupExit(error);
  if (settings.help || settings.inputName == nullptr) ShowHelpAndExit(settings, stderr, stdin);
  TuneParams_Reset();

  gRun.input = std::fopen(settings.inputName, "rb");
  if (gRun.input == nullptr) CleanupExit("Error opening input file");
  if (settings.preconditionName != nullptr) ReadPreconditionOrExit(settings.preconditionName);
  if (settings.tuning || settings.allCoders) RunTrialModes(settings);

  ArchiveHeader probe;
  ReadArchiveHeader(gRun.input, &probe);
  if (probe.signature == kArchiveSignature) DecompressFile(settings, probe);
  if (std::fseek(gRun.input, 0, SEEK_SET) != 0) CleanupExit("Error reading input file");
  CompressFile(settings);
}
