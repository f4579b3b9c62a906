// yurn: compresses one file into an archive, or restores the file when the input is one.
// The start of every run: banner, arguments, help, input and precondition data; then the trial
// modes, or the archive probe that picks compression or decompression.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "program/options.h"
#include "program/run_paths.h"
#include "program/run_state.h"
#include "yurn.h"

namespace {

constexpr const char* kBanner = "YURN v9.1 - PPM file compressor with local order estimation";
constexpr size_t kSignatureBytes = 4;
constexpr const char* kTooLarge = "Input file too large: its length does not fit in 32 bits (4294967295 bytes at most)";

void ReadPreconditionOrExit(const char* name) {
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) CleanupExit("Error opening precondition file");
  const int64_t length = FileLength(file);
  const bool tooLarge = length >= 0 && static_cast<uint64_t>(length) > UINT32_MAX;
  const ReadResult read = length < 0 || tooLarge ? ReadResult::kReadError
                                                 : ReadWhole(file, static_cast<uint64_t>(length), &gRun.precondition);
  std::fclose(file);
  if (tooLarge) CleanupExit("Precondition file too large: its length does not fit in 32 bits");
  if (read == ReadResult::kNoMemory) CleanupExit("malloc failed on Precondition!");
  if (read != ReadResult::kRead) CleanupExit("Error reading precondition file");
  gRun.hasPrecondition = true;
}

// True when the open input starts with the archive signature; reads no more than the signature.
bool StartsWithSignature(std::FILE* input) {
  unsigned char start[kSignatureBytes] = {};
  const size_t got = std::fread(start, 1, sizeof start, input);
  struct yurn_archive_info info;
  return yurn_archive_info(start, got, &info) != YURN_NOT_AN_ARCHIVE;
}

// The whole input; an input that is to be compressed must fit in 32 bits.
std::vector<uint8_t> ReadInputOrExit(bool archive) {
  const int64_t length = FileLength(gRun.input);
  if (length < 0) CleanupExit(kReadError);
  if (!archive && static_cast<uint64_t>(length) > UINT32_MAX) CleanupExit(kTooLarge);
  std::vector<uint8_t> bytes;
  const ReadResult read = ReadWhole(gRun.input, static_cast<uint64_t>(length), &bytes);
  if (read == ReadResult::kNoMemory) CleanupExit("AllocMem failed!");
  if (read != ReadResult::kRead) CleanupExit(kReadError);
  std::fclose(gRun.input);
  gRun.input = nullptr;
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  std::fprintf(stderr, "%s\n", kBanner);
  Settings settings;
  if (const char* error = ParseArguments(argc, argv, &settings, stderr)) CleanupExit(error);
  if (settings.help || settings.inputName == nullptr) {
    ShowHelp(settings, stderr, stdin);
    std::exit(10);
  }

  gRun.input = std::fopen(settings.inputName, "rb");
  if (gRun.input == nullptr) CleanupExit("Error opening input file");
  if (settings.preconditionName != nullptr) ReadPreconditionOrExit(settings.preconditionName);
  if (settings.tuning || settings.allCoders) RunTrialModes(settings, ReadInputOrExit(false));

  const bool archive = StartsWithSignature(gRun.input);
  const std::vector<uint8_t> input = ReadInputOrExit(archive);
  if (archive) DecompressFile(settings, input);
  CompressFile(settings, input);
}
