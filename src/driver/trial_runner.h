// Independent trials on several threads with the report of a sequential run: each trial reports
// into a log of its own, and the logs are replayed in trial order, so what the caller sees is
// exactly what one trial after another would have reported.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/report_sink.h"

namespace yurn {

// Everything one trial reported, in order.
class TrialLog {
 public:
  TrialLog();
  TrialLog(const TrialLog&) = delete;
  TrialLog& operator=(const TrialLog&) = delete;
  // The sink that records into this log.
  const ReportSink* Sink() const { return &sink_; }
  // Sends every recorded event to target, in the order they were recorded.
  void Replay(const ReportSink* target) const;

 private:
  enum class Kind : uint8_t { kStatus, kProgress, kTable, kPause };
  struct Event {
    Kind kind;
    std::string text;
    uint64_t done;
    uint64_t total;
  };
  static void OnStatus(void* user, const char* text);
  static int OnProgress(void* user, uint64_t done, uint64_t total);
  static void OnTable(void* user, const char* text);
  static void OnPause(void* user);

  std::vector<Event> events_;
  ReportSink sink_;
};

// Calls work(i) for i = 0..count-1 on up to threads threads (the calling thread only waits),
// and done(i) on the calling thread in order of i, each once work(i) and done(i - 1) have
// returned. Trials start in the order of startOrder (a permutation of 0..count-1; empty: in
// order of i), so the longest can go first. With one thread, or when no thread can be started,
// runs work(i), done(i) in turn on the calling thread. work must not throw.
void ForEachTrial(int count, int threads, const std::function<void(int)>& work, const std::function<void(int)>& done,
                  const std::vector<int>& startOrder = {});

// Threads for count trials: at most wanted (0: one per core), at most count, and no more than
// memoryBudget / bytesPerTrial when a budget is set; at least one.
int TrialThreads(int count, int wanted, uint64_t memoryBudget, uint64_t bytesPerTrial);

}  // namespace yurn
