/*
 * Runs jobs on worker threads and gives them back in the order they came. Submit tickets a job and
 * enters it in inFlight_, which owns it and is touched by the calling thread alone, and, when
 * there are workers, in queue_, from which Work takes it. The caller calls WaitOldest before
 * TakeOldest. What both sides share, such as queue_, done_ and reserved_, is guarded by mutex_.
 */
#include "frames/block_pool.h"

#include <chrono>
#include <system_error>

namespace yurn {

BlockPool::BlockPool(int threads, size_t limit, uint64_t memoryBudget)
    : limit_(limit < 1 ? 1 : limit), memoryBudget_(memoryBudget) {
  if (threads < 1) threads = 1;
  for (int i = 0; i < threads; ++i) {
    try {
      workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;  // the workers started so far carry on; with none, jobs run as they come
    }
  }
}

BlockPool::~BlockPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  cancel_.store(true);
  work_.notify_all();
  admitted_.notify_all();
  // The workers hold bare pointers to jobs that inFlight_ owns, so they must have ended before the
  // members are destroyed.
  for (std::thread& worker : workers_) worker.join();
}

void BlockPool::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    BlockJob* job = queue_.front();
    queue_.pop_front();
    lock.unlock();
    // Asked without the lock, so a slow estimate holds up no other thread. Without a budget it is
    // 0, which keeps reserved_ at 0 and admits each job in its turn.
    const uint64_t estimate = memoryBudget_ != 0 ? job->MemoryEstimate() : 0;
    lock.lock();
    // Jobs start in the order they came, each once it fits beside those running.
    admitted_.wait(lock, [&] {
      // With a budget of 100 and 70 reserved, an estimate of 40 waits, since 110 is too much. An
      // estimate of 150 still starts once reserved_ is 0; otherwise it would wait forever.
      return stopping_ || (job->ticket_ == nextAdmitted_ && (reserved_ == 0 || reserved_ + estimate <= memoryBudget_));
    });
    if (stopping_) return;
    ++nextAdmitted_;
    reserved_ += estimate;
    admitted_.notify_all();
    lock.unlock();
    job->Run(cancel_);
    lock.lock();
    reserved_ -= estimate;
    job->done_ = true;
    finished_.notify_all();
    admitted_.notify_all();
  }
}

void BlockPool::Submit(std::unique_ptr<BlockJob> job) {
  BlockJob* raw = job.get();
  raw->ticket_ = nextTicket_++;
  inFlight_.push_back(std::move(job));
  if (workers_.empty()) {
    raw->Run(cancel_);
    std::lock_guard<std::mutex> lock(mutex_);
    raw->done_ = true;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(raw);
  }
  work_.notify_one();
}

bool BlockPool::OldestDone() {
  if (inFlight_.empty()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return inFlight_.front()->done_;
}

void BlockPool::WaitOldest(const std::function<void()>& tick, int tickMillis) {
  BlockJob* oldest = inFlight_.front().get();
  std::unique_lock<std::mutex> lock(mutex_);
  while (!oldest->done_) {
    if (finished_.wait_for(lock, std::chrono::milliseconds(tickMillis)) == std::cv_status::timeout && tick) {
      // Unlocked during the tick so that workers can go on marking jobs done; done_ is tested
      // again afterwards.
      lock.unlock();
      tick();
      lock.lock();
    }
  }
}

std::unique_ptr<BlockJob> BlockPool::TakeOldest() {
  std::unique_ptr<BlockJob> job = std::move(inFlight_.front());
  inFlight_.pop_front();
  return job;
}

uint64_t BlockPool::ProgressInFlight() const {
  uint64_t sum = 0;
  for (const auto& job : inFlight_) sum += job->progress.load(std::memory_order_relaxed);
  return sum;
}

}  // namespace yurn
