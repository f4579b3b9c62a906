// The trial modes through the library: the coder lists of -a and -b with their choice, and the
// grid search of -t, both on real codings and with a stand-in coding step whose sizes are known;
// and -a and -b once through the program.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <algorithm>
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
#include "helpers/captured_report.h"
#include "helpers/run_yurn.h"
#include "support/history_pad.h"

using namespace yurn;

namespace {

const std::string kShared = YURN_SHARED_DIR "/";

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Ratio(uint32_t raw, uint32_t packed) { return RatioText(raw, packed); }
std::string Bpb(uint32_t raw, uint32_t packed) { return BpbText(raw, packed); }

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

// The literals of one input laid out as the driver lays them out, without the run transform,
// reporting into a capture; the trials run on the given number of threads.
class TrialData {
 public:
  TrialData(const char* name, std::vector<uint8_t> bytes, int threads = 4) : bytes_(std::move(bytes)) {
    data_.assign(bytes_.size() + kHistoryPad + kDataSpare, 0);
    FillHistoryPad(data_.data());
    if (!bytes_.empty()) std::memcpy(data_.data() + kHistoryPad, bytes_.data(), bytes_.size());
    out_.assign(bytes_.size() + 210000, 0);
    input_ = {name, static_cast<uint32_t>(bytes_.size()), data_.data() + kHistoryPad,
              static_cast<uint32_t>(bytes_.size()), 0, out_.size(), nullptr, 0, 0, report.sink(), threads};
  }
  const TrialInput& input() const { return input_; }
  uint32_t n() const { return input_.literalCount; }
  // One coding on the calling thread, reporting nothing.
  uint32_t Encode(int coder, const ScoreWeights& weights = kDefaultScoreWeights) {
    return Trial_Encode(input_, coder, weights, out_.data(), nullptr);
  }

  CapturedReport report;

 private:
  std::vector<uint8_t> bytes_, data_, out_;
  TrialInput input_{};
};

// The rows of a table with the byte rate, which depends on the clock, cut off.
std::string WithoutRates(const std::string& table) {
  std::string out;
  for (const std::string& line : Lines(table)) {
    const size_t rate = line.find(", ");
    out += (rate == std::string::npos ? line : line.substr(0, rate)) + "\n";
  }
  return out;
}

TEST(TrialModes, AllCodersListsTheLoeCodersWithTheirSizesAndRates) {
  TrialData fields("c:\\data\\fields.c", ReadFile(kShared + "corpus/canterbury/fields.c"));
  Trial_AllCoders(fields.input());
  const std::vector<std::string> lines = Lines(fields.report.table);
  ASSERT_EQ(lines.size(), 23u);
  EXPECT_EQ(lines[0], "=====================");
  for (int coder = 9; coder <= 19; ++coder) {
    const std::string& line = lines[static_cast<size_t>(1 + 2 * (coder - 9))];
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "C%2d:O88: fields.c:", coder);
    const uint32_t size = fields.Encode(coder);
    const std::string expected = prefix + Ratio(fields.n(), size + 1) + ", ";
    EXPECT_EQ(line.substr(0, expected.size()), expected);
    EXPECT_EQ(line.substr(line.size() - 5), " byps");
    EXPECT_EQ(lines[static_cast<size_t>(2 + 2 * (coder - 9))], "=====================");
  }
}

TEST(TrialModes, AllCodersCountsExpansionAsOneByteMoreAndReportsFailures) {
  TrialData random("random4k.bin", ReadFile(kShared + "vectors/inputs/random4k.bin"));
  Trial_AllCoders(random.input());
  EXPECT_EQ(Occurrences(random.report.table, Ratio(4096, 4096 + 2)), 11);

  TrialData empty("empty", {});
  Trial_AllCoders(empty.input());
  EXPECT_EQ(Occurrences(empty.report.table, ": empty   :PPMcoder_EncodeArray failed!, "), 11);
}

// Trials on several threads report exactly what one after another would: the same progress,
// the same rows, in the same order.
TEST(TrialModes, ThreadsReportWhatTrialsInTurnReport) {
  const std::vector<uint8_t> bytes = ReadFile(kShared + "corpus/canterbury/grammar.lsp");
  TrialData inTurn("grammar.lsp", bytes, 1);
  TrialData parallel("grammar.lsp", bytes, 8);
  Trial_AllCoders(inTurn.input());
  Trial_AllCoders(parallel.input());
  EXPECT_EQ(parallel.report.status, inTurn.report.status);
  EXPECT_EQ(WithoutRates(parallel.report.table), WithoutRates(inTurn.report.table));
  EXPECT_NE(inTurn.report.status.find("0/3721\r1024/3721\r"), std::string::npos);

  bool lzp = true;
  for (TrialData* data : {&inTurn, &parallel}) data->report.status.clear(), data->report.table.clear();
  const BestCoder one = Trial_BestCoder(inTurn.input(), &lzp);
  const BestCoder many = Trial_BestCoder(parallel.input(), &lzp);
  EXPECT_EQ(many.coder, one.coder);
  ASSERT_EQ(many.size, one.size);
  EXPECT_TRUE(std::equal(one.stream.begin(), one.stream.begin() + one.size, many.stream.begin()));
  EXPECT_EQ(parallel.report.status, inTurn.report.status);
  EXPECT_EQ(parallel.report.table, inTurn.report.table);
}

// The two best-coder archives: the search picks the archive's coder.
TEST(TrialModes, BestCoderPicksTheSmallestWithTiesToTheLowerNumber) {
  struct Case {
    const char* input;
    const char* name;
    int winner;
  };
  // fields.c: coders 10 and 12 tie at the smallest size.
  for (const Case& c : {Case{"corpus/canterbury/fields.c", "fields.c", 10}, Case{"vectors/inputs/words.txt", "words.txt", 5}}) {
    TrialData data(c.name, ReadFile(kShared + c.input));
    bool lzp = true;
    const BestCoder best = Trial_BestCoder(data.input(), &lzp);
    const std::string& err = data.report.status;
    const std::vector<std::string> lines = Lines(data.report.table);
    EXPECT_EQ(best.coder, c.winner) << c.name;
    // The winner's stream and report are those of coding it on its own.
    ASSERT_EQ(best.size, data.Encode(c.winner));
    CapturedReport again;
    std::vector<uint8_t> out(data.input().outCapacity);
    Trial_Encode(data.input(), c.winner, kDefaultScoreWeights, out.data(), again.sink());
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + best.size, best.stream.begin()));
    CapturedReport replayed;
    best.log->Replay(replayed.sink());
    EXPECT_EQ(replayed.status, again.status);
    EXPECT_FALSE(lzp);
    EXPECT_EQ(err.substr(0, 22), "=====================\n");
    EXPECT_TRUE(EndsWith(err, "Coder " + std::to_string(c.winner) + " chosen\n"));
    ASSERT_EQ(lines.size(), 20u);
    for (int coder = 0; coder < 20; ++coder) {
      char prefix[40];
      std::snprintf(prefix, sizeof prefix, "PPM C%2d:O%2d: %-8s:", coder, CoderTable[coder].order, c.name);
      uint32_t size = data.Encode(coder);
      if (size > data.n()) size = data.n() + 1;
      EXPECT_EQ(lines[static_cast<size_t>(coder)], prefix + Ratio(data.n(), size + 1));
    }
  }
  TrialData fields("fields.c", ReadFile(kShared + "corpus/canterbury/fields.c"));
  EXPECT_EQ(fields.Encode(10), fields.Encode(12));
  const std::vector<uint8_t> fieldsArchive = ReadFile(kShared + "vectors/archives/fields.c.b.yrn");
  const std::vector<uint8_t> wordsArchive = ReadFile(kShared + "vectors/archives/words.txt.b.yrn");
  EXPECT_EQ(fieldsArchive.at(6), 10);
  EXPECT_EQ(wordsArchive.at(6), 5);
}

TEST(TrialModes, BestCoderFallsBackToCoderZeroWhenEveryCoderExpands) {
  TrialData random("random4k.bin", ReadFile(kShared + "vectors/inputs/random4k.bin"));
  bool lzp = true;
  EXPECT_EQ(Trial_BestCoder(random.input(), &lzp).coder, 0);
  EXPECT_EQ(Occurrences(random.report.table, Ratio(4096, 4096 + 2)), 20);
  EXPECT_FALSE(lzp);  // the trials succeeded, they just did not pay
}

TEST(TrialModes, BestCoderKeepsTheLzpFlagWhenEveryTrialFails) {
  TrialData empty("empty", {});
  bool lzp = true;
  const BestCoder best = Trial_BestCoder(empty.input(), &lzp);
  EXPECT_EQ(best.coder, 0);
  EXPECT_EQ(best.size, 0u);
  EXPECT_TRUE(lzp);
  EXPECT_EQ(Occurrences(empty.report.status, "PPMcoder_EncodeArray failed!"), 20);
  EXPECT_EQ(Lines(empty.report.table).size(), 20u);
}

struct TuneRun {
  std::string out, err;
};

TuneRun Tune(TrialData& data, int coder, TrialEncodeFn encode = Trial_Encode) {
  data.report.status.clear();
  data.report.table.clear();
  Trial_TuneWith(data.input(), coder, encode);
  return {data.report.table, data.report.status};
}

std::string FinalRows(int32_t p, int32_t e, int32_t q, int32_t b) {
  return "loe P weight = " + std::to_string(p) + "\nloe E weight = " + std::to_string(e) +
         "\nloe 1-P weight = " + std::to_string(q) + "\nloe byte size = " + std::to_string(b) + "\n";
}

// The weights of the final table.
ScoreWeights FinalWeights(const std::string& out) {
  ScoreWeights weights = {};
  for (const std::string& line : Lines(out)) {
    const size_t at = line.find(" = ");
    if (at == std::string::npos) continue;
    const int32_t value = std::atoi(line.c_str() + at + 3);
    const std::string name = line.substr(0, at);
    if (name == "loe P weight") weights.pWeight = value;
    if (name == "loe E weight") weights.eWeight = value;
    if (name == "loe 1-P weight") weights.qWeight = value;
    if (name == "loe byte size") weights.byteSize = value;
  }
  return weights;
}

TEST(TrialModes, TuningTheDefaultCoderMakesOnePassAndChangesNothing) {
  TrialData grammar("grammar.lsp", ReadFile(kShared + "corpus/canterbury/grammar.lsp"));
  const uint32_t size = grammar.Encode(9);
  const TuneRun run = Tune(grammar, 9);
  EXPECT_EQ(Occurrences(run.err, "Another pass.."), 1);
  EXPECT_EQ(run.out, "Tuning grammar.lsp improved " + Bpb(grammar.n(), size + 1) + " to " +
                         Bpb(grammar.n(), size + 1) + "\n" + FinalRows(30, 1, 15, 20));
}

TEST(TrialModes, TuningCoder10MovesTheParametersAndShrinksTheOutput) {
  TrialData fields("fields.c", ReadFile(kShared + "corpus/canterbury/fields.c"));
  const uint32_t before = fields.Encode(10);
  const TuneRun run = Tune(fields, 10);
  EXPECT_GE(Occurrences(run.err, "Another pass.."), 2);
  const ScoreWeights found = FinalWeights(run.out);
  const std::string rows = FinalRows(found.pWeight, found.eWeight, found.qWeight, found.byteSize);
  EXPECT_NE(rows, FinalRows(30, 1, 15, 20));
  // Coding with the values found gives the reported best size.
  const uint32_t after = fields.Encode(10, found);
  EXPECT_LT(after, before);
  EXPECT_EQ(run.out, "Tuning fields.c improved " + Bpb(fields.n(), before + 1) + " to " + Bpb(fields.n(), after + 1) +
                         "\n" + rows);
  // The search on one thread reports the same.
  TrialData inTurn("fields.c", ReadFile(kShared + "corpus/canterbury/fields.c"), 1);
  const TuneRun single = Tune(inTurn, 10);
  EXPECT_EQ(single.err, run.err);
  EXPECT_EQ(single.out, run.out);
}

TEST(TrialModes, TuningFewerThanEightBytesMakesOnePassWithEqualSizes) {
  TrialData seven("seven.bin", ReadFile(kShared + "vectors/inputs/seven.bin"));
  ASSERT_EQ(seven.n(), 7u);
  const TuneRun run = Tune(seven, 10);
  EXPECT_EQ(Occurrences(run.err, "Another pass.."), 1);
  EXPECT_EQ(run.out, "Tuning seven.bin improved " + Bpb(7, 8) + " to " + Bpb(7, 8) + "\n" + FinalRows(30, 1, 15, 20));
}

// A stand-in coding step: sizes depend on the P weight alone, smallest at 40, and the value 50
// fails. Each call reports its four weights, so the report shows which codings a search made
// one after another would have made, in their order.
struct Call {
  int32_t p, e, q, b;
  bool operator==(const Call&) const = default;
};
uint32_t FakeEncode(const TrialInput&, int, const ScoreWeights& w, uint8_t*, const ReportSink* report) {
  Report_StatusF(report, "call %d %d %d %d\n", w.pWeight, w.eWeight, w.qWeight, w.byteSize);
  if (w.pWeight == 50) return 0;
  return 1000 + static_cast<uint32_t>(std::abs(w.pWeight - 40));
}

std::vector<Call> ReportedCalls(const std::string& err) {
  std::vector<Call> calls;
  for (const std::string& line : Lines(err)) {
    Call call;
    if (std::sscanf(line.c_str(), "call %d %d %d %d", &call.p, &call.e, &call.q, &call.b) == 4) calls.push_back(call);
  }
  return calls;
}

TEST(TrialModes, TuningSearchesTheGridAndNarrowsTheRangeAroundTheBest) {
  TrialData grammar("grammar.lsp", ReadFile(kShared + "corpus/canterbury/grammar.lsp"));
  const TuneRun run = Tune(grammar, 10, FakeEncode);
  const std::vector<Call> calls = ReportedCalls(run.err);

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
  ASSERT_GE(calls.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(calls[i], expected[i]) << "call " << i << ": " << calls[i].p << " " << calls[i].e << " " << calls[i].q
                                     << " " << calls[i].b;

  EXPECT_EQ(Occurrences(run.err, "Another pass.."), 2);  // nothing moves in the second pass
  EXPECT_EQ(Occurrences(run.err, "call 50 1 15 20\nPPMcoder_EncodeArray failed!\ntuning: loe P weight = 50\n"), 1);
  // The second pass searched P weight 36..42 only after narrowing: 40 - floor(17 / 4) and
  // 40 + floor((47 - 36) / 4) bound the third pass, which does not happen.
  EXPECT_EQ(FinalWeights(run.out).pWeight, 40);

  const uint32_t n = grammar.n();
  EXPECT_NE(run.err.find("call 30 1 15 20\ninitially : grammar.lsp : 3721 -> 1010 = " + Bpb(n, 1011) + "\n"),
            std::string::npos);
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
