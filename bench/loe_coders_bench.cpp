// Throughput of the LOE coders through the array drivers, and their coded sizes, on one file
// (alice29.txt of the shared corpus unless a path is given after the benchmark flags).
//
//   loe_coders_bench [--benchmark_filter=...] [FILE]

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/array_coder.h"
#include "driver/coder_table.h"
#include "support/history_pad.h"

using namespace yurn;

namespace {

// Measures encoding for rows 9 to 19 of CoderTable and decoding for row 9, all over one file held
// in memory. Input loads that file on its first call and keeps it, so main has to set gPath before
// the benchmarks run. The benchmarks share its buffers: EncodeWith fills coded, and the decoding
// benchmark then reads it. The default path is built from the directory of this source file, not
// from the working directory.
std::string gPath = std::string(__FILE__).substr(0, std::string(__FILE__).rfind('/')) +
                    "/../../shared/corpus/canterbury/alice29.txt";

struct Buffers {
  std::vector<uint8_t> data, coded, restored;
  uint32_t n = 0;
};

Buffers& Input() {
  static Buffers buffers = [] {
    Buffers b;
    std::ifstream in(gPath, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    b.n = static_cast<uint32_t>(bytes.size());
    // The data begins kHistoryPad bytes in, and the drivers are given that inner address, so the
    // filled pad lies directly in front of the first byte.
    b.data.assign(b.n + kHistoryPad + kDataSpare, 0);
    FillHistoryPad(b.data.data());
    if (b.n > 0) std::memcpy(b.data.data() + kHistoryPad, bytes.data(), b.n);
    b.coded.assign(b.n + 210000, 0);
    // Copying gives the decoder's target the same size and the same filled pad.
    b.restored = b.data;
    return b;
  }();
  return buffers;
}

uint32_t EncodeWith(int coder) {
  Buffers& b = Input();
  const CoderTableRow& row = CoderTable[coder];
  return PPMcoder_EncodeArray(b.data.data() + kHistoryPad, b.coded.data(), b.coded.size(), b.n, row.encode, row.init,
                              nullptr, 0, 0);
}

void BM_LoeEncode(benchmark::State& state) {
  const int coder = static_cast<int>(state.range(0));
  uint32_t size = 0;
  for (auto _ : state) benchmark::DoNotOptimize(size = EncodeWith(coder));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Input().n);
  state.counters["coded_bytes"] = size;
  state.counters["input_bytes"] = Input().n;
}
BENCHMARK(BM_LoeEncode)->DenseRange(9, 19)->Unit(benchmark::kMillisecond);

void BM_LoeDecode(benchmark::State& state) {
  const int coder = static_cast<int>(state.range(0));
  Buffers& b = Input();
  const uint32_t size = EncodeWith(coder);
  if (size == 0 || size > b.n) {
    state.SkipWithError("input does not code");
    return;
  }
  // The decoder is given the whole buffer as capacity, so bytes left beyond size by a longer
  // encoding from an earlier benchmark are cleared.
  std::fill(b.coded.begin() + size, b.coded.end(), 0);
  const CoderTableRow& row = CoderTable[coder];
  for (auto _ : state)
    benchmark::DoNotOptimize(PPMcoder_DecodeArray(b.restored.data() + kHistoryPad, b.coded.data(), b.coded.size(),
                                                  b.n, row.decode, row.init, nullptr, 0, 0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * b.n);
}
BENCHMARK(BM_LoeDecode)->Arg(9)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it recognises from argv, which leaves the path, if given, at
  // index 1.
  if (argc > 1) gPath = argv[1];
  // The array drivers print progress on the status stream; keep the tables readable.
  std::freopen("/dev/null", "w", stderr);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
