// The command line: `[flags] <infile> <outfile>`. Only '-' starts a flag; its second
// character picks the flag in either case and the rest of the argument belongs to it. File
// names fill the input, then the output; further names are reported and dropped; a lone "-" is
// a name (standard input or output). Every flag echoes itself on the status stream. The help
// screen lists the coders.
#pragma once

#include <cstdio>

#include "driver/coder_table.h"

struct Settings {
  int coderNumber = kDefaultCoder;
  bool lzp = false;
  bool runTransform = true;
  bool lru = false;
  const char* preconditionName = nullptr;
  const char* decompareName = nullptr;
  bool help = false;
  bool allCoders = false;
  bool bestCoder = false;
  bool tuning = false;
  bool replaceOutput = false;  // -y: an existing output file may be replaced
  const char* inputName = nullptr;
  const char* outputName = nullptr;
  bool modelBudgetGiven = false;  // -m<MiB>; otherwise the default of machine_resources.h
  uint64_t modelBudgetMiB = 0;    // 0: no limit
};

constexpr const char* kModelBudgetError = "The memory budget must be a number of MiB: -m<MiB>";

// The text after "-m": decimal digits only, a whole number of MiB below 2^44.
bool ParseModelBudget(const char* text, uint64_t* mebibytes);

constexpr const char* kCoderRangeError = "CoderNum out of valid range";

// The text after "-c" (not Z): a decimal number as the C library reads one (leading blanks,
// an optional sign, digits up to the first other character, none giving 0). False unless it
// lies in 0..19, and 0 counts only when the text starts with the digit 0.
bool ParseCoderNumber(const char* text, int* coder);

// Reads argv[1..argc-1] into settings, echoing each flag on status. Returns null, or the
// error message that ends the run (a bad -c; the arguments after it are not read).
const char* ParseArguments(int argc, char** argv, Settings* settings, std::FILE* status);

// The help screen on status, one character read from keys, the coder list (the run then ends
// with exit code 10).
void ShowHelp(const Settings& settings, std::FILE* status, std::FILE* keys);
