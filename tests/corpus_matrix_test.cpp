// Every corpus file through the program with the coders that stand for the three kinds (the
// default LOE coder, order 8 with the match model, order 4, order 0), each with and without
// the run transform and under LZP; and all twenty coders on two small files. Each case
// compresses, restores and compares.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "helpers/run_yurn.h"

namespace {

const char* const kCorpusFiles[] = {
    "canterbury/alice29.txt", "canterbury/asyoulik.txt", "canterbury/cp.html",  "canterbury/fields.c",
    "canterbury/grammar.lsp", "canterbury/kennedy.xls",  "canterbury/lcet10.txt", "canterbury/plrabn12.txt",
    "canterbury/ptt5",        "canterbury/sum",          "canterbury/xargs.1",   "artificial/a.txt",
    "artificial/aaa.txt",     "artificial/alphabet.txt", "artificial/random.txt"};

struct Case {
  std::string file;
  std::string flags;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  const char* const kFlagSets[] = {"-cZ",    "-cZ -r", "-c0", "-c0 -r", "-c0 -cZ", "-c4",
                                   "-c4 -r", "-c4 -cZ", "-c8", "-c8 -r", "-c8 -cZ"};
  for (const char* file : kCorpusFiles) {
    for (const char* flags : kFlagSets) cases.push_back({file, flags});
  }
  for (const char* file : {"canterbury/fields.c", "canterbury/xargs.1"}) {
    for (int coder = 0; coder < 20; ++coder) {
      if (coder == 0 || coder == 4 || coder == 8) continue;  // in the table above
      cases.push_back({file, "-c" + std::to_string(coder)});
      cases.push_back({file, "-c" + std::to_string(coder) + " -r -cZ"});
    }
  }
  return cases;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

class CorpusMatrix : public testing::TestWithParam<Case> {};

TEST_P(CorpusMatrix, RestoresTheInput) {
  ScratchDir dir;
  const std::string input = (SharedDir() / "corpus" / GetParam().file).string();
  std::vector<std::string> args = Words(GetParam().flags);
  args.push_back(input);
  args.push_back(dir / "archive");
  const YurnRun encode = RunYurn(args);
  ASSERT_TRUE(encode.exited && encode.exitCode == 0) << encode.err;
  const YurnRun decode = RunYurn({dir / "archive", dir / "restored"});
  ASSERT_TRUE(decode.exited && decode.exitCode == 0) << decode.err;
  EXPECT_NE(decode.err.find("CRC32 checked Ok"), std::string::npos);
  EXPECT_TRUE(ReadBytes(dir / "restored") == ReadBytes(input)) << "restored bytes differ";
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusMatrix, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name = info.param.file + info.param.flags;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
