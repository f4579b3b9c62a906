// Whole-program benchmark: compresses and restores every file given with the yurn program and
// prints its size, archive size, bits per byte, compression and decompression speed and peak
// memory (resident set of the coding process). Each run is a separate process, so the peak
// memory is that of one file alone; memory per input byte counts what the run needs beyond
// the program's own start-up (the peak of compressing a one-byte file).
//
// With --vs, another program is timed in alternation with this one (A B A B ..., compressing,
// then restoring), and the medians of the pairwise ratios A/B are printed, so a comparison
// holds while the machine's speed drifts. OTHER is another yurn build, or a command template
// for another compressor with {in} and {out} in it (run by /bin/sh); --vs-restore gives the
// template of its restore, without which only compression is compared.
//
//   yurn_bench [--yurn PATH] [--flags "-cZ ..."] [--repeat N] FILE...
//   yurn_bench [--yurn PATH] [--flags "..."] [--repeat N] --vs OTHER [--vs-restore TEMPLATE] FILE...

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct RunResult {
  bool ok = false;
  double seconds = 0;
  long peakKiB = 0;
};

std::vector<std::string> SplitFlags(const std::string& flags) {
  std::istringstream in(flags);
  return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

RunResult RunQuiet(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::FILE* devnull = std::fopen("/dev/null", "w");
    if (devnull != nullptr) {
      dup2(fileno(devnull), 1);
      dup2(fileno(devnull), 2);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  RunResult result;
  if (pid < 0) return result;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  result.peakKiB = usage.ru_maxrss;
  return result;
}

RunResult BestOf(int repeat, const std::vector<std::string>& args) {
  RunResult best;
  for (int i = 0; i < repeat; ++i) {
    const RunResult r = RunQuiet(args);
    if (!r.ok) return r;
    if (i == 0 || r.seconds < best.seconds) best = r;
  }
  return best;
}

bool SameContents(const std::string& a, const std::string& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  return std::equal(std::istreambuf_iterator<char>(fa), std::istreambuf_iterator<char>(),
                    std::istreambuf_iterator<char>(fb), std::istreambuf_iterator<char>());
}

double KBps(uintmax_t bytes, double seconds) { return seconds > 0 ? bytes / 1024.0 / seconds : 0; }

// --- alternating comparison -----------------------------------------------------------------

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

std::string Substitute(std::string text, const std::string& in, const std::string& out) {
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"{in}", in}, {"{out}", out}}) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
      text.replace(at, key.size(), value);
  }
  return text;
}

// How to run one side of a comparison: a yurn build (with the shared flags) or templates.
struct Side {
  std::string program;          // yurn build, when no template is given
  std::string compressTemplate;
  std::string restoreTemplate;  // empty: restores are not timed

  bool IsTemplate() const { return !compressTemplate.empty(); }
  bool Restores() const { return !IsTemplate() || !restoreTemplate.empty(); }
  std::vector<std::string> Compress(const std::string& flags, const std::string& in, const std::string& out) const {
    if (IsTemplate()) return {"/bin/sh", "-c", Substitute(compressTemplate, in, out)};
    // Each run replaces the archive of the run before it (-y), as do the restores below.
    std::vector<std::string> args = {program, "-y"};
    for (const auto& f : SplitFlags(flags)) args.push_back(f);
    args.push_back(in);
    args.push_back(out);
    return args;
  }
  std::vector<std::string> Restore(const std::string& in, const std::string& out) const {
    if (IsTemplate()) return {"/bin/sh", "-c", Substitute(restoreTemplate, in, out)};
    return {program, "-y", in, out};
  }
};

struct SideRuns {
  std::vector<double> compress, restore;
  long peakKiB = 0;
  bool ok = true;
};

void Note(SideRuns* runs, const RunResult& r, std::vector<double>* times) {
  runs->ok = runs->ok && r.ok;
  times->push_back(r.seconds);
  runs->peakKiB = std::max(runs->peakKiB, r.peakKiB);
}

std::vector<double> Ratios(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> ratios;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (b[i] > 0) ratios.push_back(a[i] / b[i]);
  return ratios;
}

int CompareAlternating(const Side& a, const Side& b, const std::string& flags, int repeat,
                       const std::vector<std::string>& files, const std::filesystem::path& scratch) {
  const std::string packedA = (scratch / "a.packed").string(), packedB = (scratch / "b.packed").string();
  const std::string restoredA = (scratch / "a.restored").string(), restoredB = (scratch / "b.restored").string();
  std::printf("%-14s %10s %9s %9s %7s %9s %9s %7s %9s %9s %7s\n", "file", "size", "A comp s", "B comp s", "A/B",
              "A dec s", "B dec s", "A/B", "A MiB", "B MiB", "A/B");
  int failures = 0;
  for (const auto& file : files) {
    const uintmax_t size = std::filesystem::file_size(file);
    SideRuns ra, rb;
    for (int i = 0; i < repeat && ra.ok && rb.ok; ++i) {
      Note(&ra, RunQuiet(a.Compress(flags, file, packedA)), &ra.compress);
      Note(&rb, RunQuiet(b.Compress(flags, file, packedB)), &rb.compress);
      if (a.Restores() && b.Restores()) {
        Note(&ra, RunQuiet(a.Restore(packedA, restoredA)), &ra.restore);
        Note(&rb, RunQuiet(b.Restore(packedB, restoredB)), &rb.restore);
      }
    }
    const bool restored = a.Restores() && b.Restores();
    const bool ok = ra.ok && rb.ok && (!restored || (SameContents(file, restoredA) && SameContents(file, restoredB)));
    const std::string name = std::filesystem::path(file).filename().string();
    if (!ok) {
      std::printf("%-14s %10ju  FAILED\n", name.c_str(), size);
      ++failures;
      continue;
    }
    std::printf("%-14s %10ju %9.3f %9.3f %7.3f", name.c_str(), size, Median(ra.compress), Median(rb.compress),
                Median(Ratios(ra.compress, rb.compress)));
    if (restored) {
      std::printf(" %9.3f %9.3f %7.3f", Median(ra.restore), Median(rb.restore), Median(Ratios(ra.restore, rb.restore)));
    } else {
      std::printf(" %9s %9s %7s", "-", "-", "-");
    }
    std::printf(" %9.1f %9.1f %7.3f\n", ra.peakKiB / 1024.0, rb.peakKiB / 1024.0,
                rb.peakKiB > 0 ? static_cast<double>(ra.peakKiB) / rb.peakKiB : 0.0);
    std::fflush(stdout);
  }
  std::printf("(A: this build, B: the other; times are medians of %d alternating runs, ratios the medians of the\n"
              " pairwise ratios; MiB: the larger peak resident set of compressing and restoring)\n", repeat);
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string yurn = "build/yurn";
  std::string flags;
  int repeat = 1;
  bool repeatGiven = false;
  std::string vs;
  std::string vsRestore;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--yurn" && i + 1 < argc) {
      yurn = argv[++i];
    } else if (arg == "--flags" && i + 1 < argc) {
      flags = argv[++i];
    } else if (arg == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
      repeatGiven = true;
    } else if (arg == "--vs" && i + 1 < argc) {
      vs = argv[++i];
    } else if (arg == "--vs-restore" && i + 1 < argc) {
      vsRestore = argv[++i];
    } else if (arg.rfind("--", 0) == 0) {
      files.clear();
      break;
    } else {
      files.push_back(arg);
    }
  }
  for (const auto& file : files) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
      std::fprintf(stderr, "yurn_bench: %s: not a file\n", file.c_str());
      return 2;
    }
  }
  if (files.empty()) {
    std::fprintf(stderr,
                 "usage: yurn_bench [--yurn PATH] [--flags \"FLAGS\"] [--repeat N] [--vs OTHER [--vs-restore "
                 "TEMPLATE]] FILE...\n");
    return 2;
  }
  const auto scratch = std::filesystem::temp_directory_path() / ("yurn_bench." + std::to_string(getpid()));
  std::filesystem::create_directories(scratch);
  if (!vs.empty()) {
    const Side self{yurn, "", ""};
    const bool isTemplate = vs.find("{in}") != std::string::npos;
    const Side other{isTemplate ? "" : vs, isTemplate ? vs : "", vsRestore};
    const int result = CompareAlternating(self, other, flags, repeatGiven ? repeat : 5, files, scratch);
    std::filesystem::remove_all(scratch);
    return result;
  }
  const std::string archive = (scratch / "archive").string();
  const std::string restored = (scratch / "restored").string();

  {
    std::FILE* tiny = std::fopen((scratch / "tiny").c_str(), "wb");
    if (tiny != nullptr) {
      std::fputc('x', tiny);
      std::fclose(tiny);
    }
  }
  // Every run replaces the archive and the restored file of the run before it (-y).
  const long baseKiB = RunQuiet({yurn, "-y", (scratch / "tiny").string(), archive}).peakKiB;
  std::printf("%-14s %10s %10s %7s %10s %10s %9s %9s\n", "file", "size", "archive", "bpb", "comp KB/s",
              "dec KB/s", "peak MiB", "B/byte");
  int failures = 0;
  for (const auto& file : files) {
    const uintmax_t size = std::filesystem::file_size(file);
    std::vector<std::string> encode = {yurn, "-y"};
    for (const auto& f : SplitFlags(flags)) encode.push_back(f);
    encode.push_back(file);
    encode.push_back(archive);
    const RunResult enc = BestOf(repeat, encode);
    const RunResult dec = enc.ok ? BestOf(repeat, {yurn, "-y", archive, restored}) : RunResult{};
    const bool ok = enc.ok && dec.ok && SameContents(file, restored);
    const std::string name = std::filesystem::path(file).filename().string();
    if (!ok) {
      std::printf("%-14s %10ju  FAILED\n", name.c_str(), size);
      ++failures;
      continue;
    }
    const uintmax_t packed = std::filesystem::file_size(archive);
    const long peak = std::max(enc.peakKiB, dec.peakKiB);
    std::printf("%-14s %10ju %10ju %7.3f %10.0f %10.0f %9.1f %9.1f\n", name.c_str(), size, packed,
                size ? 8.0 * packed / size : 0.0, KBps(size, enc.seconds), KBps(size, dec.seconds),
                peak / 1024.0, size ? std::max(0L, peak - baseKiB) * 1024.0 / size : 0.0);
    std::fflush(stdout);
  }
  std::printf("(B/byte: peak memory beyond the %.1f MiB of a one-byte run, per input byte)\n", baseKiB / 1024.0);
  std::filesystem::remove_all(scratch);
  return failures == 0 ? 0 : 1;
}
