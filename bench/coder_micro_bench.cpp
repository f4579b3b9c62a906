// Micro-benchmarks of the per-event routines every coded byte goes through: the arithmetic
// coder's encode and decode steps, the escape estimate and the context-table lookup.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "coding/bit_io.h"
#include "coding/fast_arith.h"
#include "ppm/context_table.h"
#include "ppm/escape_estimator.h"

using namespace yurn;

namespace {

// Feeds synthetic inputs to four routines and times them one at a time. Events makes the coding
// intervals shared by the two arithmetic coder benchmarks: the encoder writes them into a byte
// buffer, and the decoder replays the same list over bytes coded once before timing starts. The
// other two benchmarks build an estimator, and for lookups also pools and a table, on top of a
// coder that this code never codes with. Fixed random seeds repeat the same inputs in every run,
// and each object is freed before the ones it was created from.
struct Event {
  uint32_t lo, hi, tot;
};

std::vector<Event> Events(size_t count) {
  std::mt19937 rng(7);
  std::vector<Event> events(count);
  for (Event& e : events) {
    e.tot = 2 + static_cast<uint32_t>(rng() % 4000);
    // lo stays within 0 to tot - 2 and hi within lo + 1 to tot, so no interval is empty or passes
    // the total. With tot = 100 and lo = 98, hi is 99 or 100.
    e.lo = static_cast<uint32_t>(rng() % (e.tot - 1));
    e.hi = e.lo + 1 + static_cast<uint32_t>(rng() % (e.tot - e.lo));
  }
  return events;
}

void BM_FastArithEncode(benchmark::State& state) {
  const std::vector<Event> events = Events(1 << 16);
  // An interval of width 1 in the largest total, 4001, costs just under 12 bits, so 4 bytes an
  // event plus 64 leaves ample room.
  std::vector<uint8_t> buffer(events.size() * 4 + 64);
  for (auto _ : state) {
    BitIO* bitio = BitIO_Init(buffer.data(), buffer.size());
    FastArith* arith = FastArithInit(bitio);
    FastArithEncodeStart(arith);
    for (const Event& e : events) FastArithEncode(arith, e.lo, e.hi, e.tot);
    FastArithEncodeDone(arith);
    benchmark::DoNotOptimize(BitIO_Flush(bitio));
    FastArithFree(arith);
    BitIO_Free(bitio);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * events.size()));
}
BENCHMARK(BM_FastArithEncode);

void BM_FastArithDecode(benchmark::State& state) {
  const std::vector<Event> events = Events(1 << 16);
  std::vector<uint8_t> buffer(events.size() * 4 + 64, 0);
  BitIO* writer = BitIO_Init(buffer.data(), buffer.size());
  FastArith* encoder = FastArithInit(writer);
  FastArithEncodeStart(encoder);
  for (const Event& e : events) FastArithEncode(encoder, e.lo, e.hi, e.tot);
  FastArithEncodeDone(encoder);
  BitIO_Flush(writer);
  FastArithFree(encoder);
  BitIO_Free(writer);
  for (auto _ : state) {
    BitIO* bitio = BitIO_Init(buffer.data(), buffer.size());
    FastArith* arith = FastArithInit(bitio);
    BitIO_StartRead(bitio);
    FastArithDecodeStart(arith);
    uint32_t sum = 0;
    for (const Event& e : events) {
      // The target is only summed, to keep the call alive. The interval comes from the list, so no
      // symbol search is timed, but the events must follow the encoding order exactly.
      sum += FastArithGetTarget(arith, e.tot);
      FastArithDecode(arith, e.lo, e.hi, e.tot);
    }
    benchmark::DoNotOptimize(sum);
    FastArithFree(arith);
    BitIO_Free(bitio);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * events.size()));
}
BENCHMARK(BM_FastArithDecode);

void BM_EscapeEstimate(benchmark::State& state) {
  std::vector<uint8_t> buffer(16);
  BitIO* bitio = BitIO_Init(buffer.data(), buffer.size());
  FastArith* arith = FastArithInit(bitio);
  EscapeEstimator* estimator = EscapeEstimator_Create(arith);
  std::mt19937 rng(11);
  std::vector<EscapeSituation> situations(4096);
  for (EscapeSituation& s : situations) {
    s.cntx = static_cast<uint32_t>(rng());
    s.escCount = 1 + static_cast<uint32_t>(rng() % 4);
    // Keeps total above escCount: escCount is 1 to 4, and total exceeds it by 1 to 30.
    s.total = s.escCount + 1 + static_cast<uint32_t>(rng() % 30);
    s.numCandidates = 3;
    s.order = 1 + static_cast<uint32_t>(rng() % 9);
  }
  for (auto _ : state) {
    uint32_t sum = 0;
    for (const EscapeSituation& s : situations) sum += EscapeEstimator_Estimate(estimator, s).escape;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * situations.size()));
  EscapeEstimator_Free(estimator);
  FastArithFree(arith);
  BitIO_Free(bitio);
}
BENCHMARK(BM_EscapeEstimate);

// Lookups of contexts that exist, in a table of state.range(0) contexts.
void BM_ContextFind(benchmark::State& state) {
  std::vector<uint8_t> buffer(16);
  BitIO* bitio = BitIO_Init(buffer.data(), buffer.size());
  FastArith* arith = FastArithInit(bitio);
  EscapeEstimator* estimator = EscapeEstimator_Create(arith);
  ContextPools* pools = ContextPools_Create();
  ContextTable* table = ContextTable_Create(arith, 32256, pools, 8, estimator);
  std::mt19937 rng(13);
  std::vector<std::pair<uint32_t, uint32_t>> keys(static_cast<size_t>(state.range(0)));
  for (auto& key : keys) {
    key = {static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng())};
    // One update per key puts its context in the table before timing.
    ContextTable_Update(table, 'a', key.first, key.second);
  }
  size_t i = 0;
  for (auto _ : state) {
    const auto& key = keys[i];
    benchmark::DoNotOptimize(ContextTable_Find(table, key.first, key.second));
    // The step is odd and the table sizes are powers of two, so every key is visited before one
    // repeats, in a scattered order. With 1024 keys the indices run 0, 751, 478.
    i = (i + 7919) % keys.size();
  }
  ContextTable_Free(table);
  ContextPools_Free(pools);
  EscapeEstimator_Free(estimator);
  FastArithFree(arith);
  BitIO_Free(bitio);
}
BENCHMARK(BM_ContextFind)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
