// The trial modes through the library: the coder lists of -a and -b with their choice, and the
// grid search of -t, both on real codings and with a stand-in coding step whose sizes are known;
// and -a and -b once through the program.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "driver/coder_table.h"
#include "driver/report.h"
#include "driver/trial_modes.h"
#include "helpers/run_yurn.h"
#include "loe/tune_params.h"
#include "support/history_pad.h"

namespace {

const std::string kShared = YURN_SHARED_DIR "/";

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a report helper prints, as text.
template <class Print>
std::string Printed(Print print) {
  std::FILE* file = std::tmpfile();
  print(file);
  std::fflush(file);
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(file);
  return text;
}
std::string Ratio(uint32_t raw, uint32_t packed) {
  return Printed([&](std::FILE* f) { PrintRatio(raw, packed, f); });
}
std::string Bpb(uint32_t raw, uint32_t packed) {
  return Printed([&](std::FILE* f) { PrintBpb(raw, packed, f); });
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The literals of one input laid out as the driver lays them out, without the run transform.
class TrialData {
 public:
  TrialData(const char* name, std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
    data_.assign(bytes_.size() + kHistoryPad + kDataSpare, 0);
    FillHistoryPad(data_.data());
    if (!bytes_.empty()) std::memcpy(data_.data() + kHistoryPad, bytes_.data(), bytes_.size());
    out_.assign(bytes_.size() + 210000, 0);
    input_ = {name,        static_cast<uint32_t>(bytes_.size()), data_.data() + kHistoryPad,
              static_cast<uint32_t>(bytes_.size()), 0, out_.data(), out_.size(), nullptr, 0, 0};
  }
  const TrialInput& input() const { return input_; }
  uint32_t n() const { return input_.literalCount; }

 private:
  std::vector<uint8_t> bytes_, data_, out_;
  TrialInput input_{};
};

class TrialModes : public ::testing::Test {
 protected:
  void SetUp() override { TuneParams_Reset(); }
  void TearDown() override { TuneParams_Reset(); }
};

TEST_F(TrialModes, AllCodersListsTheLoeCodersWithTheirSizesAndRates) {
  TrialData fields("c:\\data\\fields.c", ReadFile(kShared + "corpus/canterbury/fields.c"));
  testing::internal::CaptureStdout();
  Trial_AllCoders(fields.input());
  const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
  ASSERT_EQ(lines.size(), 23u);
  EXPECT_EQ(lines[0], "=====================");
  for (int coder = 9; coder <= 19; ++coder) {
    const std::string& line = lines[static_cast<size_t>(1 + 2 * (coder - 9))];
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "C%2d:O88: fields.c:", coder);
    const uint32_t size = Trial_Encode(fields.input(), coder);
    const std::string expected = prefix + Ratio(fields.n(), size + 1) + ", ";
    EXPECT_EQ(line.substr(0, expected.size()), expected);
    EXPECT_EQ(line.substr(line.size() - 5), " byps");
    EXPECT_EQ(lines[static_cast<size_t>(2 + 2 * (coder - 9))], "=====================");
  }
}

TEST_F(TrialModes, AllCodersCountsExpansionAsOneByteMoreAndReportsFailures) {
  TrialData random("random4k.bin", ReadFile(kShared + "vectors/inputs/random4k.bin"));
  testing::internal::CaptureStdout();
  Trial_AllCoders(random.input());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Occurrences(out, Ratio(4096, 4096 + 2)), 11);

  TrialData empty("empty", {});
  testing::internal::CaptureStdout();
  Trial_AllCoders(empty.input());
  const std::string failed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Occurrences(failed, ": empty   :PPMcoder_EncodeArray failed!, "), 11);
}

// The two best-coder archives: the search picks the archive's coder.
TEST_F(TrialModes, BestCoderPicksTheSmallestWithTiesToTheLowerNumber) {
  struct Case {
    const char* input;
    const char* name;
    int winner;
  };
  // fields.c: coders 10 and 12 tie at the smallest size.
  for (const Case& c : {Case{"corpus/canterbury/fields.c", "fields.c", 10}, Case{"vectors/inputs/words.txt", "words.txt", 5}}) {
    TrialData data(c.name, ReadFile(kShared + c.input));
    bool lzp = true;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int chosen = Trial_BestCoder(data.input(), &lzp);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
    EXPECT_EQ(chosen, c.winner) << c.name;
    EXPECT_FALSE(lzp);
    EXPECT_EQ(err.substr(0, 22), "=====================\n");
    EXPECT_TRUE(EndsWith(err, "Coder " + std::to_string(c.winner) + " chosen\n"));
    ASSERT_EQ(lines.size(), 20u);
    for (int coder = 0; coder < 20; ++coder) {
      char prefix[40];
      std::snprintf(prefix, sizeof prefix, "PPM C%2d:O%2d: %-8s:", coder, CoderTable[coder].order, c.name);
      uint32_t size = Trial_Encode(data.input(), coder);
      if (size > data.n()) size = data.n() + 1;
      EXPECT_EQ(lines[static_cast<size_t>(coder)], prefix + Ratio(data.n(), size + 1));
    }
  }
  TrialData fields("fields.c", ReadFile(kShared + "corpus/canterbury/fields.c"));
  EXPECT_EQ(Trial_Encode(fields.input(), 10), Trial_Encode(fields.input(), 12));
  const std::vector<uint8_t> fieldsArchive = ReadFile(kShared + "vectors/archives/fields.c.b.yrn");
  const std::vector<uint8_t> wordsArchive = ReadFile(kShared + "vectors/archives/words.txt.b.yrn");
  EXPECT_EQ(fieldsArchive.at(6), 10);
  EXPECT_EQ(wordsArchive.at(6), 5);
}

TEST_F(TrialModes, BestCoderFallsBackToCoderZeroWhenEveryCoderExpands) {
  TrialData random("random4k.bin", ReadFile(kShared + "vectors/inputs/random4k.bin"));
  bool lzp = true;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(Trial_BestCoder(random.input(), &lzp), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Occurrences(testing::internal::GetCapturedStdout(), Ratio(4096, 4096 + 2)), 20);
  EXPECT_FALSE(lzp);  // the trials succeeded, they just did not pay
}

TEST_F(TrialModes, BestCoderKeepsTheLzpFlagWhenEveryTrialFails) {
  TrialData empty("empty", {});
  bool lzp = true;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(Trial_BestCoder(empty.input(), &lzp), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(lzp);
  EXPECT_EQ(Occurrences(err, "PPMcoder_EncodeArray failed!"), 20);
  EXPECT_EQ(Lines(out).size(), 20u);
}

struct TuneRun {
  std::string out, err;
};

TuneRun Tune(const TrialInput& input, int coder, TrialEncodeFn encode = Trial_Encode) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Trial_TuneWith(input, coder, encode);
  TuneRun run;
  run.err = testing::internal::GetCapturedStderr();
  run.out = testing::internal::GetCapturedStdout();
  return run;
}

std::string FinalRows(int32_t p, int32_t e, int32_t q, int32_t b) {
  return "loe P weight = " + std::to_string(p) + "\nloe E weight = " + std::to_string(e) +
         "\nloe 1-P weight = " + std::to_string(q) + "\nloe byte size = " + std::to_string(b) + "\n";
}

TEST_F(TrialModes, TuningTheDefaultCoderMakesOnePassAndChangesNothing) {
  TrialData grammar("grammar.lsp", ReadFile(kShared + "corpus/canterbury/grammar.lsp"));
  const uint32_t size = Trial_Encode(grammar.input(), 9);
  const TuneRun run = Tune(grammar.input(), 9);
  EXPECT_EQ(Occurrences(run.err, "Another pass.."), 1);
  EXPECT_EQ(run.out, "Tuning grammar.lsp improved " + Bpb(grammar.n(), size + 1) + " to " +
                         Bpb(grammar.n(), size + 1) + "\n" + FinalRows(30, 1, 15, 20));
  EXPECT_EQ(gLoePWeight, 30);
  EXPECT_EQ(gLoeByteSize, 20);
}

TEST_F(TrialModes, TuningCoder10MovesTheParametersAndShrinksTheOutput) {
  TrialData fields("fields.c", ReadFile(kShared + "corpus/canterbury/fields.c"));
  const uint32_t before = Trial_Encode(fields.input(), 10);
  const TuneRun run = Tune(fields.input(), 10);
  EXPECT_GE(Occurrences(run.err, "Another pass.."), 2);
  const TuneParam* rows = TuneParams();
  const std::string found = FinalRows(rows[0].current, rows[1].current, rows[2].current, rows[3].current);
  EXPECT_NE(found, FinalRows(30, 1, 15, 20));
  // The variables hold the values found, and coding with them gives the reported best size.
  EXPECT_EQ(gLoePWeight, rows[0].current);
  EXPECT_EQ(gLoeQWeight, rows[2].current);
  const uint32_t after = Trial_Encode(fields.input(), 10);
  EXPECT_LT(after, before);
  EXPECT_EQ(run.out, "Tuning fields.c improved " + Bpb(fields.n(), before + 1) + " to " + Bpb(fields.n(), after + 1) +
                         "\n" + found);
}

TEST_F(TrialModes, TuningFewerThanEightBytesMakesOnePassWithEqualSizes) {
  TrialData seven("seven.bin", ReadFile(kShared + "vectors/inputs/seven.bin"));
  ASSERT_EQ(seven.n(), 7u);
  const TuneRun run = Tune(seven.input(), 10);
  EXPECT_EQ(Occurrences(run.err, "Another pass.."), 1);
  EXPECT_EQ(run.out, "Tuning seven.bin improved " + Bpb(7, 8) + " to " + Bpb(7, 8) + "\n" + FinalRows(30, 1, 15, 20));
}

// A stand-in coding step: sizes depend on the P weight alone, smallest at 40, and the value 50
// fails. It records the four variables of every call.
struct Call {
  int32_t p, e, q, b;
  bool operator==(const Call&) const = default;
};
std::vector<Call> gCalls;
uint32_t FakeEncode(const TrialInput&, int) {
  gCalls.push_back({gLoePWeight, gLoeEWeight, gLoeQWeight, gLoeByteSize});
  if (gLoePWeight == 50) return 0;
  return 1000 + static_cast<uint32_t>(std::abs(gLoePWeight - 40));
}

TEST_F(TrialModes, TuningSearchesTheGridAndNarrowsTheRangeAroundTheBest) {
  TrialData grammar("grammar.lsp", ReadFile(kShared + "corpus/canterbury/grammar.lsp"));
  gCalls.clear();
  const TuneRun run = Tune(grammar.input(), 10, FakeEncode);

  // First pass: every row starts from its current value, then its grid over the full range
  // with steps 10, 5, 7 and 7, leaving out the value that is already the best.
  std::vector<Call> expected = {{30, 1, 15, 20}, {20, 1, 15, 20}, {40, 1, 15, 20}, {50, 1, 15, 20}, {60, 1, 15, 20}};
  for (int32_t e : {1, 0, 5, 10, 15, 20}) expected.push_back({40, e, 15, 20});
  for (int32_t q : {15, 0, 7, 14, 21, 28}) expected.push_back({40, 1, q, 20});
  for (int32_t b : {20, 0, 7, 14, 21, 28}) expected.push_back({40, 1, 15, b});
  // Second pass: P weight 40 narrowed the range to 30..47, searched in steps of 4; E weight's
  // range 0..6 in steps of the minimum step 1.
  expected.push_back({40, 1, 15, 20});
  for (int32_t p : {30, 34, 38, 42, 46}) expected.push_back({p, 1, 15, 20});
  expected.push_back({40, 1, 15, 20});
  for (int32_t e : {0, 2, 3, 4, 5, 6}) expected.push_back({40, e, 15, 20});
  ASSERT_GE(gCalls.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(gCalls[i], expected[i]) << "call " << i << ": " << gCalls[i].p << " " << gCalls[i].e << " "
                                      << gCalls[i].q << " " << gCalls[i].b;

  EXPECT_EQ(Occurrences(run.err, "Another pass.."), 2);  // nothing moves in the second pass
  EXPECT_EQ(Occurrences(run.err, "PPMcoder_EncodeArray failed!\ntuning: loe P weight = 50\n"), 1);
  const TuneParam* rows = TuneParams();
  EXPECT_EQ(rows[0].current, 40);
  EXPECT_EQ(rows[0].low, 36);  // 40 - floor(17 / 4)
  EXPECT_EQ(rows[0].high, 42);  // 40 + floor((47 - 36) / 4)
  EXPECT_EQ(gLoePWeight, 40);

  const uint32_t n = grammar.n();
  EXPECT_EQ(run.err.find("initially : grammar.lsp : 3721 -> 1010 = " + Bpb(n, 1011) + "\n"), 15u);
  EXPECT_NE(run.err.find("best for: loe P weight = 40 : at " + Bpb(n, 1001) + "\n"), std::string::npos);
  EXPECT_TRUE(EndsWith(run.err, "\ndone tuning! final report:\n---------------------------------------\n"));
  EXPECT_EQ(run.out, "Tuning grammar.lsp improved " + Bpb(n, 1011) + " to " + Bpb(n, 1001) + "\n" +
                         FinalRows(40, 1, 15, 20));
}

// Through the program: the streams, the exit and the archive that -b leaves.
TEST(TrialModesProgram, AllCodersAndBestCoderRunsOfTheProgram) {
  ScratchDir scratch;
  const std::string fields = (SharedDir() / "corpus/canterbury/fields.c").string();
  const YurnRun all = RunYurn({"-a", fields, scratch / "never"});
  ASSERT_TRUE(all.exited);
  EXPECT_EQ(all.exitCode, 0);
  EXPECT_TRUE(EndsWith(all.err, "Standard Exit.\n"));
  EXPECT_FALSE(std::filesystem::exists(scratch / "never"));
  std::vector<std::string> coderLines;
  for (const std::string& line : Lines(all.out))
    if (line.rfind("C", 0) == 0) coderLines.push_back(line.substr(0, 8));
  EXPECT_EQ(coderLines, (std::vector<std::string>{"C 9:O88:", "C10:O88:", "C11:O88:", "C12:O88:", "C13:O88:",
                                                  "C14:O88:", "C15:O88:", "C16:O88:", "C17:O88:", "C18:O88:",
                                                  "C19:O88:"}));

  const YurnRun best = RunYurn({"-b", (SharedDir() / "vectors/inputs/words.txt").string(), scratch / "w.yrn"});
  ASSERT_TRUE(best.exited);
  EXPECT_EQ(best.exitCode, 0);
  EXPECT_EQ(Occurrences(best.out, "PPM C"), 20);
  EXPECT_EQ(Occurrences(best.err, "Coder 5 chosen\n"), 1);
  EXPECT_TRUE(ReadBytes(scratch / "w.yrn") == ReadBytes(SharedDir() / "vectors/archives/words.txt.b.yrn"));
}

}  // namespace
