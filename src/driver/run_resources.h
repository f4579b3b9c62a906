// Everything one run owns - its four files and its buffers - kept in one place so that the
// single exit path CleanupExit can release whatever exists at any moment. Also the checked
// file operations of the run: whole reads and writes, lengths, and the same-file test.
#pragma once

#include <cstdint>
#include <cstdio>

struct RunResources {
  std::FILE* input;
  std::FILE* output;
  std::FILE* precondition;
  std::FILE* decompare;
  uint8_t* dataBuffer;          // history pad, data area, spare bytes
  uint8_t* codedBuffer;
  uint8_t* preconditionBuffer;
  uint32_t preconditionLength;
  uint8_t* decompareBuffer;
  uint8_t* scratchBuffer;       // run data of the decompare step
};

extern RunResources gRun;

constexpr const char* kAllocMemError = "AllocMem failed!";
constexpr const char* kWriteError = "Error writing output file";
constexpr const char* kReadError = "Error reading input file";

// Releases every buffer and closes every open file; with a message prints " Error : %s\n"
// and exits with 10, without prints "Standard Exit.\n" and exits with 0.
[[noreturn]] void CleanupExit(const char* message);

// Flushes and closes the output; false when anything of it could not be written.
bool CloseOutput();

// Zeroed memory of size bytes (at least one), or null.
uint8_t* AllocBuffer(uint64_t size);
void FreeBuffer(uint8_t*& buffer);

// A data buffer of n + pad + spare bytes with the history pad filled; the data area starts
// kHistoryPad bytes in.
uint8_t* AllocDataBuffer(uint32_t n);

// Length of an open file (it is left at its start), or -1 when it cannot be found.
int64_t FileLength(std::FILE* file);
bool ReadExactly(std::FILE* file, void* destination, uint64_t count);
bool WriteExactly(std::FILE* file, const void* source, uint64_t count);

// True when both names reach one existing file, however they are spelled (links included).
bool SameFile(const char* first, const char* second);
