/*
 * Holds the run's files and buffers in gRun and releases them on exit. std::exit does not unwind
 * the stack, so destructors of locals do not run and CleanupExit frees only what gRun points to.
 * Null pointers are harmless there, which lets it run at any stage.
 */
#include "driver/run_resources.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "support/history_pad.h"

RunResources gRun = {};

namespace {

void CloseFile(std::FILE*& file) {
  if (file != nullptr) std::fclose(file);
  file = nullptr;
}

}  // namespace

void FreeBuffer(uint8_t*& buffer) {
  std::free(buffer);
  buffer = nullptr;
}

void CleanupExit(const char* message) {
  FreeBuffer(gRun.dataBuffer);
  FreeBuffer(gRun.codedBuffer);
  FreeBuffer(gRun.preconditionBuffer);
  FreeBuffer(gRun.decompareBuffer);
  FreeBuffer(gRun.scratchBuffer);
  CloseFile(gRun.precondition);
  CloseFile(gRun.decompare);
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
  // A write that failed earlier stays in the stream's error flag, which cannot be read after
  // fclose, so ferror comes first. The close runs even when the flush failed.
  const bool flushed = std::fflush(gRun.output) == 0 && std::ferror(gRun.output) == 0;
  const bool closed = std::fclose(gRun.output) == 0;
  gRun.output = nullptr;
  return flushed && closed;
}

uint8_t* AllocBuffer(uint64_t size) {
  // calloc may return null for size 0; asking for one byte makes null mean failure only.
  if (size == 0) size = 1;
  if (size > SIZE_MAX) return nullptr;
  return static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1));
}

uint8_t* AllocDataBuffer(uint32_t n) {
  // Widening n before the additions keeps a length near 4294967295 from wrapping.
  uint8_t* buffer = AllocBuffer(static_cast<uint64_t>(n) + kHistoryPad + kDataSpare);
  if (buffer != nullptr) FillHistoryPad(buffer);
  return buffer;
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

bool SameFile(const char* first, const char* second) {
  std::error_code error;
  // With the error argument, a name that does not exist gives false instead of an exception.
  return std::filesystem::equivalent(first, second, error) && !error;
}
