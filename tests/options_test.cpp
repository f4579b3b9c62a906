/*
 * Checks how command line arguments turn into settings, an error text and echoed status lines. A
 * table of number texts goes straight to ParseCoderNumber, while the other tests go through Parse,
 * which puts a program name in front, runs ParseArguments with a temporary file as its status
 * stream and hands back all three results. Name fields in the settings are pointers into the
 * argument texts, so Parse keeps those texts until the program ends.
 */
#include "yurn/options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct CoderCase {
  const char* text;  // after "-c"
  bool accepted;
  int coder;
};

// GoogleTest finds this overload by argument-dependent lookup and shows a failing parameter by its
// text instead of its raw bytes.
void PrintTo(const CoderCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class CoderNumberText : public testing::TestWithParam<CoderCase> {};

TEST_P(CoderNumberText, ReadsLikeTheCLibraryWithinRange) {
  const CoderCase& c = GetParam();
  // No row expects -1, so a call that accepts a text without storing a number fails the
  // comparison.
  int coder = -1;
  EXPECT_EQ(ParseCoderNumber(c.text, &coder), c.accepted) << '"' << c.text << '"';
  if (c.accepted) {
    EXPECT_EQ(coder, c.coder);
  }
}

// Leading digits count and the rest is dropped, so 9x reads as 9. A blank or a plus sign may stand
// before 5 or 3, but a zero passes only when the text itself starts with that digit: 00 and 0q do,
// while a blank, plus or minus before 0 is refused. The range ends at 19, and the two long numbers
// must not wrap into it.
INSTANTIATE_TEST_SUITE_P(
    Examples, CoderNumberText,
    testing::Values(CoderCase{"0", true, 0}, CoderCase{"07", true, 7}, CoderCase{"19", true, 19},
                    CoderCase{"9x", true, 9}, CoderCase{" 5", true, 5}, CoderCase{"+3", true, 3},
                    CoderCase{"00", true, 0}, CoderCase{"0q", true, 0}, CoderCase{"", false, 0},
                    CoderCase{"q", false, 0}, CoderCase{"-0", false, 0}, CoderCase{"20", false, 0},
                    CoderCase{"-1", false, 0}, CoderCase{" 0", false, 0}, CoderCase{"+0", false, 0},
                    CoderCase{"99999999999999999999", false, 0}, CoderCase{"-99999999999", false, 0}));

struct Parsed {
  const char* error;
  Settings settings;
  std::string echo;
};

Parsed Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "yurn");
  static std::vector<std::vector<std::string>> keep;  // settings point into the argument texts
  keep.push_back(args);
  std::vector<char*> argv;
  // The pointers are taken from the kept copy, not from args, which dies on return. When keep
  // grows in a later call it moves the inner vectors, but their string objects stay in place on
  // the heap, so even short texts stored inside a string object keep their address.
  for (std::string& arg : keep.back()) argv.push_back(arg.data());
  std::FILE* status = std::tmpfile();
  Parsed parsed;
  parsed.error = ParseArguments(static_cast<int>(argv.size()), argv.data(), &parsed.settings, status);
  // Rewinding also makes the switch from writing to reading valid on this stream.
  std::rewind(status);
  for (int c; (c = std::fgetc(status)) != EOF;) parsed.echo.push_back(static_cast<char>(c));
  std::fclose(status);
  return parsed;
}

TEST(Arguments, DefaultsWithNamesOnly) {
  const Parsed p = Parse({"in", "out"});
  EXPECT_EQ(p.error, nullptr);
  EXPECT_EQ(p.settings.coderNumber, 9);
  EXPECT_TRUE(p.settings.runTransform);
  EXPECT_FALSE(p.settings.lzp || p.settings.lru || p.settings.help || p.settings.bestCoder);
  EXPECT_STREQ(p.settings.inputName, "in");
  EXPECT_STREQ(p.settings.outputName, "out");
  EXPECT_EQ(p.echo, "");
}

TEST(Arguments, EveryFlagEchoes) {
  const Parsed p = Parse({"-a", "-B", "-c07", "-cz", "-d", "-dcmp.bin", "-fpre.txt", "-l500", "-R", "-t3", "-x", "-y"});
  EXPECT_EQ(p.error, nullptr);
  // The bare -d gives one debug line, and -dcmp.bin gives another plus its decompare line. The
  // unknown -x does not end the parse, since -y after it still echoes.
  EXPECT_EQ(p.echo, std::string("option: do all coders, make no output\n"
                                "option: try all coders, encode with best\n"
                                "option: coder number 7, order 1\n"
                                "option: LZP coder\n"
                                "option: debug\n"
                                "option: debug\n"
                                "option: decompare with cmp.bin\n"
                                "option: precondition with pre.txt\n"
                                "option: LRU node limit \n"
                                "option: no run-transform\n"
                                "Tuning Config.. will take a while!\n"
                                "Unknown flag: x\n"
                                "option: replace an existing output file\n"));
  const Settings& s = p.settings;
  EXPECT_TRUE(s.allCoders && s.bestCoder && s.lzp && s.lru && s.tuning && s.replaceOutput);
  EXPECT_FALSE(s.runTransform);
  EXPECT_EQ(s.coderNumber, 7);  // -cz keeps the number
  EXPECT_STREQ(s.decompareName, "cmp.bin");
  EXPECT_STREQ(s.preconditionName, "pre.txt");
  EXPECT_EQ(s.inputName, nullptr);
}

TEST(Arguments, LzpKeepsTheDefaultCoderAndLaterFlagsOverride) {
  Parsed p = Parse({"-cZ", "in"});
  EXPECT_TRUE(p.settings.lzp);
  EXPECT_EQ(p.settings.coderNumber, 9);
  // Flags are read after a name too; the last coder number wins, yet both echo.
  p = Parse({"-c3", "in", "-c14"});
  EXPECT_EQ(p.settings.coderNumber, 14);
  EXPECT_EQ(p.echo, "option: coder number 3, order 5\noption: coder number 14, order 88\n");
  p = Parse({"-c0"});
  EXPECT_EQ(p.settings.coderNumber, 0);
  EXPECT_EQ(p.echo, "option: coder number 0, order 8\n");
}

TEST(Arguments, NamesAndTheirExtras) {
  // A slash starts a name, not a flag, so /b leaves bestCoder unset. The first two names are taken
  // even with -r between them, and the others are echoed as ignored and gathered in extraNames.
  const Parsed p = Parse({"/b", "-r", "second", "third", "/fourth"});
  EXPECT_STREQ(p.settings.inputName, "/b");
  EXPECT_STREQ(p.settings.outputName, "second");
  EXPECT_FALSE(p.settings.bestCoder);
  EXPECT_EQ(p.echo, "option: no run-transform\nExtra arguments: third ignored\nExtra arguments: /fourth ignored\n");
  ASSERT_EQ(p.settings.extraNames.size(), 2u);
  EXPECT_EQ(ExtraNamesError(p.settings), "More than two file names: third /fourth (yurn takes one input and one output)");
}

TEST(Arguments, WholeWordFlags) {
  Parsed p = Parse({"--restore", "in"});
  EXPECT_EQ(p.settings.inputKind, InputKind::kArchive);
  EXPECT_EQ(p.echo, "option: restore, the input must be an archive\n");
  p = Parse({"--restore", "--compress", "in"});
  EXPECT_EQ(p.settings.inputKind, InputKind::kData);
  p = Parse({"--help", "--version"});
  EXPECT_TRUE(p.settings.helpToStdout && p.settings.version);
  EXPECT_EQ(p.echo, "");
  // Anything else after two dashes is the flag '-', as the letter rule reads it; so are prefixes.
  p = Parse({"--restored", "--res", "--", "in"});
  EXPECT_EQ(p.settings.inputKind, InputKind::kBySignature);
  EXPECT_EQ(p.echo, "Unknown flag: -\nUnknown flag: -\nUnknown flag: -\n");
}

// A lone "-" names standard input or standard output; "-" with a letter stays a flag.
TEST(Arguments, LoneDashIsAName) {
  Parsed p = Parse({"-", "-"});
  EXPECT_STREQ(p.settings.inputName, "-");
  EXPECT_STREQ(p.settings.outputName, "-");
  EXPECT_EQ(p.echo, "");
  p = Parse({"in", "-", "-", "-y"});
  EXPECT_STREQ(p.settings.outputName, "-");
  EXPECT_TRUE(p.settings.replaceOutput);
  EXPECT_EQ(p.echo, "Extra arguments: - ignored\noption: replace an existing output file\n");
}

TEST(Arguments, DecompareNameNeedsAVisibleCharacter) {
  // This is a single argument with a blank after the letter, which counts as no name; -f below, by
  // contrast, stores even an empty text instead of leaving null.
  Parsed p = Parse({"-d x"});
  EXPECT_EQ(p.settings.decompareName, nullptr);
  EXPECT_EQ(p.echo, "option: debug\n");
  p = Parse({"-f"});
  EXPECT_STREQ(p.settings.preconditionName, "");
  EXPECT_EQ(p.echo, "option: precondition with \n");
}

TEST(Arguments, HelpFlags) {
  for (const char* flag : {"-h", "-H", "-?"}) {
    const Parsed p = Parse({flag, "in", "out"});
    EXPECT_TRUE(p.settings.help) << flag;
    EXPECT_EQ(p.echo, "");
  }
}

TEST(Arguments, BadCoderNumberEndsTheParse) {
  for (const char* flag : {"-c", "-cq", "-c-0", "-c20", "-Cx"}) {
    // The -r comes before the bad number and has echoed; -l and the name come after it and leave
    // no trace.
    const Parsed p = Parse({"-r", flag, "-l", "in"});
    EXPECT_STREQ(p.error, "CoderNum out of valid range") << flag;
    EXPECT_EQ(p.echo, "option: no run-transform\n") << flag;
    EXPECT_EQ(p.settings.inputName, nullptr);
  }
}

TEST(Arguments, MemoryBudgetInMebibytes) {
  struct BudgetCase {
    const char* flag;
    bool accepted;
    uint64_t mebibytes;
  };
  // The top accepted value is 2^44 - 1, since 2^44 MiB times 2^20 bytes would be 2^64 and overflow
  // 64 bits. Unlike a coder number, a budget allows no blank before it and no letters after it.
  const BudgetCase cases[] = {{"-m0", true, 0},         {"-m1", true, 1},       {"-M4096", true, 4096},
                              {"-m17592186044415", true, (uint64_t{1} << 44) - 1},
                              {"-m17592186044416", false, 0}, {"-m", false, 0},  {"-m12a", false, 0},
                              {"-m-1", false, 0},       {"-m 5", false, 0},     {"-mx", false, 0}};
  for (const BudgetCase& c : cases) {
    const Parsed p = Parse({c.flag, "in"});
    if (!c.accepted) {
      EXPECT_STREQ(p.error, kModelBudgetError) << c.flag;
      EXPECT_FALSE(p.settings.modelBudgetGiven) << c.flag;
      continue;
    }
    EXPECT_EQ(p.error, nullptr) << c.flag;
    EXPECT_TRUE(p.settings.modelBudgetGiven) << c.flag;
    EXPECT_EQ(p.settings.modelBudgetMiB, c.mebibytes) << c.flag;
    EXPECT_EQ(p.echo, "option: memory budget " + std::to_string(c.mebibytes) + " MiB\n") << c.flag;
  }
  // A zero from -m0 counts as given, so modelBudgetGiven is what tells it from an absent flag.
  EXPECT_FALSE(Parse({"in"}).settings.modelBudgetGiven);
}

}  // namespace
