// Throughput of the run transform and its inverse over corpus files: one file of few runs,
// one of very many (the fax image), one that is a single run.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtrans/run_transform.h"

using namespace yurn;

namespace {

// The shared corpus sits beside the project: <project>/../shared/corpus.
std::vector<uint8_t> CorpusFile(const std::string& name) {
  // The project directory is what precedes the last "/bench/" in the compiled source path, so
  // /src/yurn/bench/run_transform_bench.cpp gives /src/yurn. A file that can't be opened yields an
  // empty vector.
  const std::string source = __FILE__;
  const std::string project = source.substr(0, source.rfind("/bench/"));
  std::ifstream in(project + "/../shared/corpus/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The benchmark argument indexes this array, so the inclusive range 0 to 2 in the registrations
// below must follow its length.
const char* const kFiles[] = {"canterbury/alice29.txt", "canterbury/ptt5", "artificial/aaa.txt"};

void BM_RunTransform(benchmark::State& state) {
  const std::vector<uint8_t> input = CorpusFile(kFiles[state.range(0)]);
  std::vector<uint8_t> work(input.size());
  std::vector<uint8_t> runs(RunTransform_PackedBound(input.size()));
  uint32_t literals = 0, runCount = 0, packed = 0;
  for (auto _ : state) {
    // The transform writes its literals over its input, so each iteration needs the original bytes
    // again. This copy is part of the measured time.
    work = input;
    RunTransform(work.data(), static_cast<uint32_t>(work.size()), work.data(), &literals, runs.data(), runs.size(),
                 &runCount, &packed);
    benchmark::DoNotOptimize(packed);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  state.SetLabel(kFiles[state.range(0)]);
}

void BM_UnRunTransform(benchmark::State& state) {
  const std::vector<uint8_t> input = CorpusFile(kFiles[state.range(0)]);
  // The forward transform runs once, before timing, and overwrites this copy with the literals.
  // The vector keeps its full size, so the literal count must be passed along with it.
  std::vector<uint8_t> literalStream = input;
  std::vector<uint8_t> runs(RunTransform_PackedBound(input.size()));
  uint32_t literals = 0, runCount = 0, packed = 0;
  RunTransform(literalStream.data(), static_cast<uint32_t>(input.size()), literalStream.data(), &literals, runs.data(),
               runs.size(), &runCount, &packed);
  std::vector<uint8_t> out(input.size());
  for (auto _ : state) {
    // Output goes to a separate buffer, leaving the literals and packed runs intact for the next
    // iteration without a copy.
    UnRunTransform(out.data(), static_cast<uint32_t>(input.size()), literalStream.data(), literals, runs.data(), packed,
                   nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  // Throughput counts restored bytes, not the smaller packed input, so both directions are
  // comparable.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  state.SetLabel(kFiles[state.range(0)]);
}

BENCHMARK(BM_RunTransform)->DenseRange(0, 2);
BENCHMARK(BM_UnRunTransform)->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
