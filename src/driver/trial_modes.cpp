// The trial modes. Every trial is one full run of the array encoder from a fresh model; the
// report's table text gets the tables, its status text the progress of the search. Reported
// sizes count the run data in front of the coded stream and one byte more, as the archive would.
#include "driver/trial_modes.h"

#include <memory>
#include <mutex>
#include <string>

#include "driver/array_coder.h"
#include "driver/coder_table.h"
#include "driver/report.h"
#include "driver/trial_runner.h"
#include "loe/tune_params.h"

namespace yurn {

namespace {

constexpr int kFirstLoeCoder = 9;
constexpr uint32_t kNoSizeYet = 2147483647;
const char* const kSeparator = "=====================";
const char* const kEncodeFailed = "PPMcoder_EncodeArray failed!";

// An expanding trial counts as one byte more than the literals, so all of them tie.
uint32_t LimitToLiterals(const TrialInput& input, uint32_t size) {
  return size > input.literalCount ? input.literalCount + 1 : size;
}

uint32_t ReportedSize(const TrialInput& input, uint32_t size) { return input.packedSize + size + 1; }

// Output areas for the trials in flight; an area goes back to the pool when its trial is done.
class OutputAreas {
 public:
  explicit OutputAreas(uint64_t capacity) : capacity_(capacity) {}
  std::vector<uint8_t> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (free_.empty()) return std::vector<uint8_t>(capacity_);
    std::vector<uint8_t> area = std::move(free_.back());
    free_.pop_back();
    return area;
  }
  void Give(std::vector<uint8_t> area) {
    if (area.size() != capacity_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(std::move(area));
  }

 private:
  uint64_t capacity_;
  std::mutex mutex_;
  std::vector<std::vector<uint8_t>> free_;
};

// One trial's coding into an area of its own, reported into its log. A trial whose area or log
// cannot be allocated, or that starts once the input says stop, counts as a failed coding.
uint32_t EncodeLogged(const TrialInput& input, int coder, const ScoreWeights& weights, OutputAreas& areas,
                      TrialLog& log, std::vector<uint8_t>* keep, TrialEncodeFn encode) {
  if (input.stop != nullptr && input.stop->load(std::memory_order_relaxed)) return 0;
  try {
    std::vector<uint8_t> area = areas.Take();
    const uint32_t size = encode(input, coder, weights, area.data(), log.Sink());
    if (keep != nullptr) {
      *keep = std::move(area);
    } else {
      areas.Give(std::move(area));
    }
    return size;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// The LOE coders take longest, then the fixed orders from the highest down: started in this
// order, the short trials fill the threads the long ones leave free.
std::vector<int> SlowestCodersFirst() {
  std::vector<int> order;
  for (int coder = kFirstLoeCoder; coder < kNumCoders; ++coder) order.push_back(coder);
  for (int coder = 0; coder < kFirstLoeCoder; ++coder) order.push_back(coder);
  return order;
}

std::vector<std::unique_ptr<TrialLog>> MakeLogs(int count) {
  std::vector<std::unique_ptr<TrialLog>> logs;
  for (int i = 0; i < count; ++i) logs.push_back(std::make_unique<TrialLog>());
  return logs;
}

}  // namespace

uint32_t Trial_Encode(const TrialInput& input, int coderNumber, const ScoreWeights& weights, uint8_t* out,
                      const ReportSink* report) {
  const CoderTableRow& row = CoderTable[coderNumber];
  CoderEnv env = {report, weights};
  env.memoryBudget = input.modelBudget;
  return PPMcoder_EncodeArray(input.literals, out, input.outCapacity, input.literalCount, row.encode, row.init,
                              input.precondition, input.preconditionLength, input.lruFlag, env);
}

void Trial_AllCoders(const TrialInput& input) {
  constexpr int kTrials = kNumCoders - kFirstLoeCoder;
  const ReportSink* report = input.report;
  const std::string name = FileNamePart(input.inputName);
  OutputAreas areas(input.outCapacity);
  auto logs = MakeLogs(kTrials);
  Report_TableF(report, "%s\n", kSeparator);
  auto work = [&](int i) {
    const int coder = kFirstLoeCoder + i;
    TrialLog& log = *logs[static_cast<size_t>(i)];
    const uint32_t start = TimerTicks();
    const uint32_t size =
        LimitToLiterals(input, EncodeLogged(input, coder, kDefaultScoreWeights, areas, log, nullptr, Trial_Encode));
    const uint32_t ticks = TimerTicks() - start;
    try {
      Report_TableF(log.Sink(), "C%2d:O%2d: %-8s:", coder, CoderTable[coder].order, name.c_str());
      if (size == 0) {
        Report_Table(log.Sink(), kEncodeFailed);
      } else {
        Report_Table(log.Sink(), RatioText(input.originalLength, ReportedSize(input, size)).c_str());
      }
      Report_TableF(log.Sink(), ", %ld byps\n%s\n",
                    static_cast<long>(static_cast<int32_t>(BytesPerSecond(input.originalLength, ticks))), kSeparator);
    } catch (const std::bad_alloc&) {
    }
  };
  ForEachTrial(kTrials, input.threads, work, [&](int i) { logs[static_cast<size_t>(i)]->Replay(report); });
}

BestCoder Trial_BestCoder(const TrialInput& input, bool* lzpFlag) {
  const ReportSink* report = input.report;
  const std::string name = FileNamePart(input.inputName);
  OutputAreas areas(input.outCapacity);
  auto logs = MakeLogs(kNumCoders);
  std::vector<uint32_t> sizes(kNumCoders, 0);
  std::vector<std::vector<uint8_t>> streams(kNumCoders);
  Report_StatusF(report, "%s\n", kSeparator);

  BestCoder best = {0, 0, {}, nullptr};
  uint32_t bestSize = kNoSizeYet;
  auto work = [&](int coder) {
    TrialLog& log = *logs[static_cast<size_t>(coder)];
    sizes[static_cast<size_t>(coder)] =
        EncodeLogged(input, coder, kDefaultScoreWeights, areas, log, &streams[static_cast<size_t>(coder)], Trial_Encode);
  };
  auto done = [&](int coder) {
    const size_t at = static_cast<size_t>(coder);
    logs[at]->Replay(report);
    const uint32_t size = LimitToLiterals(input, sizes[at]);
    Report_TableF(report, "PPM C%2d:O%2d: %-8s:", coder, CoderTable[coder].order, name.c_str());
    if (size == 0) {
      Report_Status(report, kEncodeFailed);
    } else {
      Report_Table(report, RatioText(input.originalLength, ReportedSize(input, size)).c_str());
    }
    Report_Table(report, "\n");
    // The trials are plain PPM codings, so once one has succeeded the winner is coded
    // without the LZP front end.
    if (size > 0 && size < bestSize) {
      if (best.size != 0) areas.Give(std::move(best.stream));
      best = {coder, sizes[at], std::move(streams[at]), std::move(logs[at])};
      bestSize = size;
      *lzpFlag = false;
    } else {
      areas.Give(std::move(streams[at]));
      logs[at].reset();
    }
  };
  ForEachTrial(kNumCoders, input.threads, work, done, SlowestCodersFirst());
  Report_StatusF(report, "Coder %d chosen\n", best.coder);
  return best;
}

void Trial_Tune(const TrialInput& input, int coderNumber) { Trial_TuneWith(input, coderNumber, Trial_Encode); }

namespace {

// The codings of one row of the grid search: the row's current value first, then every grid
// value, each with the other rows at their current values.
struct RowTrials {
  std::vector<int32_t> values;
  std::vector<uint32_t> sizes;
  std::vector<std::unique_ptr<TrialLog>> logs;
};

RowTrials CodeRow(const TrialInput& input, int coderNumber, TuneTable& table, const TuneParam& row, int32_t step,
                  TrialEncodeFn encode, OutputAreas& areas) {
  RowTrials trials;
  trials.values.push_back(row.current);
  for (int32_t v = row.low; v <= row.high; v += step) trials.values.push_back(v);
  const int count = static_cast<int>(trials.values.size());
  trials.sizes.assign(trials.values.size(), 0);
  trials.logs = MakeLogs(count);
  const ScoreWeights current = TuneTable_Weights(table);
  auto work = [&](int i) {
    ScoreWeights weights = current;
    weights.*row.weight = trials.values[static_cast<size_t>(i)];
    trials.sizes[static_cast<size_t>(i)] =
        EncodeLogged(input, coderNumber, weights, areas, *trials.logs[static_cast<size_t>(i)], nullptr, encode);
  };
  ForEachTrial(count, input.threads, work, [](int) {});
  return trials;
}

}  // namespace

void Trial_TuneWith(const TrialInput& input, int coderNumber, TrialEncodeFn encode) {
  const ReportSink* report = input.report;
  const char* name = FileNamePart(input.inputName);
  const uint32_t n = input.originalLength;
  OutputAreas areas(input.outCapacity);
  TuneTable table = TuneTable_Defaults();
  uint32_t initial = 0;
  uint32_t best = 0;  // best size of the row searched last
  bool changed = true;
  while (changed) {
    Report_Status(report, "Another pass..\n");
    changed = false;
    for (TuneParam& row : table.rows) {
      if (row.low == row.high) continue;
      int32_t step = (row.high - row.low) / 4;
      if (step <= row.minStep) step = row.minStep;

      // Every coding of the row runs at once; their reports follow in the order of a search
      // that codes one value after another.
      const RowTrials trials = CodeRow(input, coderNumber, table, row, step, encode, areas);
      int32_t bestValue = row.current;
      trials.logs[0]->Replay(report);
      best = trials.sizes[0];
      if (initial == 0) {
        initial = best;
        Report_StatusF(report, "initially : %s : %d -> %d = ", name, static_cast<int>(n), static_cast<int>(best));
        Report_Status(report, BpbText(n, ReportedSize(input, best)).c_str());
        Report_Status(report, "\n");
      }

      // The grid value equal to the best so far is not coded again; ties keep the earlier.
      for (size_t i = 1; i < trials.values.size(); ++i) {
        const int32_t v = trials.values[i];
        if (v == bestValue) continue;
        trials.logs[i]->Replay(report);
        const uint32_t size = trials.sizes[i];
        if (size == 0) {
          Report_StatusF(report, "%s\n", kEncodeFailed);
          Report_StatusF(report, "tuning: %s = %d\n", row.name, v);
        } else if (size < best) {
          best = size;
          bestValue = v;
        }
      }

      if (bestValue != row.current) changed = true;
      row.current = bestValue;

      const int32_t width = row.high - row.low;
      if (bestValue - (width >> 2) > row.low) row.low = bestValue - (width >> 2);
      const int32_t upper = bestValue + ((row.high - row.low) >> 2);
      if (upper < row.high) row.high = upper;

      Report_StatusF(report, "best for: %s = %d : at ", row.name, bestValue);
      Report_Status(report, BpbText(n, ReportedSize(input, best)).c_str());
      Report_Status(report, "\n");
    }
  }
  Report_Status(report, "done tuning! final report:\n");
  Report_Status(report, "---------------------------------------\n");

  Report_TableF(report, "Tuning %s improved ", name);
  Report_Table(report, BpbText(n, ReportedSize(input, initial)).c_str());
  Report_Table(report, " to ");
  Report_Table(report, BpbText(n, ReportedSize(input, best)).c_str());
  Report_Table(report, "\n");
  for (const TuneParam& row : table.rows) Report_TableF(report, "%s = %d\n", row.name, row.current);
}

}  // namespace yurn
