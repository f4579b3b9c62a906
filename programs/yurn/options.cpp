#include "yurn/options.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>

bool ParseCoderNumber(const char* text, int* coder) {
  const char* p = text;
  while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (value < 1000) value = 10 * value + (*p - '0');  // anything past 19 is out of range anyway
  }
  if (negative) value = -value;
  if (value < 0 || value >= YURN_CODER_COUNT) return false;
  if (value == 0 && text[0] != '0') return false;
  *coder = static_cast<int>(value);
  return true;
}

bool ParseModelBudget(const char* text, uint64_t* mebibytes) {
  if (*text == '\0') return false;
  uint64_t value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = 10 * value + static_cast<uint64_t>(*p - '0');
    if (value >= (uint64_t{1} << 44)) return false;  // MiB that still fit 64-bit bytes
  }
  *mebibytes = value;
  return true;
}

namespace {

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
      if (!ParseModelBudget(rest, &settings->modelBudgetMiB)) return kModelBudgetError;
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
    if (arg[0] == '-' && arg[1] != '\0') {
      if (const char* error = ParseFlag(arg, settings, status)) return error;
    } else if (settings->inputName == nullptr) {
      settings->inputName = arg;
    } else if (settings->outputName == nullptr) {
      settings->outputName = arg;
    } else {
      std::fprintf(status, "Extra arguments: %s ignored\n", arg);
    }
  }
  return nullptr;
}

void ShowHelp(const Settings& settings, std::FILE* status, std::FILE* keys) {
  static const char* const kHelpLines[] = {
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
      "press a key more more.",
  };
  for (const char* line : kHelpLines) std::fprintf(status, "%s\n", line);
  std::fflush(status);
  std::fgetc(keys);
  std::fprintf(status, "------------------------------------------------------\n");
  std::fprintf(status, "PPM coders:\n");
  for (int coder = 0; coder < YURN_CODER_COUNT; ++coder) {
    std::fprintf(status, " %2d : ", coder);
    if (CoderOrder(coder) == kLoeOrder) {
      std::fprintf(status, "LOE");
    } else {
      std::fprintf(status, "order %d", CoderOrder(coder));
    }
    if (coder == settings.coderNumber) std::fprintf(status, " (default)");
    std::fprintf(status, "\n");
  }
  std::fprintf(status, "LOE stands for Local Order Estimation, 8 >= Order >= 1\n");
  std::fprintf(status, " -y       : replace an existing output file\n");
  std::fprintf(status, " -m<MiB>  : memory budget of the model (default: 3/4 of physical memory, -m0: none)\n");
}
