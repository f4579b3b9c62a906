/*
 * Turns the command line into a Settings and prints the help and version texts. ParseArguments
 * walks argv once: an argument starting with '-' goes first to ParseWord, which knows the whole
 * words, then to ParseFlag, which switches on one letter and passes the text after it to
 * ParseCoderNumber or ParseModelBudget where a number is due. Whatever is left fills the name
 * fields. Nothing here opens a file or ends the run; an error is a constant message returned to
 * the caller. The names in Settings point into argv, so argv must outlive it.
 */
#include "yurn/options.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "yurn.h"

// Leaves coder untouched on failure. "+12x" gives 12, since reading stops at the x; "-3" and "20"
// are refused by the range test.
bool ParseCoderNumber(const char* text, int* coder) {
  const char* p = text;
  while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // The test comes before the step, so value stops at 9999 at most: 99999 goes 9, 99, 999, 9999
    // and stays there. A long run of digits cannot overflow and is still refused.
    if (value < 1000) value = 10 * value + (*p - '0');  // anything past 19 is out of range anyway
  }
  if (negative) value = -value;
  if (value < 0 || value >= YURN_CODER_COUNT) return false;
  // Text without digits also ends with value 0, so the first character tells "-c0" from a bare
  // "-c" or "-cx". "-0" and "+0" are refused by the same test.
  if (value == 0 && text[0] != '0') return false;
  *coder = static_cast<int>(value);
  return true;
}

// Stricter than ParseCoderNumber: a blank, a sign or a trailing letter fails the whole text.
// mebibytes is written only on success.
bool ParseModelBudget(const char* text, uint64_t* mebibytes) {
  if (*text == '\0') return false;
  uint64_t value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    // value is below 2^44 before each step, so ten times it plus a digit stays below 2^48 and
    // cannot wrap before the limit is tested. Below that limit, RunOptions can shift the result
    // left by 20 bits without losing any.
    value = 10 * value + static_cast<uint64_t>(*p - '0');
    if (value >= (uint64_t{1} << 44)) return false;  // MiB that still fit 64-bit bytes
  }
  *mebibytes = value;
  return true;
}

namespace {

// The whole words that are flags; any other "--..." is the flag '-' of the letter rule.
bool ParseWord(const char* arg, Settings* settings, std::FILE* status) {
  // The match is exact, case included: "--Help" returns false and ends in ParseFlag as an unknown
  // flag. --restore and --compress set the same field, so the later one wins.
  if (std::strcmp(arg, "--restore") == 0) {
    settings->inputKind = InputKind::kArchive;
    std::fprintf(status, "option: restore, the input must be an archive\n");
  } else if (std::strcmp(arg, "--compress") == 0) {
    settings->inputKind = InputKind::kData;
    std::fprintf(status, "option: compress, whatever the input holds\n");
  } else if (std::strcmp(arg, "--help") == 0) {
    settings->helpToStdout = true;
  } else if (std::strcmp(arg, "--version") == 0) {
    settings->version = true;
  } else {
    return false;
  }
  return true;
}

// Needs an argument of at least two characters, which ParseArguments ensures; rest is then at
// worst the empty string. Returns null unless the flag's number is bad.
const char* ParseFlag(const char* arg, Settings* settings, std::FILE* status) {
  const char* rest = arg + 2;
  switch (std::toupper(static_cast<unsigned char>(arg[1]))) {
    case 'H':
    case '?':
      settings->help = true;
      break;
    case 'A':
      settings->allCoders = true;
      std::fprintf(status, "option: do all coders, make no output\n");
      break;
    case 'B':
      settings->bestCoder = true;
      std::fprintf(status, "option: try all coders, encode with best\n");
      break;
    case 'C':
      // Z is tested before the number, because ParseCoderNumber would refuse it. The coder number
      // keeps its value, so -c5 and -cZ can be combined.
      if (std::toupper(static_cast<unsigned char>(rest[0])) == 'Z') {
        settings->lzp = true;
        std::fprintf(status, "option: LZP coder\n");
        break;
      }
      if (!ParseCoderNumber(rest, &settings->coderNumber)) return kCoderRangeError;
      std::fprintf(status, "option: coder number %d, order %d\n", settings->coderNumber,
                   CoderOrder(settings->coderNumber));
      break;
    case 'D':
      std::fprintf(status, "option: debug\n");
      // The name counts only if its first character is above the blank; a bare -d leaves
      // decompareName null.
      if (static_cast<unsigned char>(rest[0]) > 32) {
        settings->decompareName = rest;
        std::fprintf(status, "option: decompare with %s\n", rest);
      }
      break;
    case 'F':
      settings->preconditionName = rest;
      std::fprintf(status, "option: precondition with %s\n", rest);
      break;
    case 'L':
      settings->lru = true;
      std::fprintf(status, "option: LRU node limit \n");
      break;
    case 'M':
      // A bad budget ends the parse just as a bad coder number does.
      if (!ParseModelBudget(rest, &settings->modelBudgetMiB)) return kModelBudgetError;
      // Needed beside the value because -m0 is a valid request for no limit, which the number
      // alone would not tell from an absent flag.
      settings->modelBudgetGiven = true;
      std::fprintf(status, "option: memory budget %llu MiB\n", static_cast<unsigned long long>(settings->modelBudgetMiB));
      break;
    case 'R':
      settings->runTransform = false;
      std::fprintf(status, "option: no run-transform\n");
      break;
    case 'T':
      settings->tuning = true;
      std::fprintf(status, "Tuning Config.. will take a while!\n");
      break;
    case 'Y':
      settings->replaceOutput = true;
      std::fprintf(status, "option: replace an existing output file\n");
      break;
    // An unknown letter is reported but is not an error: parsing goes on with the next argument.
    default:
      std::fprintf(status, "Unknown flag: %c\n", arg[1]);
      break;
  }
  return nullptr;
}

}  // namespace

const char* ParseArguments(int argc, char** argv, Settings* settings, std::FILE* status) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // A lone "-" fails the second test and so is taken as a file name.
    if (arg[0] == '-' && arg[1] != '\0') {
      // Whole words come first, since ParseFlag would see only the second '-' of "--help".
      if (ParseWord(arg, settings, status)) continue;
      if (const char* error = ParseFlag(arg, settings, status)) return error;
    } else if (settings->inputName == nullptr) {
      settings->inputName = arg;
    } else if (settings->outputName == nullptr) {
      settings->outputName = arg;
    } else {
      std::fprintf(status, "Extra arguments: %s ignored\n", arg);
      settings->extraNames.push_back(arg);
    }
  }
  return nullptr;
}

std::string ExtraNamesError(const Settings& settings) {
  std::string names;
  // The separator is skipped while names is empty: extra names c and d give "c d".
  for (const char* name : settings.extraNames) names += std::string(names.empty() ? "" : " ") + name;
  return "More than two file names: " + names + " (yurn takes one input and one output)";
}

namespace {

constexpr const char* kHelpLines[] = {
    "Usage : YURN [flags] <infile> <outfile>",
    " decoding done automatically when <infile> is packed",
    "------------------------------------------------------",
    "Flags: ( precede with a - or / )",
    " -c<#>    : use PPM coder <#>",
    " -cZ      : use LZP coder (on top of PPM)",
    " -f<name> : pre-condition PPM with file <name>",
    " -l[#]    : limit memory use with LRU, optional # of nodes",
    " -r       : don't do runtransform",
    " -b       : try all coders, encode with best",
    " -d[name] : debug (for testing) (with decompare optional)",
    " -a       : run all coders, produces no output (for testing)",
    " -t<#>    : set tune_param to # (for testing)",
    "Note: most flags apply to Encoder only",
    "------------------------------------------------------",
};

// Kept apart from kHelpLines because the coder list is printed between the two.
constexpr const char* kExtensionLines[] = {
    " -y       : replace an existing output file",
    " -m<MiB>  : memory budget of the model (default: 3/4 of physical memory, -m0: none)",
    " --restore  : restore; an input that is not an archive is an error",
    " --compress : compress whatever the input holds, an archive too",
    " --help, --version : this screen, or the version, on standard output",
};

void PrintCoderList(const Settings& settings, std::FILE* stream) {
  std::fprintf(stream, "------------------------------------------------------\n");
  std::fprintf(stream, "PPM coders:\n");
  for (int coder = 0; coder < YURN_CODER_COUNT; ++coder) {
    std::fprintf(stream, " %2d : ", coder);
    // Coder 3 shows as order 5 and coder 8 as order 0; from coder 9 on the line says LOE.
    if (CoderOrder(coder) == kLoeOrder) {
      std::fprintf(stream, "LOE");
    } else {
      std::fprintf(stream, "order %d", CoderOrder(coder));
    }
    if (coder == settings.coderNumber) std::fprintf(stream, " (default)");
    std::fprintf(stream, "\n");
  }
  std::fprintf(stream, "LOE stands for Local Order Estimation, 8 >= Order >= 1\n");
}

}  // namespace

void ShowHelp(const Settings& settings, std::FILE* status, std::FILE* keys) {
  for (const char* line : kHelpLines) std::fprintf(status, "%s\n", line);
  std::fprintf(status, "press a key more more.\n");
  // The prompt must be visible before the read blocks.
  std::fflush(status);
  // The result is ignored, so end of input also lets the help go on.
  std::fgetc(keys);
  PrintCoderList(settings, status);
  // The flags of this version follow the screen as it has always been.
  for (const char* line : kExtensionLines) std::fprintf(status, "%s\n", line);
}

void PrintHelp(const Settings& settings, std::FILE* out) {
  for (const char* line : kHelpLines) std::fprintf(out, "%s\n", line);
  PrintCoderList(settings, out);
  for (const char* line : kExtensionLines) std::fprintf(out, "%s\n", line);
}

void PrintVersion(const char* banner, std::FILE* out) {
  std::fprintf(out, "%s\nlibrary %s\n", banner, yurn_version_string());
}
