// Times the match model's lookups over files, as the coders make them: every position (or
// only the literal positions left by a long-match front end, with --literals), each
// prediction scored by the real next byte. Prints time per byte, the lookups' mode and the
// model's peak memory per input byte.
//
//   match_model_bench [--literals] [--plain] [--fast] [--limit BYTES] FILE...
//
// --plain keeps the plain walk whatever its cost, --fast switches at once.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "match/match_model.h"
#include "match/match_model_fast.h"
#include "match/match_model_impl.h"
#include "support/history_pad.h"

using namespace yurn;

namespace {

// Replays a file through one match model and measures speed, hit rate and memory. Main gathers the
// options and file names first, then calls Run once per file with a new model, so no model state
// passes from one file to the next. Run copies the file behind a history pad, decides which
// positions to query, and walks them in rising order. Each lookup that yields a prediction is
// followed by a right or wrong note to the model before the next lookup, so later lookups depend
// on the earlier outcomes.
struct Options {
  bool literals = false;
  bool plain = false;
  bool fast = false;
  size_t limit = 0;
};

// Positions a simple order-12 long-match front end would leave as literals: wherever the
// last position with the same twelve bytes does not predict the next 64 bytes or more.
std::vector<bool> LiteralPositions(const uint8_t* data, size_t n) {
  std::vector<bool> literal(n, false);
  // Zero marks an empty slot, so position 0 is never used as a candidate.
  std::vector<uint32_t> last(1u << 20, 0);
  for (size_t i = 0; i < n;) {
    const uint32_t slot = MatchHash(data + i) >> 12;
    const uint32_t candidate = last[slot];
    last[slot] = static_cast<uint32_t>(i);
    size_t length = 0;
    // The slot can be shared by different contexts, so the twelve bytes before both positions are
    // compared first. At the start of the file this reads into the history pad, which must
    // therefore precede data. The candidate's match may run on past i, as in a run of equal bytes.
    if (candidate != 0 && std::memcmp(data + candidate - 12, data + i - 12, 12) == 0)
      while (i + length < n && data[candidate + length] == data[i + length]) ++length;
    if (length >= 64) {
      // Positions inside the long match are skipped without entering the table. A match of 63
      // bytes is too short: only position i becomes a literal and the search resumes at i + 1.
      i += length;
    } else {
      literal[i] = true;
      ++i;
    }
  }
  return literal;
}

void Run(const std::string& path, const Options& options) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (options.limit != 0 && file.size() > options.limit) file.resize(options.limit);
  const size_t n = file.size();
  // The pad in front gives lookups at the first positions bytes to look back on, and the zeroed
  // spare bytes allow reads past the end.
  std::vector<uint8_t> buffer(kHistoryPad + n + kDataSpare, 0);
  FillHistoryPad(buffer.data());
  std::memcpy(buffer.data() + kHistoryPad, file.data(), n);
  const uint8_t* data = buffer.data() + kHistoryPad;
  const std::vector<bool> query = options.literals ? LiteralPositions(data, n) : std::vector<bool>(n, true);

  MatchModel* model = MatchModel_Create(nullptr, buffer.data());
  if (options.fast) MatchModel_SwitchAfter(model, 0);
  if (options.plain) MatchModel_SwitchAfter(model, UINT32_MAX);
  uint64_t lookups = 0;
  uint64_t predicted = 0;
  uint64_t right = 0;
  uint64_t peak = 0;
  const auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < n; ++i) {
    if (!query[i]) continue;
    const uint8_t* p = data + i;
    ++lookups;
    const MatchChoice choice = MatchModel_Find(model, p);
    // Memory is sampled at every 65536th lookup to keep the cost within the timed loop small. The
    // check after the loop covers shorter inputs and the final state.
    if ((lookups & 0xFFFF) == 0 && MatchModel_BytesReserved(model) > peak) peak = MatchModel_BytesReserved(model);
    // Entry 0 means no prediction, so nothing is scored or reported back. With 200 lookups, 50
    // predictions and 40 hits, the printed rate is 80%, not 20%.
    if (choice.entry == 0) continue;
    ++predicted;
    if (*choice.pos == *p) {
      ++right;
      MatchModel_NoteRight(model, choice.entry);
    } else {
      MatchModel_NoteWrong(model, choice.entry, choice.length);
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (MatchModel_BytesReserved(model) > peak) peak = MatchModel_BytesReserved(model);
  // This and the statistics below read the model's internals, so they must come before
  // MatchModel_Free.
  const bool fast = MatchModel_UsesFastSearch(model);
  std::printf("  plain walk work %.1f per lookup over %llu lookups\n",
              static_cast<double>(model->impl->work) / static_cast<double>(model->impl->lookups),
              static_cast<unsigned long long>(model->impl->lookups));
  if (fast) {
    const SuffixAutomaton* sam = model->impl->fast->sam;
    std::printf("  automaton: %.2f leaves, %.2f node records per byte, %.1f B/byte\n",
                static_cast<double>(sam->leafCount) / static_cast<double>(n),
                static_cast<double>(sam->nodeCount) / static_cast<double>(n),
                static_cast<double>(SuffixAutomaton_BytesReserved(sam)) / static_cast<double>(n));
  }
  if (model->errorCode != 0) std::printf("  error code %d\n", model->errorCode);
  MatchModel_Free(model);
  // Time is divided by all n bytes, even when only literals were looked up: 0.5 s for 20,000,000
  // bytes gives 25 ns/byte and 40 MB/s.
  std::printf("%-28s %10zu bytes %9llu lookups %9llu predicted %6.1f%% right  %8.1f ns/byte %8.2f MB/s  %6.1f B/byte  %s\n",
              path.substr(path.find_last_of('/') + 1).c_str(), n, static_cast<unsigned long long>(lookups), static_cast<unsigned long long>(predicted),
              predicted == 0 ? 0.0 : 100.0 * static_cast<double>(right) / static_cast<double>(predicted),
              1e9 * seconds / static_cast<double>(n), static_cast<double>(n) / seconds / 1e6,
              static_cast<double>(peak) / static_cast<double>(n),
              fast ? "fast search" : "plain walk");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--literals") {
      options.literals = true;
    } else if (a == "--plain") {
      options.plain = true;
    } else if (a == "--fast") {
      options.fast = true;
    } else if (a == "--limit" && i + 1 < argc) {
      options.limit = std::strtoull(argv[++i], nullptr, 10);
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: match_model_bench [--literals] [--plain] [--fast] [--limit BYTES] FILE...\n");
    return 2;
  }
  for (const auto& f : files) Run(f, options);
  // The peak covers the whole process, so it reflects the most demanding file and includes the
  // file copies and tables of this program.
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident set of the whole run: %ld KiB\n", usage.ru_maxrss);
  return 0;
}
