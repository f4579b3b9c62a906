/*
 * Runs trials on a small thread pool while keeping their reports in sequential order. Each trial's
 * sink appends events to its own log, and the calling thread replays them later. Workers draw
 * trials from a shared counter and raise a flag per finished trial; the caller waits on those
 * flags in index order.
 */
#include "driver/trial_runner.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace yurn {

// The sink carries this object's address as its user pointer, so the log must stay where it was
// built.
TrialLog::TrialLog() : sink_{OnStatus, OnProgress, OnTable, OnPause, this} {}

void TrialLog::OnStatus(void* user, const char* text) {
  static_cast<TrialLog*>(user)->events_.push_back({Kind::kStatus, text, 0, 0});
}

int TrialLog::OnProgress(void* user, uint64_t done, uint64_t total) {
  static_cast<TrialLog*>(user)->events_.push_back({Kind::kProgress, {}, done, total});
  // The target sees this event only at replay, so no answer of its can reach the running trial.
  return 0;
}

void TrialLog::OnTable(void* user, const char* text) {
  static_cast<TrialLog*>(user)->events_.push_back({Kind::kTable, text, 0, 0});
}

void TrialLog::OnPause(void* user) { static_cast<TrialLog*>(user)->events_.push_back({Kind::kPause, {}, 0, 0}); }

void TrialLog::Replay(const ReportSink* target) const {
  for (const Event& event : events_) {
    switch (event.kind) {
      case Kind::kStatus: Report_Status(target, event.text.c_str()); break;
      case Kind::kProgress: Report_Progress(target, event.done, event.total); break;
      case Kind::kTable: Report_Table(target, event.text.c_str()); break;
      case Kind::kPause: Report_Pause(target); break;
    }
  }
}

namespace {

void RunInTurn(int count, const std::function<void(int)>& work, const std::function<void(int)>& done) {
  for (int i = 0; i < count; ++i) {
    work(i);
    done(i);
  }
}

}  // namespace

void ForEachTrial(int count, int threads, const std::function<void(int)>& work, const std::function<void(int)>& done,
                  const std::vector<int>& startOrder) {
  if (threads <= 1 || count <= 1) {
    RunInTurn(count, work, done);
    return;
  }
  std::mutex mutex;
  std::condition_variable finishedOne;
  std::vector<char> finished(static_cast<size_t>(count), 0);
  std::atomic<int> next{0};
  auto worker = [&] {
    // Each fetch_add hands out a distinct k, so no trial runs twice; a value of count or more ends
    // the worker.
    for (int k; (k = next.fetch_add(1)) < count;) {
      const int i = startOrder.empty() ? k : startOrder[static_cast<size_t>(k)];
      work(i);
      {
        // Setting the flag under the mutex prevents a missed wakeup and makes the results of work
        // visible to the caller before done reads them.
        std::lock_guard<std::mutex> lock(mutex);
        finished[static_cast<size_t>(i)] = 1;
      }
      finishedOne.notify_all();
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < threads && t < count; ++t) {
    try {
      pool.emplace_back(worker);
    } catch (const std::system_error&) {
      break;  // fewer threads than asked for
    }
  }
  // No worker exists here, so no trial has started and all can run in turn.
  if (pool.empty()) {
    RunInTurn(count, work, done);
    return;
  }
  for (int i = 0; i < count; ++i) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      // A trial that finishes early just leaves its flag set until its turn comes.
      finishedOne.wait(lock, [&] { return finished[static_cast<size_t>(i)] != 0; });
    }
    done(i);
  }
  // Workers use this function's locals by reference, so they must end before it returns.
  for (std::thread& thread : pool) thread.join();
}

int TrialThreads(int count, int wanted, uint64_t memoryBudget, uint64_t bytesPerTrial) {
  int threads = wanted > 0 ? wanted : static_cast<int>(std::thread::hardware_concurrency());
  if (threads > count) threads = count;
  if (memoryBudget != 0 && bytesPerTrial != 0) {
    const uint64_t affordable = memoryBudget / bytesPerTrial;
    if (affordable < static_cast<uint64_t>(threads)) threads = static_cast<int>(affordable);
  }
  // hardware_concurrency may return 0, and a budget below one trial's need also gives 0; both
  // become 1. With 8 wanted, 11 trials, budget 1000 and 300 per trial, the result is 3.
  return threads < 1 ? 1 : threads;
}

}  // namespace yurn
