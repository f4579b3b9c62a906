/*
 * Turns the command line into settings by looking each option up in one table and calling the
 * function its row holds. ArgumentReader walks the arguments once; ReadLong and ReadShortGroup
 * find the row and the value, and Apply runs the row's function. Errors come back as strings,
 * empty for success, and the first one ends the reading, with the settings made so far left in
 * place. Options act in the order given, so the later of two that set the same field wins.
 * ApplyProgramName writes some of the same fields and so must run before the parsing if options
 * are to override it.
 */
#include "yrn/arguments.h"

#include <cstring>

#include "yrn/number_text.h"
#include "yurn.h"

namespace {

// An option's effect: "" or why its value is refused.
using ApplyOption = std::string (*)(YrnSettings* settings, const char* value);

struct OptionSpec {
  char shortName;        // '\0': long only
  const char* longName;  // nullptr: short only
  // When false, apply is called with a null value and must not read it.
  bool takesValue;
  ApplyOption apply;
};

constexpr const char* kSizeForms = "K, M, G, KiB, MiB or GiB";
constexpr int kMaxThreads = 4096;

std::string Quoted(const char* value) { return std::string("'") + value + "'"; }

std::string SetThreads(YrnSettings* s, const char* value) {
  uint64_t threads = 0;
  // The range is checked while the number is still 64 bits wide, so the cast to int below cannot
  // cut it: 4096 passes, 4097 is refused.
  if (!ParseWholeNumber(value, &threads) || threads > kMaxThreads) {
    return Quoted(value) + " is not a thread count (0 to " + std::to_string(kMaxThreads) + "; 0: one a core)";
  }
  s->threads = static_cast<int>(threads);
  return "";
}

std::string SetBlockSize(YrnSettings* s, const char* value) {
  uint64_t bytes = 0;
  // 0 is refused because CodingSetup reads a block size of 0 as none chosen and uses the default.
  if (!ParseSize(value, &bytes) || bytes == 0 || bytes > YURN_MAX_BLOCK_SIZE) {
    return Quoted(value) + " is not a block size (1 byte to 4 GiB - 1, a number or one with " + kSizeForms + ")";
  }
  s->blockSize = bytes;
  return "";
}

std::string SetMemory(YrnSettings* s, const char* value) {
  uint64_t bytes = 0;
  if (!ParseSize(value, &bytes)) {
    return Quoted(value) + " is not a size (a number of bytes, or one with " + kSizeForms + "; 0: no limit)";
  }
  s->memoryBudget = bytes;
  // Tells "-M 0", no limit, from no -M at all, for which CodingSetup works out a budget from the
  // machine's limits.
  s->memoryGiven = true;
  return "";
}

std::string SetCoder(YrnSettings* s, const char* value) {
  uint64_t coder = 0;
  // The coder becomes an index below YURN_CODER_COUNT; the 19 in the message is written out by
  // hand and has to follow that count.
  if (!ParseWholeNumber(value, &coder) || coder >= YURN_CODER_COUNT) {
    return Quoted(value) + " is not a coder (0 to 19)";
  }
  s->coder = static_cast<int>(coder);
  return "";
}

std::string SetSuffix(YrnSettings* s, const char* value) {
  // A '/' would make the name with the suffix added point into another folder, and an empty suffix
  // would leave the name unchanged.
  if (*value == '\0' || std::strchr(value, '/') != nullptr) return Quoted(value) + " is not a suffix (no '/', not empty)";
  s->suffix = value;
  return "";
}

// The lambdas capture nothing, so they convert to ApplyOption; they return std::string() because a
// plain "" would give them another return type. -q and -v move the verbosity from where it stands:
// from 1, -q gives 0 and a second one -1, while -v gives 2 and a second one 3. From 0 or below, -v
// goes straight to 2.
constexpr OptionSpec kOptions[] = {
    {'z', "compress", false, [](YrnSettings* s, const char*) { s->operation = Operation::kCompress; return std::string(); }},
    {'d', "decompress", false, [](YrnSettings* s, const char*) { s->operation = Operation::kRestore; return std::string(); }},
    {'\0', "uncompress", false, [](YrnSettings* s, const char*) { s->operation = Operation::kRestore; return std::string(); }},
    {'t', "test", false, [](YrnSettings* s, const char*) { s->operation = Operation::kTest; return std::string(); }},
    {'l', "list", false, [](YrnSettings* s, const char*) { s->operation = Operation::kList; return std::string(); }},
    {'c', "stdout", false, [](YrnSettings* s, const char*) { s->toStandardOutput = true; return std::string(); }},
    {'o', nullptr, true, [](YrnSettings* s, const char* v) { s->outputName = v; return std::string(); }},
    {'k', "keep", false, [](YrnSettings* s, const char*) { s->removeInput = false; return std::string(); }},
    {'\0', "rm", false, [](YrnSettings* s, const char*) { s->removeInput = true; return std::string(); }},
    {'f', "force", false, [](YrnSettings* s, const char*) { s->force = true; return std::string(); }},
    {'r', "recursive", false, [](YrnSettings* s, const char*) { s->recursive = true; return std::string(); }},
    {'q', "quiet", false, [](YrnSettings* s, const char*) { s->verbosity = s->verbosity > 0 ? 0 : -1; return std::string(); }},
    {'v', "verbose", false, [](YrnSettings* s, const char*) { s->verbosity = s->verbosity < 1 ? 2 : s->verbosity + 1; return std::string(); }},
    {'S', "suffix", true, SetSuffix},
    {'T', "threads", true, SetThreads},
    {'B', "block-size", true, SetBlockSize},
    {'M', "memory", true, SetMemory},
    {'\0', "coder", true, SetCoder},
    {'\0', "lzp", false, [](YrnSettings* s, const char*) { s->lzp = true; return std::string(); }},
    {'\0', "no-run-transform", false, [](YrnSettings* s, const char*) { s->runTransform = false; return std::string(); }},
    {'\0', "best", false, [](YrnSettings* s, const char*) { s->bestCoder = true; return std::string(); }},
    {'D', "precondition", true, [](YrnSettings* s, const char* v) { s->preconditionName = v; return std::string(); }},
    {'\0', "single", false, [](YrnSettings* s, const char*) { s->single = true; return std::string(); }},
    {'h', "help", false, [](YrnSettings* s, const char*) { s->help = true; return std::string(); }},
    {'V', "version", false, [](YrnSettings* s, const char*) { s->version = true; return std::string(); }},
};

// name must not be '\0', which would match the first row that has only a long name; ReadShortGroup
// stops at the end of its text and so does not pass it.
const OptionSpec* FindShort(char name) {
  for (const OptionSpec& option : kOptions) {
    if (option.shortName == name) return &option;
  }
  return nullptr;
}

const OptionSpec* FindLong(const std::string& name) {
  for (const OptionSpec& option : kOptions) {
    // Only the whole name matches, not a shortened one. The null test comes first because
    // comparing a std::string with a null pointer is undefined.
    if (option.longName != nullptr && name == option.longName) return &option;
  }
  return nullptr;
}

class ArgumentReader {
 public:
  ArgumentReader(int argc, char** argv, YrnSettings* settings) : argc_(argc), argv_(argv), settings_(settings) {}

  std::string Read() {
    bool optionsEnded = false;
    // The loop has no step of its own: next_ moves here and in TakeNext, so an argument taken as a
    // value is not read again as an option or a file.
    for (next_ = 1; next_ < argc_;) {
      const char* arg = argv_[next_++];
      // A lone "-" and an empty argument count as files. Files and options may be mixed, as in "a
      // -k b", and after "--" even "-k" is a file.
      if (optionsEnded || arg[0] != '-' || arg[1] == '\0') {
        settings_->files.push_back(arg);
      } else if (std::strcmp(arg, "--") == 0) {
        optionsEnded = true;
      } else if (std::string error = arg[1] == '-' ? ReadLong(arg) : ReadShortGroup(arg); !error.empty()) {
        return error;
      }
    }
    return "";
  }

 private:
  // The next argument as an option's value, or null when there is none.
  const char* TakeNext() { return next_ < argc_ ? argv_[next_++] : nullptr; }

  // Puts the option as typed before the complaint, as in "-T: '9999' is not a thread count".
  std::string Apply(const OptionSpec& option, const std::string& shown, const char* value) {
    std::string error = option.apply(settings_, value);
    return error.empty() ? error : shown + ": " + error;
  }

  std::string ReadLong(const char* arg) {
    // The first '=' splits the argument, so a value may hold more of them: "--precondition=a=b"
    // gives the value "a=b".
    const char* equals = std::strchr(arg, '=');
    const std::string name = equals == nullptr ? std::string(arg + 2) : std::string(arg + 2, equals);
    const std::string shown = "--" + name;
    const OptionSpec* option = FindLong(name);
    if (option == nullptr) return "unknown option '" + shown + "'";
    if (!option->takesValue) {
      if (equals != nullptr) return "option '" + shown + "' takes no value";
      return Apply(*option, shown, nullptr);
    }
    // "--suffix=" gives an empty value, not a missing one, and it is SetSuffix that refuses it.
    // TakeNext accepts whatever comes next, even text that begins with '-'.
    const char* value = equals != nullptr ? equals + 1 : TakeNext();
    if (value == nullptr) return "option '" + shown + "' needs a value";
    return Apply(*option, shown, value);
  }

  std::string ReadShortGroup(const char* arg) {
    // In "-kfT4", k and f are applied in turn, then T takes "4" and ends the group. In "-kT"
    // nothing follows the T, so the next argument is its value.
    for (const char* p = arg + 1; *p != '\0'; ++p) {
      const std::string shown = std::string("-") + *p;
      const OptionSpec* option = FindShort(*p);
      if (option == nullptr) return "unknown option '" + shown + "'";
      if (!option->takesValue) {
        if (std::string error = Apply(*option, shown, nullptr); !error.empty()) return error;
        continue;
      }
      const char* value = p[1] != '\0' ? p + 1 : TakeNext();
      if (value == nullptr) return "option '" + shown + "' needs a value";
      return Apply(*option, shown, value);
    }
    return "";
  }

  int argc_;
  char** argv_;
  YrnSettings* settings_;
  int next_ = 1;
};

}  // namespace

std::string ParseYrnArguments(int argc, char** argv, YrnSettings* settings) {
  return ArgumentReader(argc, argv, settings).Read();
}

// Only the last path part counts, so "/usr/bin/yrncat" acts as yrncat; under any other name the
// settings stay as they are. argv0 must not be null.
void ApplyProgramName(const char* argv0, YrnSettings* settings) {
  const char* slash = std::strrchr(argv0, '/');
  const char* name = slash == nullptr ? argv0 : slash + 1;
  if (std::strcmp(name, "unyrn") == 0) settings->operation = Operation::kRestore;
  if (std::strcmp(name, "yrncat") == 0) {
    settings->operation = Operation::kRestore;
    settings->toStandardOutput = true;
  }
}
