// What one run of the program keeps for its whole length, in one place: the precondition data,
// the input's status (its identity and attributes) and the message of the library's last failure;
// and the single exit path CleanupExit, which removes an output not yet complete.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

struct RunState {
  std::vector<uint8_t> precondition;
  bool hasPrecondition = false;
  struct stat inputStatus = {};
  bool hasInputStatus = false;
  std::string failure;  // the message of the library's last failure
};

extern RunState gRun;

constexpr const char* kWriteError = "Error writing output file";
constexpr const char* kReadError = "Error reading input file";

// Removes an output not yet complete; with a message prints " Error : %s\n" and exits with 10,
// without prints "Standard Exit.\n" and exits with 0.
[[noreturn]] void CleanupExit(const char* message);
