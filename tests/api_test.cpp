// The public C API, used through yurn.h alone: for every input and option set it writes the
// program's archive byte for byte and restores it, it reproduces and restores the expected
// archives, calls on eight threads at once give what they give one at a time, and every
// failure that can be provoked returns its own status and tells the failure callback once.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <yurn.h>
#include <yurn_trials.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "helpers/made_up_text.h"
#include "helpers/manifest.h"
#include "helpers/run_yurn.h"

namespace fs = std::filesystem;

namespace {

std::string Shared(const std::string& relative) { return (SharedDir() / relative).string(); }

// What the failure callback saw.
struct Failures {
  // Counted rather than flagged, so that a failure told twice is noticed as well as one not told.
  int calls = 0;
  std::string line;
};

// Matches the failure callback of yurn_options; user must point to a Failures. The message is
// copied into a string, so the tests can look at it after the call has returned.
void CountFailure(void* user, const char* message) {
  Failures* failures = static_cast<Failures*>(user);
  ++failures->calls;
  failures->line = message;
}

// The program's flags as API options; precondition (may be null) must outlive them.
yurn_options OptionsFor(const std::vector<std::string>& flags, const std::string* precondition) {
  yurn_options options;
  yurn_options_init(&options);
  for (const std::string& flag : flags) {
    // Tested before the general "-c" prefix, which would pass "Z" to std::stoi and make it throw.
    // "-c14" falls through to the next branch and gives coder 14.
    if (flag == "-cZ" || flag == "-cz") {
      options.lzp = 1;
    } else if (flag.rfind("-c", 0) == 0) {
      options.coder = std::stoi(flag.substr(2));
    } else if (flag == "-r") {
      options.run_transform = 0;
    } else if (flag == "-l") {
      options.lru = 1;
    } else if (flag == "-b") {
      options.best_coder = 1;
    } else {
      // A flag without a matching option fails the test instead of being skipped, since the
      // program and the API would then be compared under different settings.
      ADD_FAILURE() << "no option for " << flag;
    }
  }
  if (precondition != nullptr) {
    options.precondition = reinterpret_cast<const unsigned char*>(precondition->data());
    options.precondition_size = precondition->size();
  }
  return options;
}

struct Result {
  int status = -1;
  std::string bytes;  // the archive or the restored data, as long as the call said
  size_t size = 0;    // the size the call reported (with YURN_OUTPUT_TOO_SMALL: the size needed)
};

Result Compress(const std::string& input, const yurn_options* options, size_t capacity) {
  Result result;
  std::string out(capacity, '\0');
  size_t size = 0;
  result.status = yurn_compress(input.data(), input.size(), out.data(), capacity, &size, options);
  result.size = size;
  if (result.status == YURN_OK) result.bytes = out.substr(0, size);
  return result;
}

Result Compress(const std::string& input, const yurn_options* options) {
  return Compress(input, options, yurn_compress_bound(input.size()));
}

// Restores into room for the original size the header gives (or the capacity asked for).
Result Restore(const std::string& archive, const yurn_options* options, size_t capacity = SIZE_MAX) {
  Result result;
  if (capacity == SIZE_MAX) {
    yurn_archive_info info;
    yurn_archive_info_init(&info);
    yurn_inspect(archive.data(), archive.size(), &info);
    capacity = static_cast<size_t>(info.original_size);
  }
  std::string out(capacity, '\0');
  size_t size = 0;
  result.status = yurn_restore(archive.data(), archive.size(), out.data(), capacity, &size, options);
  result.size = size;
  if (result.status == YURN_OK || result.status == YURN_CRC_MISMATCH) result.bytes = out.substr(0, size);
  return result;
}

// The archive that the program writes for the input with these flags.
std::string ProgramArchive(const std::vector<std::string>& flags, const std::string& precondition,
                           const std::string& input) {
  ScratchDir dir;
  std::vector<std::string> args = flags;
  // The precondition's path is joined to its flag as one argument, and an empty path means none.
  // Input and archive paths come last, after all flags.
  if (!precondition.empty()) args.push_back("-f" + precondition);
  args.push_back(input);
  args.push_back(dir / "archive");
  const YurnRun run = RunYurn(args);
  EXPECT_TRUE(run.exited && run.exitCode == 0) << run.err;
  return ReadBytes(dir / "archive");
}

// GoogleTest accepts only letters, digits and underscores in the names of parameterized tests. The
// cast is needed because isalnum is undefined for a negative char.
std::string Printable(std::string name) {
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

// ---- The API writes the program's archive ----

struct OptionSet {
  const char* name;
  std::vector<std::string> flags;
  bool precondition;  // primed with the manifest's precondition file
};

const char* const kPreconditionFile = "corpus/canterbury/grammar.lsp";

// Every input is paired with every set, so a row added here adds one test per input file. The
// names become part of the test names and must stay distinct. The precondition is marked by the
// bool, not by a flag, because the program takes a path and the API takes bytes.
const OptionSet kOptionSets[] = {
    {"default", {}, false}, {"r", {"-r"}, false},          {"cZ", {"-cZ"}, false},  {"c0", {"-c0"}, false},
    {"c14_r", {"-c14", "-r"}, false}, {"l", {"-l"}, false}, {"f", {}, true},
};

struct ProgramCase {
  std::string input;  // relative to the shared directory
  OptionSet set;
};

// GoogleTest finds this by argument-dependent lookup and prints the case with it; without it a
// failing test would show the raw bytes of the struct.
void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.input << " " << c.set.name; }

// Runs while the tests are being registered, before any of them starts, so the shared folders must
// exist by then. Three input files give 21 cases, seven option sets for each.
std::vector<ProgramCase> CasesOf(const std::vector<std::string>& folders) {
  std::vector<std::string> inputs;
  for (const std::string& folder : folders) {
    for (const fs::directory_entry& entry : fs::directory_iterator(SharedDir() / folder)) {
      const std::string name = entry.path().filename().string();
      // The checksum list and the readme lie beside the inputs but are not inputs themselves.
      if (name != "SHA1SUM" && name != "README.md") inputs.push_back(folder + "/" + name);
    }
  }
  // Directory iteration has no specified order; sorting keeps the order of the tests the same from
  // run to run.
  std::sort(inputs.begin(), inputs.end());
  std::vector<ProgramCase> cases;
  for (const std::string& input : inputs) {
    for (const OptionSet& set : kOptionSets) cases.push_back({input, set});
  }
  return cases;
}

class ApiMatchesProgram : public testing::TestWithParam<ProgramCase> {};

// The program's archive is also restored through the API, and the API's archive by the
// program's byte-for-byte equality with it.
TEST_P(ApiMatchesProgram, WritesTheProgramsArchiveAndRestoresIt) {
  const ProgramCase& c = GetParam();
  const std::string input = ReadBytes(Shared(c.input));
  const std::string precondition = c.set.precondition ? ReadBytes(Shared(kPreconditionFile)) : "";
  // The options point into the precondition string, which therefore has to be a local that lives
  // until both calls below are done.
  const yurn_options options = OptionsFor(c.set.flags, c.set.precondition ? &precondition : nullptr);
  const std::string expected =
      ProgramArchive(c.set.flags, c.set.precondition ? Shared(kPreconditionFile) : "", Shared(c.input));

  const Result archive = Compress(input, &options);
  ASSERT_EQ(archive.status, YURN_OK) << yurn_status_text(archive.status);
  EXPECT_LE(archive.bytes.size(), yurn_compress_bound(input.size()));
  // Sizes are compared first, with a stop, so that a length difference is shown as two numbers.
  // The contents go through EXPECT_TRUE because EXPECT_EQ would print both binary strings.
  ASSERT_EQ(archive.bytes.size(), expected.size());
  EXPECT_TRUE(archive.bytes == expected) << "archive bytes differ";

  const Result restored = Restore(expected, &options);
  ASSERT_EQ(restored.status, YURN_OK) << yurn_status_text(restored.status);
  EXPECT_TRUE(restored.bytes == input) << "restored bytes differ";
}

// Drops the first folder and adds the set: "corpus/canterbury/cp.html" with set "r" becomes
// "canterbury_cp_html_r". The remaining folder keeps files of the same name in two folders apart.
std::string ProgramCaseName(const testing::TestParamInfo<ProgramCase>& info) {
  return Printable(info.param.input.substr(info.param.input.find('/') + 1) + "_" + info.param.set.name);
}

INSTANTIATE_TEST_SUITE_P(SmallInputs, ApiMatchesProgram, testing::ValuesIn(CasesOf({"vectors/inputs"})),
                         ProgramCaseName);
INSTANTIATE_TEST_SUITE_P(Corpus, ApiMatchesProgram,
                         testing::ValuesIn(CasesOf({"corpus/artificial", "corpus/canterbury"})), ProgramCaseName);

// An empty input has no data pointer to give; its archive is still the program's.
TEST(ApiEmptyInput, WritesTheProgramsArchiveAndRestoresNothing) {
  ScratchDir dir;
  WriteBytes(dir / "empty", "");
  for (const OptionSet& set : kOptionSets) {
    SCOPED_TRACE(set.name);
    const std::string precondition = set.precondition ? ReadBytes(Shared(kPreconditionFile)) : "";
    const yurn_options options = OptionsFor(set.flags, set.precondition ? &precondition : nullptr);
    const std::string expected = ProgramArchive(set.flags, set.precondition ? Shared(kPreconditionFile) : "",
                                                dir / "empty");
    std::string archive(yurn_compress_bound(0), '\0');
    size_t size = 0;
    // A null input is accepted only together with size 0; the failure tests below expect
    // YURN_BAD_OPTIONS for a null input with a size.
    ASSERT_EQ(yurn_compress(nullptr, 0, archive.data(), archive.size(), &size, &options), YURN_OK);
    EXPECT_EQ(archive.substr(0, size), expected);
    // Starts at 1 so that the 0 expected below can only come from the call. The output pointer is
    // a real address with capacity 0, since a null output is refused as a bad option.
    size_t restored = 1;
    char unused = 0;
    EXPECT_EQ(yurn_restore(expected.data(), expected.size(), &unused, 0, &restored, &options), YURN_OK);
    EXPECT_EQ(restored, 0u);
  }
}

// ---- The expected archives ----

class ApiVectors : public testing::TestWithParam<VectorRow> {};

TEST_P(ApiVectors, AreReproducedDescribedAndRestored) {
  const VectorRow& row = GetParam();
  const std::string input = ReadBytes(Shared(row.input));
  const std::string expected = ReadBytes(Shared(row.archive));
  const std::string precondition = row.precondition.empty() ? "" : ReadBytes(Shared(row.precondition));
  const yurn_options options = OptionsFor(row.flags, row.precondition.empty() ? nullptr : &precondition);

  const Result archive = Compress(input, &options);
  ASSERT_EQ(archive.status, YURN_OK) << yurn_status_text(archive.status);
  ASSERT_EQ(archive.bytes.size(), expected.size());
  EXPECT_TRUE(archive.bytes == expected) << "archive bytes differ";

  yurn_archive_info info;
  yurn_archive_info_init(&info);
  ASSERT_EQ(yurn_inspect(expected.data(), expected.size(), &info), YURN_OK);
  EXPECT_EQ(info.kind, YURN_KIND_SINGLE);
  EXPECT_EQ(info.original_size, input.size());
  EXPECT_EQ(info.archive_size, expected.size());
  EXPECT_EQ(info.unchecked_bytes, input.size() % 16);
  EXPECT_EQ(info.coder, static_cast<uint8_t>(expected[6]));
  EXPECT_EQ(info.flags, static_cast<uint8_t>(expected[7]));
  EXPECT_EQ(info.problem, nullptr);

  const Result restored = Restore(expected, &options);
  ASSERT_EQ(restored.status, YURN_OK) << yurn_status_text(restored.status);
  EXPECT_TRUE(restored.bytes == input) << "restored bytes differ";
}

INSTANTIATE_TEST_SUITE_P(Manifest, ApiVectors, testing::ValuesIn(ReadManifest()),
                         [](const testing::TestParamInfo<VectorRow>& info) { return VectorRowName(info.param); });

// ---- Threads ----

// Eight different files (and coders) at once: each archive and restore is what it is alone.
TEST(ApiThreads, EightConcurrentCallsGiveTheirSequentialResults) {
  const char* const files[] = {"canterbury/alice29.txt", "canterbury/asyoulik.txt", "canterbury/cp.html",
                               "canterbury/fields.c",    "canterbury/grammar.lsp",  "canterbury/sum",
                               "canterbury/xargs.1",     "artificial/alphabet.txt"};
  const std::vector<std::string> flags[] = {{}, {"-c0"}, {"-cZ"}, {"-c14", "-r"}, {"-l"}, {"-c5"}, {"-c19"}, {}};
  // Must equal the length of both tables above, since the loops index them with it.
  constexpr int kCalls = 8;
  std::vector<std::string> inputs;
  std::vector<yurn_options> options;
  std::vector<Result> alone;
  for (int i = 0; i < kCalls; ++i) {
    inputs.push_back(ReadBytes(Shared(std::string("corpus/") + files[i])));
    options.push_back(OptionsFor(flags[i], nullptr));
    // The reference results are made one after another, before any thread is started.
    alone.push_back(Compress(inputs[i], &options[i]));
    ASSERT_EQ(alone[i].status, YURN_OK) << files[i];
  }
  // Sized in advance so that each thread writes only its own element: the vectors never reallocate
  // while threads run, and no lock is needed.
  std::vector<Result> archives(kCalls);
  std::vector<Result> restored(kCalls);
  std::vector<std::thread> threads;
  for (int i = 0; i < kCalls; ++i) {
    // The index is captured by value because the loop goes on changing its own while the threads
    // run; everything else is shared by reference and outlives the joins.
    threads.emplace_back([&, i] {
      archives[i] = Compress(inputs[i], &options[i]);
      // Restores the archive made alone, not the one just made on this thread, so that a wrong
      // archive cannot be mistaken for a wrong restore.
      restored[i] = Restore(alone[i].bytes, &options[i]);
    });
  }
  // The results are read and checked only after every thread has ended, so all expectations run on
  // the test's own thread.
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kCalls; ++i) {
    SCOPED_TRACE(files[i]);
    EXPECT_EQ(archives[i].status, YURN_OK);
    EXPECT_TRUE(archives[i].bytes == alone[i].bytes) << "archive differs from the one made alone";
    EXPECT_EQ(restored[i].status, YURN_OK);
    EXPECT_TRUE(restored[i].bytes == inputs[i]) << "restored bytes differ";
  }
}

// Trials run on threads of their own, but the archive is the program's whatever the thread
// count, every callback (the program's hooks too) comes on the calling thread, and progress
// never passes its total.
TEST(ApiThreads, TrialsGiveTheProgramsArchiveAndCallBackOnTheCallingThread) {
  struct Seen {
    std::thread::id caller = std::this_thread::get_id();
    int calls = 0;
    int elsewhere = 0;
    int beyondTotal = 0;
    void Note() {
      ++calls;
      if (std::this_thread::get_id() != caller) ++elsewhere;
    }
  };
  const std::string path = Shared("corpus/canterbury/grammar.lsp");
  const std::string input = ReadBytes(path);
  const std::string expected = ProgramArchive({"-b"}, "", path);
  for (const int threads : {1, 3, 0}) {
    SCOPED_TRACE(threads);
    Seen seen;
    yurn_options options = OptionsFor({"-b"}, nullptr);
    options.threads = threads;
    options.user = &seen;
    options.report = [](void* user, const char*) { static_cast<Seen*>(user)->Note(); };
    options.progress = [](void* user, uint64_t done, uint64_t total) {
      Seen* s = static_cast<Seen*>(user);
      s->Note();
      if (done > total) ++s->beyondTotal;
      return 0;
    };
    yurn_trial_hooks hooks = {};
    hooks.table = [](void* user, const char*) { static_cast<Seen*>(user)->Note(); };
    hooks.coding_progress = [](void* user, uint64_t done, uint64_t total) {
      Seen* s = static_cast<Seen*>(user);
      s->Note();
      if (done > total) ++s->beyondTotal;
    };
    Result archive;
    std::string out(yurn_compress_bound(input.size()), '\0');
    size_t size = 0;
    archive.status = yurn_trial_compress(input.data(), input.size(), out.data(), out.size(), &size, &options, &hooks);
    archive.bytes = out.substr(0, size);
    ASSERT_EQ(archive.status, YURN_OK);
    EXPECT_TRUE(archive.bytes == expected) << "archive differs from the program's";
    EXPECT_GT(seen.calls, 0);
    EXPECT_EQ(seen.elsewhere, 0);
    EXPECT_EQ(seen.beyondTotal, 0);
  }
}

// ---- Statuses ----

TEST(ApiStatus, EveryStatusHasItsOwnLine) {
  std::set<std::string> lines;
  for (int status = YURN_OK; status <= YURN_PRECONDITION_UNEXPECTED; ++status) {
    const std::string line = yurn_status_text(status);
    EXPECT_FALSE(line.empty()) << status;
    EXPECT_EQ(line.find('\n'), std::string::npos) << status;
    lines.insert(line);
  }
  EXPECT_EQ(lines.size(), static_cast<size_t>(YURN_PRECONDITION_UNEXPECTED + 1));
  for (int unknown : {-1, YURN_PRECONDITION_UNEXPECTED + 1, 1000}) {
    EXPECT_EQ(std::string(yurn_status_text(unknown)), "unknown status");
  }
}

// words.txt has runs, so its archive's header has the run-transform words.
const std::string& WordsText() {
  // Read once, on first use, and then shared by the tests that need it.
  static const std::string text = ReadBytes(Shared("vectors/inputs/words.txt"));
  return text;
}

const std::string& WordsArchive() {
  // Null options give the library's defaults. A failed compression would leave this empty, so the
  // tests that use it first assert its size.
  static const std::string archive = Compress(WordsText(), nullptr).bytes;
  return archive;
}

// The bound holds the largest archive (the stored one: header, run data, the input itself)
// and never wraps around, whatever the size.
TEST(ApiBound, NeverBelowTheStoredArchiveAndNeverWraps) {
  for (const size_t size : {size_t{0}, size_t{7}, size_t{1000}, size_t{UINT32_MAX}, size_t{1} << 32, SIZE_MAX}) {
    SCOPED_TRACE(size);
    EXPECT_GE(yurn_compress_bound(size), size);
    // The extra 32 bytes are asked for only up to the largest size that can be compressed. For
    // SIZE_MAX, size + 32 would itself wrap around to 31 and the check would mean nothing.
    if (size <= UINT32_MAX) {
      EXPECT_GE(yurn_compress_bound(size), size + 32);
    }
  }
}

// Every call here has a failure callback that counts.
class ApiFailure : public testing::Test {
 protected:
  // Default options wired to this fixture's counter. They point at a member of the fixture, so
  // they are valid only within the running test.
  yurn_options Options() {
    yurn_options options;
    yurn_options_init(&options);
    options.failure = CountFailure;
    options.user = &failures_;
    return options;
  }
  // A failure is told once, with a line; a success not at all.
  void ExpectTold(int status) {
    if (status == YURN_OK) {
      EXPECT_EQ(failures_.calls, 0);
    } else {
      EXPECT_EQ(failures_.calls, 1);
      EXPECT_FALSE(failures_.line.empty());
    }
    // Clears the count so that the next call in the same test is judged alone. Each call with
    // these options therefore needs its own ExpectTold before the next one.
    failures_ = {};
  }

  Failures failures_;
};

// Writes the word with its highest byte first: 300, which is 0x12C, becomes 00 00 01 2C. The four
// bytes must already exist in the string.
void PutWord(std::string* bytes, size_t offset, uint32_t word) {
  for (int i = 0; i < 4; ++i) (*bytes)[offset + i] = static_cast<char>(word >> (24 - 8 * i));
}

TEST_F(ApiFailure, CompressRefusesBadOptionsAndTooSmallOutputs) {
  const std::string& text = WordsText();
  const std::string random = ReadBytes(Shared("vectors/inputs/random4k.bin"));
  const size_t archiveSize = WordsArchive().size();
  ASSERT_GT(archiveSize, 0u);
  struct Case {
    const char* what;
    int coder;
    const std::string* input;
    size_t capacity;
    int expected;
  } cases[] = {
      {"coder 20", 20, &text, yurn_compress_bound(text.size()), YURN_BAD_OPTIONS},
      {"coder -2", -2, &text, yurn_compress_bound(text.size()), YURN_BAD_OPTIONS},
      {"room for exactly the archive", 9, &text, archiveSize, YURN_OK},
      {"one byte less than the archive", 9, &text, archiveSize - 1, YURN_OUTPUT_TOO_SMALL},
      {"stored data without room to store it", 9, &random, random.size(), YURN_OUTPUT_TOO_SMALL},
      {"stored data in the bound", 9, &random, yurn_compress_bound(random.size()), YURN_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    yurn_options options = Options();
    options.coder = c.coder;
    const Result result = Compress(*c.input, &options, c.capacity);
    EXPECT_EQ(result.status, c.expected) << yurn_status_text(result.status);
    ExpectTold(result.status);
    if (result.status == YURN_OUTPUT_TOO_SMALL) {
      // The size needed is what the call writes given that much room.
      EXPECT_GT(result.size, c.capacity);
      const Result again = Compress(*c.input, &options, result.size);
      EXPECT_EQ(again.status, YURN_OK);
      EXPECT_EQ(again.bytes.size(), result.size);
      failures_ = {};
    }
  }

  yurn_options options = Options();
  std::string out(yurn_compress_bound(text.size()), '\0');
  size_t size = 0;
  EXPECT_EQ(yurn_compress(text.data(), text.size(), nullptr, out.size(), &size, &options), YURN_BAD_OPTIONS);
  ExpectTold(YURN_BAD_OPTIONS);
  EXPECT_EQ(yurn_compress(text.data(), text.size(), out.data(), out.size(), nullptr, &options), YURN_BAD_OPTIONS);
  ExpectTold(YURN_BAD_OPTIONS);
  EXPECT_EQ(yurn_compress(nullptr, text.size(), out.data(), out.size(), &size, &options), YURN_BAD_OPTIONS);
  ExpectTold(YURN_BAD_OPTIONS);
}

// 4 GiB of address space that may not be touched: the size alone must refuse it, in a
// compression and in both trials.
TEST_F(ApiFailure, FourGibibytesAreRefusedBeforeAByteIsRead) {
  const size_t size = size_t{1} << 32;
  void* input = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(input, MAP_FAILED);
  std::string out(64, '\0');
  size_t archiveSize = 0;
  yurn_options options = Options();
  EXPECT_EQ(yurn_compress(input, size, out.data(), out.size(), &archiveSize, &options), YURN_INPUT_TOO_LARGE);
  ExpectTold(YURN_INPUT_TOO_LARGE);
  EXPECT_EQ(yurn_trial_all_coders(input, size, &options, nullptr), YURN_INPUT_TOO_LARGE);
  ExpectTold(YURN_INPUT_TOO_LARGE);
  options.coder = 10;
  EXPECT_EQ(yurn_trial_tune(input, size, &options, nullptr), YURN_INPUT_TOO_LARGE);
  ExpectTold(YURN_INPUT_TOO_LARGE);
  munmap(input, size);
}

// Memory that cannot be had is a status, not a crash: a child process whose address space is
// capped compresses 256 MiB of zeros that it has mapped but not touched.
TEST_F(ApiFailure, CompressReportsMemoryItCannotHave) {
  if (!kAddressSpaceLimits) GTEST_SKIP() << "no address-space limit under the sanitizers";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const size_t size = size_t{256} << 20;
    const size_t capacity = yurn_compress_bound(size);
    void* input = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    void* out = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (input == MAP_FAILED || out == MAP_FAILED) _exit(100);
    rlimit limit = {};
    getrlimit(RLIMIT_AS, &limit);
    // What is mapped now plus 64 MiB: far less than one working copy of the input.
    const std::string maps = ReadBytes("/proc/self/statm");
    const uint64_t pages = std::stoull(maps.substr(0, maps.find(' ')));
    limit.rlim_cur = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) + (uint64_t{64} << 20);
    setrlimit(RLIMIT_AS, &limit);
    size_t archiveSize = 0;
    _exit(yurn_compress(input, size, out, capacity, &archiveSize, nullptr));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), YURN_OUT_OF_MEMORY) << yurn_status_text(WEXITSTATUS(status));
}

// body() in a child process whose address space is capped `headroom` bytes above what it has
// mapped; its result (0..255), or -1 when it did not exit.
template <class Body>
int InCappedChild(uint64_t headroom, Body body) {
  const pid_t child = fork();
  if (child == 0) {
    const std::string maps = ReadBytes("/proc/self/statm");
    const uint64_t pages = std::stoull(maps.substr(0, maps.find(' ')));
    rlimit limit = {};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) + headroom;
    setrlimit(RLIMIT_AS, &limit);
    _exit(body());
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A model that cannot get the memory it needs ends the call, as out of memory and never as
// damage: with 24 MiB beyond what it has mapped, a child compresses 1 MB of text and stores it
// with the memory line, and a restore of the text's sound archive fails with
// YURN_OUT_OF_MEMORY; the LZP front end alike. No budget is set, so the allocations fail.
TEST_F(ApiFailure, AModelOutOfMemoryStoresOrFailsAsMemory) {
  if (!kAddressSpaceLimits) GTEST_SKIP() << "no address-space limit under the sanitizers";
  constexpr size_t kCoderOffset = 6;
  const std::string text = MadeUpText(1u << 20, 11);
  for (const int lzp : {0, 1}) {
    SCOPED_TRACE(lzp != 0 ? "LZP" : "PPM");
    std::string report;
    yurn_options options;
    yurn_options_init(&options);
    options.lzp = lzp;
    options.report = [](void* user, const char* line) { static_cast<std::string*>(user)->append(line); };
    options.user = &report;
    const Result sound = Compress(text, &options);
    ASSERT_EQ(sound.status, YURN_OK);
    ASSERT_NE(static_cast<uint8_t>(sound.bytes[kCoderOffset]), YURN_CODER_STORED);
    // 0 when all is as it should be; else the first check that failed.
    const int outcome = InCappedChild(uint64_t{24} << 20, [&] {
      report.clear();
      const Result stored = Compress(text, &options);
      if (stored.status != YURN_OK) return 1;
      if (static_cast<uint8_t>(stored.bytes[kCoderOffset]) != YURN_CODER_STORED) return 2;
      if (report.find("Not enough memory to compress: the model could not grow beyond ") == std::string::npos) return 3;
      const Result restored = Restore(sound.bytes, &options);
      return restored.status == YURN_OUT_OF_MEMORY ? 0 : 10 + restored.status;
    });
    EXPECT_EQ(outcome, 0);
  }
}

// Each restore case changes one thing in a good archive (or in the call) and expects the
// status of yurn_archive_info (where the header decides) and of yurn_restore.
TEST_F(ApiFailure, RestoreAndInfoTellEachFault) {
  const std::string& text = WordsText();
  const std::string& good = WordsArchive();
  ASSERT_GT(good.size(), 32u);
  ASSERT_EQ(static_cast<uint8_t>(good[7]) & YURN_FLAG_RUN_TRANSFORM, YURN_FLAG_RUN_TRANSFORM);
  const std::string precondition = ReadBytes(Shared(kPreconditionFile));
  const yurn_options primed = OptionsFor({}, &precondition);
  const std::string primedArchive = Compress(text, &primed).bytes;
  auto with = [&](size_t offset, uint8_t value) {
    std::string bytes = good;
    bytes[offset] = static_cast<char>(value);
    return bytes;
  };
  std::string packedTooLong = good;
  PutWord(&packedTooLong, 20, static_cast<uint32_t>(good.size()));
  std::string streamDamaged = good;
  for (size_t i = 40; i < streamDamaged.size(); i += 7) streamDamaged[i] = static_cast<char>(~streamDamaged[i]);
  const size_t n = text.size();

  struct Case {
    const char* what;
    std::string archive;
    size_t capacity;
    int info;     // expected of yurn_inspect
    int restore;  // expected of yurn_restore
    bool primedCall = false;  // the restore is given the precondition data
  } cases[] = {
      {"a good archive", good, n, YURN_OK, YURN_OK},
      {"another revision", with(5, 2), n, YURN_OK, YURN_OK},
      {"not the signature", with(0, 'X'), n, YURN_NOT_AN_ARCHIVE, YURN_NOT_AN_ARCHIVE},
      {"three bytes", good.substr(0, 3), n, YURN_NOT_AN_ARCHIVE, YURN_NOT_AN_ARCHIVE},
      {"the signature alone", good.substr(0, 4), n, YURN_DAMAGED_ARCHIVE, YURN_DAMAGED_ARCHIVE},
      {"signature and version", good.substr(0, 5), n, YURN_DAMAGED_ARCHIVE, YURN_DAMAGED_ARCHIVE},
      {"version 8", with(4, 8), n, YURN_OTHER_VERSION, YURN_OTHER_VERSION},
      {"version 10", with(4, 10), n, YURN_OTHER_VERSION, YURN_OTHER_VERSION},
      {"coder 20", with(6, 20), n, YURN_UNKNOWN_CODER, YURN_UNKNOWN_CODER},
      {"coder 254", with(6, 254), n, YURN_UNKNOWN_CODER, YURN_UNKNOWN_CODER},
      {"primed, no precondition given", primedArchive, n, YURN_OK, YURN_PRECONDITION_NEEDED},
      {"primed, precondition given", primedArchive, n, YURN_OK, YURN_OK, true},
      {"not primed, precondition given", good, n, YURN_OK, YURN_PRECONDITION_UNEXPECTED, true},
      {"header cut short", good.substr(0, 20), n, YURN_DAMAGED_ARCHIVE, YURN_DAMAGED_ARCHIVE},
      {"run data longer than the archive", packedTooLong, n, YURN_DAMAGED_ARCHIVE, YURN_DAMAGED_ARCHIVE},
      {"CRC changed", with(12, static_cast<uint8_t>(good[12] ^ 1)), n, YURN_OK, YURN_CRC_MISMATCH},
      {"room for one byte less", good, n - 1, YURN_OK, YURN_OUTPUT_TOO_SMALL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    yurn_archive_info info;
    yurn_archive_info_init(&info);
    const int infoStatus = yurn_inspect(c.archive.data(), c.archive.size(), &info);
    EXPECT_EQ(infoStatus, c.info) << yurn_status_text(infoStatus);
    EXPECT_EQ(info.problem != nullptr, infoStatus == YURN_DAMAGED_ARCHIVE);
    yurn_options options = Options();
    if (c.primedCall) {
      options.precondition = reinterpret_cast<const unsigned char*>(precondition.data());
      options.precondition_size = precondition.size();
    }
    const Result restored = Restore(c.archive, &options, c.capacity);
    EXPECT_EQ(restored.status, c.restore) << yurn_status_text(restored.status);
    ExpectTold(restored.status);
    if (c.restore == YURN_OK || c.restore == YURN_CRC_MISMATCH) {
      EXPECT_TRUE(restored.bytes == text);
    }
    if (c.restore == YURN_OUTPUT_TOO_SMALL) {
      EXPECT_EQ(restored.size, n);
    }
  }

  // A damaged coded stream fails one way or the other, never with success.
  yurn_options options = Options();
  const int damaged = Restore(streamDamaged, &options, n).status;
  EXPECT_TRUE(damaged == YURN_DAMAGED_ARCHIVE || damaged == YURN_CRC_MISMATCH) << yurn_status_text(damaged);
  ExpectTold(damaged);

  std::string out(n, '\0');
  size_t size = 0;
  EXPECT_EQ(yurn_restore(good.data(), good.size(), nullptr, n, &size, &options), YURN_BAD_OPTIONS);
  ExpectTold(YURN_BAD_OPTIONS);
  EXPECT_EQ(yurn_restore(good.data(), good.size(), out.data(), n, nullptr, &options), YURN_BAD_OPTIONS);
  ExpectTold(YURN_BAD_OPTIONS);
  EXPECT_EQ(yurn_restore(nullptr, good.size(), out.data(), n, &size, &options), YURN_BAD_OPTIONS);
  ExpectTold(YURN_BAD_OPTIONS);
}

// ---- Trials ----

// The tables the trials report are the program's result stream (its byte rates aside).
TEST(ApiTrials, TablesAreTheProgramsResultStream) {
  const std::string path = Shared("corpus/canterbury/grammar.lsp");
  const std::string input = ReadBytes(path);
  const std::regex rate("[0-9]+ byps");
  struct Trial {
    std::vector<std::string> flags;
    int (*run)(const void*, size_t, const yurn_options*, const yurn_trial_hooks*);
  } trials[] = {{{"-a"}, yurn_trial_all_coders}, {{"-t", "-c10"}, yurn_trial_tune}};
  for (const Trial& trial : trials) {
    SCOPED_TRACE(trial.flags[0]);
    std::vector<std::string> args = trial.flags;
    args.push_back(path);
    const YurnRun run = RunYurn(args);
    ASSERT_TRUE(run.exited && run.exitCode == 0) << run.err;
    std::string table;
    yurn_options options;
    yurn_options_init(&options);
    if (trial.flags.size() > 1) options.coder = 10;
    options.user = &table;
    yurn_trial_hooks hooks = {};
    hooks.name = path.c_str();
    hooks.table = [](void* user, const char* text) { *static_cast<std::string*>(user) += text; };
    ASSERT_EQ(trial.run(input.data(), input.size(), &options, &hooks), YURN_OK);
    EXPECT_EQ(std::regex_replace(table, rate, "byps"), std::regex_replace(run.out, rate, "byps"));
  }
}

}  // namespace
