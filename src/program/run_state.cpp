#include "program/run_state.h"

#include <cstdlib>
#include <filesystem>
#include <new>
#include <system_error>

RunState gRun;

namespace {

void CloseFile(std::FILE*& file) {
  if (file != nullptr) std::fclose(file);
  file = nullptr;
}

}  // namespace

void CleanupExit(const char* message) {
  CloseFile(gRun.input);
  CloseFile(gRun.output);
  if (message != nullptr) {
    std::fprintf(stderr, " Error : %s\n", message);
    std::exit(10);
  }
  std::fprintf(stderr, "Standard Exit.\n");
  std::exit(0);
}

bool CloseOutput() {
  if (gRun.output == nullptr) return true;
  const bool flushed = std::fflush(gRun.output) == 0 && std::ferror(gRun.output) == 0;
  const bool closed = std::fclose(gRun.output) == 0;
  gRun.output = nullptr;
  return flushed && closed;
}

int64_t FileLength(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  const long length = std::ftell(file);
  if (std::fseek(file, 0, SEEK_SET) != 0) return -1;
  return length;
}

bool ReadExactly(std::FILE* file, void* destination, uint64_t count) {
  if (count == 0) return true;
  return std::fread(destination, 1, static_cast<size_t>(count), file) == count;
}

bool WriteExactly(std::FILE* file, const void* source, uint64_t count) {
  if (count == 0) return true;
  return std::fwrite(source, 1, static_cast<size_t>(count), file) == count;
}

ReadResult ReadWhole(std::FILE* file, uint64_t length, std::vector<uint8_t>* bytes) {
  if (length > SIZE_MAX) return ReadResult::kNoMemory;
  try {
    bytes->assign(static_cast<size_t>(length), 0);
  } catch (const std::bad_alloc&) {
    return ReadResult::kNoMemory;
  }
  if (std::fseek(file, 0, SEEK_SET) != 0 || !ReadExactly(file, bytes->data(), length)) return ReadResult::kReadError;
  return ReadResult::kRead;
}

bool SameFile(const char* first, const char* second) {
  std::error_code error;
  return std::filesystem::equivalent(first, second, error) && !error;
}

void RefuseSameFileOrExit(const char* outputName, const char* otherName, const char* what) {
  if (otherName == nullptr || !SameFile(outputName, otherName)) return;
  static std::string message;
  message = std::string("Output file ") + outputName + " is the " + what + " file itself";
  CleanupExit(message.c_str());
}
