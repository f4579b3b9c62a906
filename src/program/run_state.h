// What one run of the program holds open, kept in one place so that the single exit path
// CleanupExit can release whatever exists at any moment; and the checked file operations of the
// run: whole reads and writes, lengths, and the same-file test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct RunState {
  std::FILE* input = nullptr;
  std::FILE* output = nullptr;
  std::vector<uint8_t> precondition;
  bool hasPrecondition = false;
  std::string failure;  // the message of the library's last failure
};

extern RunState gRun;

constexpr const char* kWriteError = "Error writing output file";
constexpr const char* kReadError = "Error reading input file";

// Closes every open file; with a message prints " Error : %s\n" and exits with 10, without
// prints "Standard Exit.\n" and exits with 0.
[[noreturn]] void CleanupExit(const char* message);

// Flushes and closes the output; false when anything of it could not be written.
bool CloseOutput();

// Length of an open file (it is left at its start), or -1 when it cannot be found.
int64_t FileLength(std::FILE* file);
bool ReadExactly(std::FILE* file, void* destination, uint64_t count);
bool WriteExactly(std::FILE* file, const void* source, uint64_t count);
// The whole of an open file of length bytes, from its start.
enum class ReadResult { kRead, kNoMemory, kReadError };
ReadResult ReadWhole(std::FILE* file, uint64_t length, std::vector<uint8_t>* bytes);

// True when both names reach one existing file, however they are spelled (links included).
bool SameFile(const char* first, const char* second);
// Ends the run when the output name reaches the file behind other (read later or now).
void RefuseSameFileOrExit(const char* outputName, const char* otherName, const char* what);
