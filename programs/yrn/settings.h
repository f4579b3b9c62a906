// What one run of yrn is asked to do, as the command line says it: the operation, where outputs
// go, how files are chosen and replaced, how much is said, and the coding options; then the
// file names, in order ("-" is standard input; none at all means standard input too).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class Operation { kCompress, kRestore, kTest, kList };

struct YrnSettings {
  Operation operation = Operation::kCompress;
  bool toStandardOutput = false;       // -c
  const char* outputName = nullptr;    // -o
  bool force = false;                  // -f
  bool removeInput = false;            // --rm; -k clears it
  bool recursive = false;              // -r
  int verbosity = 1;                   // 0 with -q, -1 with -qq; 2 and more with -v
  std::string suffix = ".yrn";         // -S
  bool single = false;                 // --single: one single archive instead of a framed stream

  int coder = 9;                       // --coder
  bool lzp = false;                    // --lzp
  bool runTransform = true;            // --no-run-transform clears it
  bool bestCoder = false;              // --best
  const char* preconditionName = nullptr;  // --precondition
  int threads = 0;                     // -T; 0: one a core
  uint64_t blockSize = 0;              // -B; 0: the library's default
  bool memoryGiven = false;            // -M; otherwise the machine's default budget
  uint64_t memoryBudget = 0;           // 0: no limit

  bool help = false;                   // -h
  bool version = false;                // -V
  std::vector<const char*> files;
};
