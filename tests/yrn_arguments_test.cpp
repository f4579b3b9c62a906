// yrn's command line: option forms (grouped, attached and separate values, long with '=' or
// the next argument, "--"), numbers and sizes, the names the program is started under, and
// the refusals of unknown and malformed options.
#include "yrn/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "yrn/number_text.h"

namespace {

struct Parsed {
  std::string error;
  YrnSettings settings;
};

Parsed Parse(std::vector<std::string> args, const char* programName = "yrn") {
  args.insert(args.begin(), programName);
  static std::vector<std::vector<std::string>> keep;  // settings point into the argument texts
  keep.push_back(args);
  std::vector<char*> argv;
  for (std::string& arg : keep.back()) argv.push_back(arg.data());
  Parsed parsed;
  ApplyProgramName(argv[0], &parsed.settings);
  parsed.error = ParseYrnArguments(static_cast<int>(argv.size()), argv.data(), &parsed.settings);
  return parsed;
}

std::vector<std::string> Files(const Parsed& parsed) {
  return std::vector<std::string>(parsed.settings.files.begin(), parsed.settings.files.end());
}

TEST(YrnArguments, DefaultsKeepTheInputAndCompressWithCoderNine) {
  const Parsed p = Parse({"a", "b"});
  EXPECT_EQ(p.error, "");
  const YrnSettings& s = p.settings;
  EXPECT_EQ(s.operation, Operation::kCompress);
  EXPECT_FALSE(s.removeInput || s.force || s.toStandardOutput || s.recursive || s.single);
  EXPECT_EQ(s.coder, 9);
  EXPECT_TRUE(s.runTransform);
  EXPECT_EQ(s.threads, 0);
  EXPECT_EQ(s.suffix, ".yrn");
  EXPECT_EQ(Files(p), (std::vector<std::string>{"a", "b"}));
}

TEST(YrnArguments, ShortOptionsGroupAndTakeTheirValues) {
  struct FormCase {
    std::vector<std::string> args;
    int threads;
    std::vector<std::string> files;
  };
  const std::vector<FormCase> cases = {
      {{"-T4", "x"}, 4, {"x"}},
      {{"-T", "4", "x"}, 4, {"x"}},
      {{"--threads=4", "x"}, 4, {"x"}},
      {{"--threads", "4", "x"}, 4, {"x"}},
      {{"-dcT4", "x"}, 4, {"x"}},
      {{"-dcT", "4", "x"}, 4, {"x"}},
      {{"x", "-T0", "-", "y"}, 0, {"x", "-", "y"}},
      {{"--", "-T4", "-d"}, 0, {"-T4", "-d"}},
  };
  for (const FormCase& c : cases) {
    const Parsed p = Parse(c.args);
    EXPECT_EQ(p.error, "") << c.args[0];
    EXPECT_EQ(p.settings.threads, c.threads) << c.args[0];
    EXPECT_EQ(Files(p), c.files) << c.args[0];
  }
  const Parsed grouped = Parse({"-dcfkqo", "out", "in"});
  EXPECT_EQ(grouped.settings.operation, Operation::kRestore);
  EXPECT_TRUE(grouped.settings.toStandardOutput && grouped.settings.force);
  EXPECT_EQ(grouped.settings.verbosity, 0);
  EXPECT_STREQ(grouped.settings.outputName, "out");
  EXPECT_EQ(Files(grouped), std::vector<std::string>{"in"});
}

TEST(YrnArguments, EveryLongOption) {
  const Parsed p = Parse({"--decompress", "--stdout", "--force", "--rm", "--recursive", "--verbose", "--verbose",
                          "--suffix=.y", "--block-size=1MiB", "--memory", "2G", "--coder=19", "--lzp",
                          "--no-run-transform", "--best", "--precondition", "dict", "--single"});
  EXPECT_EQ(p.error, "");
  const YrnSettings& s = p.settings;
  EXPECT_EQ(s.operation, Operation::kRestore);
  EXPECT_TRUE(s.toStandardOutput && s.force && s.removeInput && s.recursive && s.lzp && s.bestCoder && s.single);
  EXPECT_FALSE(s.runTransform);
  EXPECT_EQ(s.verbosity, 3);
  EXPECT_EQ(s.suffix, ".y");
  EXPECT_EQ(s.blockSize, 1u << 20);
  EXPECT_TRUE(s.memoryGiven);
  EXPECT_EQ(s.memoryBudget, 2ull << 30);
  EXPECT_EQ(s.coder, 19);
  EXPECT_STREQ(s.preconditionName, "dict");
  // The later of -k and --rm wins, and so on for every option.
  EXPECT_FALSE(Parse({"--rm", "-k"}).settings.removeInput);
  EXPECT_EQ(Parse({"-d", "-z"}).settings.operation, Operation::kCompress);
  EXPECT_EQ(Parse({"-l", "-t"}).settings.operation, Operation::kTest);
  EXPECT_EQ(Parse({"--uncompress"}).settings.operation, Operation::kRestore);
  EXPECT_EQ(Parse({"-tq", "-v"}).settings.verbosity, 2);
  EXPECT_EQ(Parse({"-qq"}).settings.verbosity, -1);
  EXPECT_EQ(Parse({"-qqq", "-vv"}).settings.verbosity, 3);
}

TEST(YrnArguments, ProgramNamesPickTheOperation) {
  EXPECT_EQ(Parse({}, "/usr/bin/unyrn").settings.operation, Operation::kRestore);
  const Parsed cat = Parse({}, "yrncat");
  EXPECT_EQ(cat.settings.operation, Operation::kRestore);
  EXPECT_TRUE(cat.settings.toStandardOutput);
  EXPECT_EQ(Parse({"-z"}, "unyrn").settings.operation, Operation::kCompress);
  EXPECT_EQ(Parse({}, "./yrn").settings.operation, Operation::kCompress);
}

TEST(YrnArguments, RefusedOptionsSayWhatIsWrong) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"-dx"}, "unknown option '-x'"},
      {{"--thread=2"}, "unknown option '--thread'"},
      {{"-T"}, "option '-T' needs a value"},
      {{"--threads"}, "option '--threads' needs a value"},
      {{"--force=yes"}, "option '--force' takes no value"},
      {{"-T", "-1"}, "-T: '-1' is not a thread count (0 to 4096; 0: one a core)"},
      {{"--threads=4097"}, "--threads: '4097' is not a thread count (0 to 4096; 0: one a core)"},
      {{"-T", "2x"}, "-T: '2x' is not a thread count (0 to 4096; 0: one a core)"},
      {{"-B", "0"}, "-B: '0' is not a block size (1 byte to 4 GiB - 1, a number or one with K, M, G, KiB, MiB or GiB)"},
      {{"-B4G"}, "-B: '4G' is not a block size (1 byte to 4 GiB - 1, a number or one with K, M, G, KiB, MiB or GiB)"},
      {{"-M", "1x"}, "-M: '1x' is not a size (a number of bytes, or one with K, M, G, KiB, MiB or GiB; 0: no limit)"},
      {{"--memory="}, "--memory: '' is not a size (a number of bytes, or one with K, M, G, KiB, MiB or GiB; 0: no limit)"},
      {{"--coder=20"}, "--coder: '20' is not a coder (0 to 19)"},
      {{"--coder", "-1"}, "--coder: '-1' is not a coder (0 to 19)"},
      {{"-S", ""}, "-S: '' is not a suffix (no '/', not empty)"},
      {{"-S", "a/b"}, "-S: 'a/b' is not a suffix (no '/', not empty)"},
  };
  for (const auto& [args, error] : cases) EXPECT_EQ(Parse(args).error, error) << args[0];
  // A value that starts with '-' is still the value.
  EXPECT_STREQ(Parse({"-o", "-x"}).settings.outputName, "-x");
}

TEST(YrnNumbers, SizesTakeBinarySuffixes) {
  struct SizeCase {
    const char* text;
    bool accepted;
    uint64_t bytes;
  };
  const SizeCase cases[] = {
      {"0", true, 0},           {"1", true, 1},           {"1K", true, 1024},     {"1KiB", true, 1024},
      {"3M", true, 3u << 20},   {"3MiB", true, 3u << 20}, {"2G", true, 2ull << 30}, {"2GiB", true, 2ull << 30},
      {"18446744073709551615", true, UINT64_MAX},         {"18446744073709551616", false, 0},
      {"17179869183G", true, 17179869183ull << 30},        {"17179869184G", false, 0},
      {"", false, 0},           {"K", false, 0},          {"1k", false, 0},       {"1KB", false, 0},
      {"1 K", false, 0},        {"-1", false, 0},         {"+1", false, 0},       {"1.5M", false, 0},
      {"1Ki", false, 0},        {"1MiBx", false, 0},
  };
  for (const SizeCase& c : cases) {
    uint64_t bytes = 12345;
    EXPECT_EQ(ParseSize(c.text, &bytes), c.accepted) << c.text;
    if (c.accepted) {
      EXPECT_EQ(bytes, c.bytes) << c.text;
    }
  }
  uint64_t value = 0;
  EXPECT_TRUE(ParseWholeNumber("007", &value));
  EXPECT_EQ(value, 7u);
  EXPECT_FALSE(ParseWholeNumber("7K", &value));
  EXPECT_FALSE(ParseWholeNumber("", &value));
}

}  // namespace
