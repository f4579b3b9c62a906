// The pool of the framed streams: jobs taken back in the order they were handed in whatever
// order they finish in, no more in flight than the limit, and under a memory budget no more
// running at once than their estimates allow (a job larger than the budget runs alone); a block's
// estimate, made on a worker, never throws.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "frames/block_pool.h"
#include "frames/thread_count.h"

namespace {

// Set on a thread: every allocation of failSize bytes on it fails.
thread_local size_t failSize = 0;

}  // namespace

void* operator new(size_t size) {
  if (size == failSize && size != 0) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }

namespace {

struct Running {
  std::atomic<uint64_t> bytes{0};
  std::atomic<uint64_t> most{0};
};

class SleepyJob : public yurn::BlockJob {
 public:
  SleepyJob(int number, uint64_t estimate, Running* running) : number_(number), estimate_(estimate), running_(running) {}
  uint64_t MemoryEstimate() const override { return estimate_; }
  void Run(const std::atomic<bool>&) override {
    const uint64_t now = running_->bytes.fetch_add(estimate_) + estimate_;
    uint64_t most = running_->most.load();
    while (now > most && !running_->most.compare_exchange_weak(most, now)) {
    }
    // Later jobs finish first, so the order they are taken back in is the pool's doing.
    std::this_thread::sleep_for(std::chrono::milliseconds(2 + (7 - number_ % 8)));
    running_->bytes.fetch_sub(estimate_);
  }
  int number_;

 private:
  uint64_t estimate_;
  Running* running_;
};

TEST(BlockPool, TakesJobsBackInOrderWithinItsLimit) {
  struct Case {
    int threads;
    size_t limit;
    uint64_t budget;
    uint64_t estimate;
    uint64_t mostRunning;  // bound on the estimates running at once
  };
  for (const Case& c : {Case{1, 1, 0, 10, 10}, Case{4, 8, 0, 10, 40}, Case{6, 12, 25, 10, 20}, Case{4, 8, 5, 10, 10}}) {
    yurn::BlockPool pool(c.threads, c.limit, c.budget);
    Running running;
    std::vector<int> order;
    for (int i = 0; i < 40; ++i) {
      while (pool.Full()) {
        pool.WaitOldest({});
        order.push_back(static_cast<SleepyJob&>(*pool.TakeOldest()).number_);
      }
      pool.Submit(std::make_unique<SleepyJob>(i, c.estimate, &running));
      EXPECT_LE(pool.InFlight(), c.limit);
    }
    while (!pool.Empty()) {
      pool.WaitOldest({});
      order.push_back(static_cast<SleepyJob&>(*pool.TakeOldest()).number_);
    }
    std::vector<int> expected(40);
    for (int i = 0; i < 40; ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
    EXPECT_LE(running.most.load(), c.mostRunning) << c.threads << " threads, budget " << c.budget;
  }
}

// A block's estimate is made on a worker, where an exception would end the process: without
// room for its table of contexts the block is counted as wholly new, the largest estimate.
TEST(BlockPool, AnEstimateWithoutItsTableCountsTheBlockAsNew) {
  std::vector<uint8_t> block(1000, 'a');
  const uint64_t repeating = yurn::ThreadCount_CompressBytes(block.data(), block.size(), 0);
  failSize = (size_t{1} << 24) / 8;  // the table: a bit for every three-byte context
  uint64_t estimate = 0;
  EXPECT_NO_THROW(estimate = yurn::ThreadCount_CompressBytes(block.data(), block.size(), 0));
  failSize = 0;
  EXPECT_GT(estimate, repeating);
}

}  // namespace
