// Worker threads for the blocks of framed streams, and the blocks in flight in the order they
// were handed in. The calling thread hands jobs in, waits for the oldest and takes it out;
// workers only run jobs. At most limit jobs are in flight (queued, running or done but not yet
// taken out), which bounds what the blocks hold; and with a memory budget, a job starts (in the
// order the jobs were handed in) only once the estimates of the jobs running and its own fit
// the budget, or nothing else runs. Destroying the pool drops the jobs not started, asks the
// running ones to stop and waits for them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace yurn {

class BlockJob {
 public:
  virtual ~BlockJob() = default;
  // Codes the block, on a worker thread (or on the calling thread when no worker could be
  // started). Must not throw. May stop early when cancel is set.
  virtual void Run(const std::atomic<bool>& cancel) = 0;
  // The bytes the job may hold while it runs, counted against the pool's memory budget; asked on
  // the worker that runs it, before it starts.
  virtual uint64_t MemoryEstimate() const = 0;

  std::atomic<uint64_t> progress{0};  // bytes of the block done so far, for progress reports

 private:
  friend class BlockPool;
  bool done_ = false;  // guarded by the pool's mutex
  uint64_t ticket_ = 0; // its place in the order of starting
};

class BlockPool {
 public:
  // Starts up to threads workers (at least one is tried; none started means jobs run on the
  // calling thread as they are handed in). limit: jobs in flight at most, at least 1.
  // memoryBudget: bytes the estimates of the running jobs may add up to; 0: no limit.
  BlockPool(int threads, size_t limit, uint64_t memoryBudget);
  ~BlockPool();
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  int threads() const { return static_cast<int>(workers_.size()); }
  bool Full() const { return inFlight_.size() >= limit_; }
  bool Empty() const { return inFlight_.empty(); }
  size_t InFlight() const { return inFlight_.size(); }

  // Hands a job in; the pool must not be full.
  void Submit(std::unique_ptr<BlockJob> job);
  // True when there is an oldest job and it is done.
  bool OldestDone();
  // Waits until the oldest job (there must be one) is done, calling tick on the calling thread
  // about every tickMillis meanwhile.
  void WaitOldest(const std::function<void()>& tick, int tickMillis = 100);
  // Takes the oldest job out; it must be done.
  std::unique_ptr<BlockJob> TakeOldest();
  // The progress of every job in flight, added up.
  uint64_t ProgressInFlight() const;
  // Asks every job in flight to stop soon.
  void Cancel() { cancel_.store(true); }

 private:
  void Work();

  size_t limit_;
  std::vector<std::thread> workers_;
  std::deque<std::unique_ptr<BlockJob>> inFlight_;  // changed on the calling thread only
  std::deque<BlockJob*> queue_;                     // jobs not started yet
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable finished_;
  std::condition_variable admitted_;
  uint64_t memoryBudget_;
  uint64_t reserved_ = 0;     // the estimates of the running jobs
  uint64_t nextTicket_ = 0;   // of the next job handed in
  uint64_t nextAdmitted_ = 0; // of the next job to start
  bool stopping_ = false;
  std::atomic<bool> cancel_{false};
};

}  // namespace yurn
