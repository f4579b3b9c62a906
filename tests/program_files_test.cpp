// What the program does with files around a run: an existing output is replaced only with -y
// and never truncated by a run that fails; outputs appear whole or not at all, also on a
// signal; "-" reads standard input and writes standard output; every failed file operation
// names the file and the system's reason; an output takes its input's permission bits and times.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "helpers/run_checks.h"
#include "helpers/run_yurn.h"
#include "helpers/sample_text.h"

namespace fs = std::filesystem;

namespace {

std::string Text(size_t length, uint32_t seed) { return SampleText(length, seed); }
std::string RandomBytes(size_t length, uint32_t seed) { return SampleRandomBytes(length, seed); }

// Names in the folder that are the program's temporary files.
std::vector<std::string> TemporaryFiles(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".yurn-", 0) == 0) names.push_back(name);
  }
  return names;
}

class ProgramFiles : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_ / name; }
  std::string Make(const std::string& name, const std::string& bytes) const {
    WriteBytes(Path(name), bytes);
    return Path(name);
  }
  YurnOptions Here() const {
    YurnOptions options;
    options.workDir = dir_.path().string();
    return options;
  }
  YurnRun Run(const std::vector<std::string>& args) const { return RunYurn(args, Here()); }
  // The archive of bytes, made with flags.
  std::string Archive(const std::string& name, const std::string& bytes, std::vector<std::string> flags = {}) {
    flags.push_back(Make(name, bytes));
    flags.push_back(Path(name + ".yrn"));
    ExpectSuccess(Run(flags));
    return ReadBytes(Path(name + ".yrn"));
  }

  ScratchDir dir_;
};

// Each run fails before its output is complete; the file already under the output's name keeps
// every byte and no temporary file is left.
struct RefusedRun {
  const char* what;
  std::vector<std::string> args;  // "@" names the existing output
  std::string message;
  std::string stdinFile = {};
};

TEST_F(ProgramFiles, AFailedRunLeavesTheExistingOutputAsItWas) {
  const std::string text = Text(20000, 1);
  Make("in.txt", text);
  const std::string archive = Archive("a", text);
  WriteBytes(Path("cut.yrn"), archive.substr(0, 10));
  std::string counts = archive;
  counts[16] = '\x7f';  // a literal count far beyond the original length
  WriteBytes(Path("counts.yrn"), counts);
  std::string coder = archive;
  coder[6] = 30;
  WriteBytes(Path("coder.yrn"), coder);
  std::string primed = archive;
  primed[7] = static_cast<char>(primed[7] | 1);
  WriteBytes(Path("primed.yrn"), primed);
  Make("dict.txt", text.substr(0, 5000));

  const std::vector<RefusedRun> cases = {
      {"existing output", {"in.txt", "@"}, "Output file @ exists (-y replaces it)"},
      {"existing output of a restore", {"a.yrn", "@"}, "Output file @ exists (-y replaces it)"},
      {"a typo'd flag ahead of two names", {"-o", "a.yrn", "@"}, "Output file @ exists (-y replaces it)"},
      {"three names", {"-y", "in.txt", "@", "c"}, "More than two file names: c (yurn takes one input and one output)"},
      {"the precondition file", {"-y", "-f@", "in.txt", "@"}, "Output file @ is the precondition file itself"},
      {"the precondition file of a restore", {"-y", "-f@", "primed.yrn", "@"}, "Output file @ is the precondition file itself"},
      {"the input", {"-y", "@", "./@"}, "Output file ./@ is the input file itself"},
      {"the file on standard input", {"-y", "-", "@"}, "Output file @ is the input file itself", "old.txt"},
      {"a header cut short", {"-y", "cut.yrn", "@"}, "Damaged archive: the header is cut short"},
      {"counts beyond the length", {"-y", "counts.yrn", "@"}, "Damaged archive: "},
      {"an unknown coder", {"-y", "coder.yrn", "@"}, "CoderNum out of valid range"},
      {"a precondition needed", {"-y", "primed.yrn", "@"},
       " File was encoded with a precoditioning file.\n You must supply the same file to the decoder"},
      {"a bad coder number", {"-y", "-c20", "in.txt", "@"}, "CoderNum out of valid range"},
  };
  for (const RefusedRun& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string old = "the file that was there before";
    Make("old.txt", old);
    std::vector<std::string> args = c.args;
    for (std::string& arg : args) {
      if (arg.find('@') != std::string::npos) arg.replace(arg.find('@'), 1, "old.txt");
    }
    std::string message = c.message;
    if (message.find('@') != std::string::npos) message.replace(message.find('@'), 1, "old.txt");
    YurnOptions options = Here();
    options.stdinFile = c.stdinFile;
    const YurnRun run = RunYurn(args, options);
    EXPECT_EQ(run.exitCode, 10) << run.err;
    EXPECT_TRUE(Contains(run.err, " Error : " + message)) << run.err;
    EXPECT_EQ(ReadBytes(Path("old.txt")), old);
    EXPECT_TRUE(TemporaryFiles(dir_.path()).empty());
  }
}

TEST_F(ProgramFiles, YesReplacesAnExistingOutput) {
  const std::string text = Text(20000, 2);
  Make("in.txt", text);
  Make("out", "old");
  const YurnRun compress = Run({"-y", "in.txt", "out"});
  ExpectSuccess(compress);
  EXPECT_TRUE(Contains(compress.err, "option: replace an existing output file\n"));
  EXPECT_EQ(ReadBytes(Path("out")).substr(0, 4), "YURN");
  ExpectSuccess(Run({"-y", "out", "in.txt.back"}));
  Make("back", "old");
  ExpectSuccess(Run({"out", "back", "-y"}));
  EXPECT_EQ(ReadBytes(Path("back")), text);
  // Through a link, the file it leads to is replaced and the link stays.
  fs::create_directory(Path("elsewhere"));
  Make("elsewhere/file", "old");
  fs::create_symlink(Path("elsewhere/file"), Path("link"));
  ExpectSuccess(Run({"-y", "out", "link"}));
  EXPECT_TRUE(fs::is_symlink(Path("link")));
  EXPECT_EQ(ReadBytes(Path("elsewhere/file")), text);
  EXPECT_TRUE(TemporaryFiles(Path("elsewhere")).empty());
  EXPECT_TRUE(TemporaryFiles(dir_.path()).empty());
}

// A failed open, read, write or rename: the line naming the file and the system's reason,
// then the run's error line; nothing is left behind.
struct FileFault {
  const char* what;
  std::vector<std::string> args;
  std::string reasonLine;  // after "yurn: "
  std::string message;
};

TEST_F(ProgramFiles, FileFaultsNameTheFileAndTheReason) {
  Make("in.txt", Text(5000, 3));
  Archive("a", Text(5000, 4));
  fs::create_directory(Path("folder"));
  std::vector<FileFault> cases = {
      {"missing input", {"missing", "o"}, "missing: No such file or directory", "Error opening input file"},
      {"directory as input", {"folder", "o"}, "folder: Is a directory", "Error opening input file"},
      {"directory as output", {"-y", "in.txt", "folder"}, "folder: Is a directory", "Error creating output file"},
      {"directory as restore output", {"a.yrn", "folder"}, "folder: Is a directory", "Error creating output file"},
      {"missing folder", {"in.txt", "no/such/out"}, "no/such/out: No such file or directory",
       "Error creating output file"},
      {"missing precondition", {"-fmissing", "in.txt", "o"}, "missing: No such file or directory",
       "Error opening precondition file"},
      {"directory as precondition", {"-ffolder", "in.txt", "o"}, "folder: Is a directory",
       "Error opening precondition file"},
      {"missing decompare", {"-dmissing", "a.yrn", "o"}, "missing: No such file or directory",
       "Error opening DeCompare file"},
  };
  if (fs::exists("/proc/self/mem")) {  // opens, but reading at its start fails
    cases.push_back({"unreadable input", {"/proc/self/mem", "o"}, "/proc/self/mem: Input/output error",
                     "Error reading input file"});
  }
  if (fs::exists("/dev/full")) {
    cases.push_back({"full disk", {"in.txt", "/dev/full"}, "/dev/full: No space left on device", "Error writing output file"});
    cases.push_back({"full disk restoring", {"a.yrn", "/dev/full"}, "/dev/full: No space left on device",
                     "Error writing output file"});
  }
  // Permission bits do not bind the superuser; /sys refuses new files to everyone.
  const std::string locked = geteuid() != 0 ? Path("locked") : "/sys";
  if (geteuid() != 0) {
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  }
  const int probe = open((locked + "/probe").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (probe < 0 && errno != ENOENT) {
    cases.push_back({"unwritable folder", {"in.txt", locked + "/out"}, locked + "/out: " + std::strerror(errno),
                     "Error creating output file"});
  }
  if (probe >= 0) close(probe);
  for (const FileFault& c : cases) {
    SCOPED_TRACE(c.what);
    const YurnRun run = Run(c.args);
    ExpectError(run, c.message);
    EXPECT_TRUE(Contains(run.err, "yurn: " + c.reasonLine + "\n Error : " + c.message + "\n")) << run.err;
    EXPECT_FALSE(fs::exists(Path("o")));
    EXPECT_TRUE(TemporaryFiles(dir_.path()).empty());
    EXPECT_TRUE(TemporaryFiles(Path("folder")).empty());
  }
}

// "-" as input and output: the same archive as from and to named files, the restored bytes alone
// on standard output, and the result line on the status stream.
struct PipeCase {
  const char* what;
  std::vector<std::string> flags;
  std::string input;
};

TEST_F(ProgramFiles, StandardInputAndOutputRoundTrips) {
  const std::string text = Text(30000, 5);
  Make("dict.txt", Text(3000, 6));
  Make("-", Text(3000, 11));  // a precondition file named "-" is a file like any other
  const std::vector<PipeCase> cases = {
      {"default", {}, text},
      {"no run transform", {"-r"}, text},
      {"LZP", {"-cZ"}, text + text},
      {"precondition", {"-fdict.txt"}, text},
      {"precondition named -", {"-f-"}, text},
      {"stored", {}, RandomBytes(5000, 7)},
      {"empty", {}, ""},
      {"fewer than eight literals", {"-r"}, "abc"},
  };
  for (const PipeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string expected = Archive("named", c.input, c.flags);

    YurnOptions piped = Here();
    piped.stdinBytes = c.input;
    std::vector<std::string> args = c.flags;
    args.insert(args.end(), {"-", "-"});
    const YurnRun compress = RunYurn(args, piped);
    ExpectSuccess(compress);
    EXPECT_TRUE(compress.out == expected) << "piped archive differs";
    EXPECT_TRUE(Contains(compress.err, "-           : ")) << compress.err;

    piped.stdinBytes = expected;
    std::vector<std::string> restoreArgs;
    if (c.flags.size() == 1 && c.flags[0].rfind("-f", 0) == 0) restoreArgs.push_back(c.flags[0]);
    restoreArgs.insert(restoreArgs.end(), {"-", "-"});
    const YurnRun restore = RunYurn(restoreArgs, piped);
    ExpectSuccess(restore);
    EXPECT_TRUE(restore.out == c.input) << "piped restore differs";
    EXPECT_TRUE(Contains(restore.err, "CRC32 checked Ok\n-           : ")) << restore.err;

    // From a named archive to standard output, and from standard input to a named file.
    restoreArgs.back() = Path("named.yrn");
    std::swap(restoreArgs[restoreArgs.size() - 2], restoreArgs.back());
    const YurnRun toStdout = Run(restoreArgs);
    ExpectSuccess(toStdout);
    EXPECT_TRUE(toStdout.out == c.input);
    fs::remove(Path("named.yrn"));
    fs::remove(Path("named"));
  }
}

// Started with standard output closed, the program opens no file under its number: no line of
// the result stream can land in the archive, and data for standard output is an error, not lost unseen.
TEST_F(ProgramFiles, ClosedStandardOutput) {
  // LZP prints its table on the result stream while the output is open.
  const std::string expected = Archive("in.txt", Text(5000, 13), {"-cZ"});
  YurnOptions closed = Here();
  closed.stdoutClosed = true;
  ExpectSuccess(RunYurn({"-cZ", "in.txt", "again.yrn"}, closed));
  EXPECT_TRUE(ReadBytes(Path("again.yrn")) == expected);
  const YurnRun toStdout = RunYurn({"in.txt.yrn", "-"}, closed);
  ExpectError(toStdout, "Error writing output file");
  EXPECT_TRUE(Contains(toStdout.err, "yurn: standard output: Bad file descriptor\n")) << toStdout.err;
}

// A regular file is read into a buffer of its length: 300 MiB fit under a 512 MiB address space,
// where a buffer grown in doubling steps would not.
TEST_F(ProgramFiles, AWholeFileIsReadIntoItsLengthOnce) {
  if (!kAddressSpaceLimits) GTEST_SKIP() << "no address-space limit under the sanitizers";
  Make("large.yrn", std::string("YURN\x08", 5));  // an archive of another version: read, then refused
  fs::resize_file(Path("large.yrn"), 300u << 20);   // sparse
  YurnOptions limited = Here();
  limited.addressSpaceLimit = 512ull << 20;
  ExpectError(RunYurn({"large.yrn", "o"}, limited), "File encoded by different version. Not compatible.");
}

// Files whose length seeking cannot tell are read to their end.
TEST_F(ProgramFiles, ProcFileAsInput) {
  if (!fs::exists("/proc/version")) GTEST_SKIP() << "no /proc";
  const std::string version = ReadBytes("/proc/version");
  ASSERT_FALSE(version.empty());
  const YurnRun compress = Run({"/proc/version", "v.yrn"});
  ExpectSuccess(compress);
  EXPECT_TRUE(Contains(compress.err, "RunTransform: " + std::to_string(version.size()) + " -> ")) << compress.err;
  ExpectSuccess(Run({"v.yrn", "v.txt"}));
  EXPECT_EQ(ReadBytes(Path("v.txt")), version);
}

// On a terminal the last progress figures are blanked before the next line; elsewhere the
// status stream holds the figures as they were printed.
TEST_F(ProgramFiles, ProgressLineIsBlankedOnATerminal) {
  Archive("t", Text(50000, 12));
  YurnOptions terminal = Here();
  terminal.stderrTerminal = true;
  const YurnRun run = RunYurn({"t.yrn", "t.out"}, terminal);
  ExpectSuccess(run);
  const size_t crc = run.err.find("CRC32 checked Ok");
  ASSERT_NE(crc, std::string::npos) << run.err;
  // The last figures "done/50000\r", then blanks over all of them and a return to the line's start.
  const size_t end = run.err.rfind("/50000\r", crc) + 7;
  const size_t start = run.err.rfind('\r', end - 2) + 1;
  const std::string between = run.err.substr(end, crc - end);
  EXPECT_GE(between.size(), end - start) << run.err;
  EXPECT_EQ(between, std::string(between.size() - 1, ' ') + "\r") << run.err;

  const YurnRun plain = Run({"-y", "t.yrn", "t.out"});
  EXPECT_TRUE(Contains(plain.err, "/50000\rCRC32 checked Ok\n")) << plain.err;
}

// A signal during coding: the old output intact, no temporary file, exit 128 + the signal.
struct Interruption {
  const char* what;
  int signal;
  bool restore;
};

class InterruptedRun : public testing::TestWithParam<Interruption> {
 protected:
  // Coding lasts about half a second, hundreds of times the 2 ms in which the signal follows
  // the temporary file. The archive is made only for the restore cases.
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    WriteBytes(*dir_ / "big.txt", Text(500000, 8));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string Input(bool restore) {
    if (!restore) return *dir_ / "big.txt";
    if (!fs::exists(*dir_ / "big.yrn")) {
      const YurnRun run = RunYurn({*dir_ / "big.txt", *dir_ / "big.yrn"});
      EXPECT_EQ(run.exitCode, 0) << run.err;
    }
    return *dir_ / "big.yrn";
  }
  static ScratchDir* dir_;
};

ScratchDir* InterruptedRun::dir_ = nullptr;

TEST_P(InterruptedRun, RemovesTheTemporaryFileAndKeepsTheOldOutput) {
  const Interruption& c = GetParam();
  ScratchDir out;
  const std::string old = "the file that was there before";
  WriteBytes(out / "old", old);
  YurnOptions options;
  options.signal = c.signal;
  options.sendSignalWhen = [&out] { return !TemporaryFiles(out.path()).empty(); };
  const YurnRun run = RunYurn({"-y", Input(c.restore), out / "old"}, options);
  EXPECT_TRUE(run.exited) << "signal " << run.signal;
  EXPECT_EQ(run.exitCode, 128 + c.signal) << run.err;
  EXPECT_TRUE(Contains(run.err, std::string("yurn: interrupted by ") + c.what + "\n")) << run.err;
  EXPECT_FALSE(Contains(run.err, "Standard Exit."));
  EXPECT_EQ(ReadBytes(out / "old"), old);
  EXPECT_TRUE(TemporaryFiles(out.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRun,
                         testing::Values(Interruption{"SIGINT", SIGINT, false}, Interruption{"SIGINT", SIGINT, true},
                                         Interruption{"SIGTERM", SIGTERM, false},
                                         Interruption{"SIGTERM", SIGTERM, true},
                                         Interruption{"SIGHUP", SIGHUP, false}),
                         [](const testing::TestParamInfo<Interruption>& info) {
                           return std::string(info.param.what) + (info.param.restore ? "Restore" : "Compress");
                         });

struct stat StatusOf(const std::string& path) {
  struct stat status;
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status;
}

// Permission bits and times go from the input to the archive and from the archive to the
// restored file, also when -y replaces a file with other bits.
TEST_F(ProgramFiles, OutputsTakeTheInputsBitsAndTimes) {
  for (const fs::perms bits : {fs::perms::owner_read | fs::perms::owner_write,
                               fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                   fs::perms::others_exec}) {
    SCOPED_TRACE(static_cast<int>(bits));
    Make("in.txt", Text(4000, 9));
    fs::permissions(Path("in.txt"), bits);
    const struct timespec times[2] = {{1000000000, 0}, {1200000000, 500}};
    ASSERT_EQ(utimensat(AT_FDCWD, Path("in.txt").c_str(), times, 0), 0);
    Make("back.txt", "an older file with the usual bits");
    fs::permissions(Path("back.txt"), fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);

    ExpectSuccess(Run({"in.txt", "in.yrn"}));
    ExpectSuccess(Run({"-y", "in.yrn", "back.txt"}));
    for (const char* output : {"in.yrn", "back.txt"}) {
      const struct stat status = StatusOf(Path(output));
      EXPECT_EQ(status.st_mode & 07777, static_cast<mode_t>(bits)) << output;
      EXPECT_EQ(status.st_mtim.tv_sec, times[1].tv_sec) << output;
      EXPECT_EQ(status.st_mtim.tv_nsec, times[1].tv_nsec) << output;
    }
    fs::remove(Path("in.yrn"));
  }
}

// Input from a pipe has no attributes: the output gets the usual bits of a new file.
TEST_F(ProgramFiles, PipedInputGivesTheUsualBits) {
  YurnOptions piped = Here();
  piped.stdinBytes = Text(3000, 10);
  ExpectSuccess(RunYurn({"-", "p.yrn"}, piped));
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(StatusOf(Path("p.yrn")).st_mode & 0777, 0666 & ~mask);
}

}  // namespace
