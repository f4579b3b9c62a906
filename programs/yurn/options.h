// The command line: `[flags] <infile> <outfile>`. Only '-' starts a flag; its second
// character picks the flag in either case and the rest of the argument belongs to it, except for
// the whole words --restore, --compress, --help and --version. File names fill the input, then
// the output; further names are reported and kept, for the run to refuse; a lone "-" is a name
// (standard input or output). Every flag echoes itself on the status stream. The help screen
// lists the coders.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "yurn.h"

// The coder list's order column: 8..0 for coders 0..8, 88 for those that choose their order
// per byte (LOE).
constexpr int kLoeOrder = 88;
constexpr int kFirstLoeCoder = 9;
constexpr int CoderOrder(int coder) { return coder < kFirstLoeCoder ? kFirstLoeCoder - 1 - coder : kLoeOrder; }

// What the input is taken for: an archive when it starts with a signature (the default), or
// what --restore or --compress says.
enum class InputKind { kBySignature, kArchive, kData };

struct Settings {
  int coderNumber = YURN_DEFAULT_CODER;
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
  std::vector<const char*> extraNames;  // the names after the second, which the run refuses
  InputKind inputKind = InputKind::kBySignature;
  bool helpToStdout = false;  // --help
  bool version = false;       // --version
  bool modelBudgetGiven = false;  // -m<MiB>; otherwise the default of machine_resources.h
  uint64_t modelBudgetMiB = 0;    // 0: no limit
};

constexpr const char* kModelBudgetError = "The memory budget must be a number of MiB: -m<MiB>";

// The text after "-m": decimal digits only, a whole number of MiB below 2^44.
bool ParseModelBudget(const char* text, uint64_t* mebibytes);

constexpr const char* kCoderRangeError = "CoderNum out of valid range";

// The run's refusal of more than two file names, naming the extra ones.
std::string ExtraNamesError(const Settings& settings);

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
// The same screen for --help, on out and without the wait for a key.
void PrintHelp(const Settings& settings, std::FILE* out);
// The banner and the library's version for --version, on out.
void PrintVersion(const char* banner, std::FILE* out);
