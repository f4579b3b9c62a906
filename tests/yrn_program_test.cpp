// The yrn program as a user runs it: files compressed beside themselves and restored, several at
// once, through pipes and tar, under its other names; the refusals that keep data safe (existing
// outputs, terminals, a failed restore leaving nothing); exit codes 0, 1 and 2 with one line for
// each failing file while the others go on; the progress line on a terminal and nowhere else.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "helpers/program_dir.h"
#include "helpers/run_yurn.h"
#include "helpers/sample_text.h"

namespace fs = std::filesystem;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class YrnProgram : public ProgramDirTest {
 protected:
  YurnRun Yrn(const std::vector<std::string>& args) const { return RunYurn(args, Here()); }
  YurnRun YrnWithInput(const std::vector<std::string>& args, const std::string& input) const {
    YurnOptions options = Here();
    options.stdinBytes = input;
    return RunYurn(args, options);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir_.path())) {
      names.push_back(fs::relative(entry.path(), dir_.path()).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(YrnProgram, EachFileBesideItselfAndBack) {
  const std::vector<std::string> names = {"f0", "f1", "f2", "f3"};
  const std::vector<std::string> texts = {SampleText(30000, 1), SampleText(100, 2), "", SampleRandomBytes(5000, 3)};
  for (size_t i = 0; i < texts.size(); ++i) Make(names[i], texts[i]);
  const YurnRun compress = Yrn(names);
  ExpectExit(compress, 0);
  EXPECT_EQ(compress.err, "");
  EXPECT_EQ(compress.out, "");
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(ReadBytes(Path(names[i])), texts[i]) << "the input is kept";
    fs::rename(Path(names[i] + ".yrn"), Path("g" + names[i] + ".yrn"));
  }
  const YurnRun restore = Yrn({"-d", "gf0.yrn", "gf1.yrn", "gf2.yrn", "gf3.yrn"});
  ExpectExit(restore, 0);
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_TRUE(ReadBytes(Path("g" + names[i])) == texts[i]) << i;
  // unyrn restores, yrncat restores to standard output.
  fs::remove(Path("gf0"));
  ExpectExit(RunYurn({"gf0.yrn"}, Here("unyrn")), 0);
  EXPECT_TRUE(ReadBytes(Path("gf0")) == texts[0]);
  const YurnRun cat = RunYurn({"gf0.yrn", "gf1.yrn"}, Here("yrncat"));
  ExpectExit(cat, 0);
  EXPECT_TRUE(cat.out == texts[0] + texts[1]);
}

TEST_F(YrnProgram, RemoveKeepAndForce) {
  const std::string text = SampleText(20000, 4);
  Make("a", text);
  ExpectExit(Yrn({"--rm", "a"}), 0);
  EXPECT_FALSE(fs::exists(Path("a")));
  ExpectExit(Yrn({"-d", "-k", "a.yrn"}), 0);
  EXPECT_TRUE(fs::exists(Path("a.yrn")));
  // An existing output is an error without -f; the file stays as it was.
  Make("a", "the file that was there before");
  const YurnRun refused = Yrn({"-d", "a.yrn"});
  ExpectExit(refused, 1);
  EXPECT_EQ(refused.err, "yrn: a: already exists; not overwritten (-f replaces it)\n");
  EXPECT_EQ(ReadBytes(Path("a")), "the file that was there before");
  ExpectExit(Yrn({"-d", "-f", "--rm", "a.yrn"}), 0);
  EXPECT_TRUE(ReadBytes(Path("a")) == text);
  EXPECT_FALSE(fs::exists(Path("a.yrn")));
  // Standard output, a device or a pipe keep the input even with --rm.
  ExpectExit(Yrn({"-c", "--rm", "a"}), 0);
  ExpectExit(Yrn({"--rm", "-o", "/dev/null", "a"}), 0);
  EXPECT_TRUE(fs::exists(Path("a")));
}

TEST_F(YrnProgram, PipesAndStandardStreams) {
  const std::string text = SampleText(50000, 5);
  const YurnRun compress = YrnWithInput({}, text);
  ExpectExit(compress, 0);
  EXPECT_EQ(compress.err, "");
  const YurnRun restore = YrnWithInput({"-d"}, compress.out);
  ExpectExit(restore, 0);
  EXPECT_TRUE(restore.out == text);
  const YurnRun dash = YrnWithInput({"-dc", "-"}, compress.out);
  EXPECT_TRUE(dash.out == text);
  // From standard input to a named file, and from a named file to standard output.
  ExpectExit(YrnWithInput({"-o", "piped.yrn", "-"}, text), 0);
  const YurnRun named = Yrn({"-dc", "piped.yrn"});
  ExpectExit(named, 0);
  EXPECT_TRUE(named.out == text);
  const YurnRun test = YrnWithInput({"-t"}, compress.out);
  ExpectExit(test, 0);
  EXPECT_EQ(test.out, "");
}

// Standard output appended to the input itself (`yrn -c f >> f`) would be read back without end:
// refused, the file as it was.
TEST_F(YrnProgram, StandardOutputThatIsTheInputIsRefused) {
  const std::string text = SampleText(30000, 8);
  Make("f", text);
  YurnOptions options = Here();
  options.program = "/bin/sh";
  const YurnRun run = RunYurn({"-c", BuiltProgram("yrn") + " -c f >> f"}, options);
  ExpectExit(run, 1);
  EXPECT_TRUE(Contains(run.err, "yrn: f: is standard output itself")) << run.err;
  EXPECT_TRUE(ReadBytes(Path("f")) == text);
}

TEST_F(YrnProgram, TarUsesItAsItsCompressor) {
  if (!fs::exists("/usr/bin/tar") && !fs::exists("/bin/tar")) GTEST_SKIP() << "no tar";
  const std::string tar = fs::exists("/usr/bin/tar") ? "/usr/bin/tar" : "/bin/tar";
  fs::create_directories(Path("tree/sub"));
  Make("tree/one.txt", SampleText(40000, 6));
  Make("tree/sub/two.bin", SampleRandomBytes(3000, 7));
  YurnOptions options = Here();
  options.program = tar;
  ExpectExit(RunYurn({"-I", BuiltProgram("yrn"), "-cf", "x.tar.yrn", "tree"}, options), 0);
  fs::create_directory(Path("out"));
  ExpectExit(RunYurn({"-I", BuiltProgram("yrn"), "-xf", "../x.tar.yrn"}, [&] {
               YurnOptions in = options;
               in.workDir = Path("out");
               return in;
             }()),
             0);
  EXPECT_TRUE(ReadBytes(Path("out/tree/one.txt")) == SampleText(40000, 6));
  EXPECT_TRUE(ReadBytes(Path("out/tree/sub/two.bin")) == SampleRandomBytes(3000, 7));
  const YurnRun list = Yrn({"-l", "x.tar.yrn"});
  ExpectExit(list, 0);
  EXPECT_TRUE(Contains(list.out, "x.tar.yrn\n")) << list.out;
}

// Every file that fails gets one line and the others go on; errors make the status 1, files
// skipped 2, and an error wins over a warning.
TEST_F(YrnProgram, OneLineForEachFailingFileAndTheOthersGoOn) {
  Make("good", SampleText(3000, 8));
  Make("also", SampleText(3000, 9));
  fs::create_directory(Path("folder"));
  fs::create_symlink(Path("good"), Path("link"));
  const YurnRun skipped = Yrn({"good", "folder", "link"});
  ExpectExit(skipped, 2);
  EXPECT_EQ(skipped.err,
            "yrn: folder: is a directory -- ignored (-r takes the files in it)\n"
            "yrn: link: is a symbolic link -- ignored (-f follows it)\n");
  EXPECT_TRUE(fs::exists(Path("good.yrn")));
  const YurnRun failed = Yrn({"missing", "folder", "also"});
  ExpectExit(failed, 1);
  EXPECT_EQ(failed.err,
            "yrn: missing: No such file or directory\n"
            "yrn: folder: is a directory -- ignored (-r takes the files in it)\n");
  EXPECT_TRUE(fs::exists(Path("also.yrn")));
  // -q drops the warnings, not the errors or the status.
  const YurnRun quiet = Yrn({"-q", "folder", "missing"});
  ExpectExit(quiet, 1);
  EXPECT_EQ(quiet.err, "yrn: missing: No such file or directory\n");
  ExpectExit(Yrn({"-q", "folder"}), 2);
  // A name without the suffix has no restored name unless -c or -o gives one.
  const YurnRun noSuffix = Yrn({"-d", "good", "good.yrn", "-f"});
  ExpectExit(noSuffix, 2);
  EXPECT_EQ(noSuffix.err, "yrn: good: unknown suffix (.yrn expected; -o or -c names the output) -- ignored\n");
  ExpectExit(Yrn({"-d", "-o", "copy", "good.yrn"}), 0);
  EXPECT_EQ(ReadBytes(Path("copy")), SampleText(3000, 8));
}

TEST_F(YrnProgram, RecursiveTakesTheFilesOfFolders) {
  fs::create_directories(Path("top/sub/deeper"));
  Make("top/a", SampleText(2000, 10));
  Make("top/sub/b", SampleText(2000, 11));
  Make("top/sub/deeper/c", "");
  ExpectExit(Yrn({"-r", "top"}), 0);
  // Again: what already has the suffix is passed over in a folder.
  ExpectExit(Yrn({"-r", "-f", "top"}), 0);
  EXPECT_FALSE(fs::exists(Path("top/a.yrn.yrn")));
  for (const char* name : {"top/a", "top/sub/b", "top/sub/deeper/c"}) fs::remove(Path(name));
  ExpectExit(Yrn({"-dr", "--rm", "top/"}), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"top", "top/a", "top/sub", "top/sub/b", "top/sub/deeper",
                                               "top/sub/deeper/c"}));
  EXPECT_EQ(ReadBytes(Path("top/sub/b")), SampleText(2000, 11));
  const YurnRun withO = Yrn({"-r", "-o", "one", "top"});
  ExpectExit(withO, 1);
  EXPECT_EQ(withO.err, "yrn: top: is a directory, and -o takes one input file\n");
}

// Bad input of every other kind, as a table: each case is a clear line and its exit code, and
// no file that was there changes (nor does a new one appear beyond those the case names).
struct BadRun {
  const char* what;
  std::vector<std::string> args;
  int exitCode;
  std::string err;  // exactly
  std::vector<std::string> created = {};
};

TEST_F(YrnProgram, BadInputIsAClearLineAndNothingIsDestroyed) {
  Make("a", SampleText(3000, 20));
  Make("b", SampleText(3000, 21));
  Make("a.yrn", "the file that was there before");
  fs::create_directory(Path("folder"));
  Make("folder/inside", "x");
  ExpectExit(Yrn({"-D", "b", "-o", "primed.yrn", "a"}), 0);
  ExpectExit(Yrn({"-o", "plain.yrn", "a"}), 0);
  const std::vector<BadRun> cases = {
      {"missing file", {"missing"}, 1, "yrn: missing: No such file or directory\n"},
      {"missing among others", {"missing", "b"}, 1, "yrn: missing: No such file or directory\n", {"b.yrn"}},
      {"a folder", {"folder"}, 2, "yrn: folder: is a directory -- ignored (-r takes the files in it)\n"},
      {"a folder to restore", {"-d", "folder"}, 2, "yrn: folder: is a directory -- ignored (-r takes the files in it)\n"},
      {"an existing output", {"a"}, 1, "yrn: a.yrn: already exists; not overwritten (-f replaces it)\n"},
      {"an output that is a folder", {"-f", "-o", "folder", "a"}, 1, "yrn: folder: is a directory; not overwritten\n"},
      {"the output is the input", {"-f", "-o", "./a", "a"}, 1, "yrn: ./a: is the input file itself; not overwritten\n"},
      {"the output is the precondition file", {"-f", "-D", "b", "-o", "b", "a"}, 1,
       "yrn: b: is the precondition file; not overwritten\n"},
      {"more names than -o allows", {"-o", "out", "a", "b"}, 1, "yrn: -o takes one input, and 2 are given\n"},
      {"a full disk", {"-o", "/dev/full", "a"}, 1, "yrn: /dev/full: No space left on device\n"},
      {"not a stream", {"-d", "-o", "out", "a"}, 1, "yrn: a: not a framed stream or an archive\n"},
      {"a precondition needed", {"-dc", "primed.yrn"}, 1,
       "yrn: primed.yrn: made with a precondition file: -D FILE restores it, with the same file\n"},
      {"a precondition not needed", {"-t", "-D", "b", "plain.yrn"}, 1,
       "yrn: plain.yrn: made without a precondition file: restore it without -D\n"},
      {"a missing output folder", {"-o", "no/such/out", "a"}, 1, "yrn: no/such/out: No such file or directory\n"},
      {"unknown option", {"--frobnicate", "a"}, 1, "yrn: unknown option '--frobnicate'\nTry 'yrn --help' for more information.\n"},
      {"unknown short option", {"-dx", "a"}, 1, "yrn: unknown option '-x'\nTry 'yrn --help' for more information.\n"},
      {"a negative thread count", {"-T", "-1", "a"}, 1,
       "yrn: -T: '-1' is not a thread count (0 to 4096; 0: one a core)\nTry 'yrn --help' for more information.\n"},
      {"a zero block size", {"-B", "0", "a"}, 1,
       "yrn: -B: '0' is not a block size (1 byte to 4 GiB - 1, a number or one with K, M, G, KiB, MiB or GiB)\n"
       "Try 'yrn --help' for more information.\n"},
      {"a malformed size", {"-M", "1x", "a"}, 1,
       "yrn: -M: '1x' is not a size (a number of bytes, or one with K, M, G, KiB, MiB or GiB; 0: no limit)\n"
       "Try 'yrn --help' for more information.\n"},
      {"a value missing", {"a", "--memory"}, 1, "yrn: option '--memory' needs a value\nTry 'yrn --help' for more information.\n"},
  };
  std::vector<std::pair<std::string, std::string>> before;
  for (const std::string& name : Names()) {
    if (fs::is_regular_file(Path(name))) before.emplace_back(name, ReadBytes(Path(name)));
  }
  for (const BadRun& c : cases) {
    SCOPED_TRACE(c.what);
    const YurnRun run = Yrn(c.args);
    ExpectExit(run, c.exitCode);
    EXPECT_EQ(run.err, c.err);
    for (const auto& [name, bytes] : before) EXPECT_TRUE(ReadBytes(Path(name)) == bytes) << name;
    std::vector<std::string> expected = {"a", "a.yrn", "b", "folder", "folder/inside", "plain.yrn", "primed.yrn"};
    expected.insert(expected.end(), c.created.begin(), c.created.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(), expected);
    for (const std::string& name : c.created) fs::remove(Path(name));
  }
  // An input that opens but cannot be read.
  if (fs::exists("/proc/self/mem")) {
    const YurnRun unreadable = Yrn({"-c", "/proc/self/mem"});
    ExpectExit(unreadable, 1);
    EXPECT_EQ(unreadable.err, "yrn: /proc/self/mem: Input/output error\n");
  }
}

// Refusals of the whole run come before any file is touched.
TEST_F(YrnProgram, RunRefusalsComeFirst) {
  Make("a", "a");
  Make("b", "b");
  const YurnRun two = Yrn({"-o", "out", "a", "b"});
  ExpectExit(two, 1);
  EXPECT_EQ(two.err, "yrn: -o takes one input, and 2 are given\n");
  const YurnRun both = Yrn({"-c", "-o", "out", "a"});
  ExpectExit(both, 1);
  EXPECT_EQ(both.err, "yrn: -c and -o together: give one of them\n");
  const YurnRun precondition = Yrn({"--precondition", "missing", "a"});
  ExpectExit(precondition, 1);
  EXPECT_EQ(precondition.err, "yrn: missing: No such file or directory\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(YrnProgram, CompressedDataNeverToOrFromATerminal) {
  Make("a", SampleText(1000, 12));
  ExpectExit(Yrn({"a"}), 0);
  YurnOptions terminal = Here();
  terminal.stdoutTerminal = true;
  terminal.timeoutSeconds = 20;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"-c", "a"}, {"a", "-c", "-o", "-"}}) {
    const YurnRun run = RunYurn(args, terminal);
    ExpectExit(run, 1);
  }
  const YurnRun refused = RunYurn({"-c", "a"}, terminal);
  EXPECT_EQ(refused.err, "yrn: compressed data not written to a terminal (-f forces it; -h for help)\n");
  const YurnRun forced = RunYurn({"-cf", "a"}, terminal);
  ExpectExit(forced, 0);
  EXPECT_FALSE(forced.terminal.empty());
  // Restored data may go to a terminal.
  ExpectExit(RunYurn({"-dc", "a.yrn"}, terminal), 0);

  YurnOptions keyboard = Here();
  keyboard.stdinTerminal = true;
  keyboard.timeoutSeconds = 20;
  for (const char* operation : {"-d", "-t", "-l"}) {
    const YurnRun run = RunYurn({operation}, keyboard);
    ExpectExit(run, 1);
    EXPECT_EQ(run.err, "yrn: compressed data not read from a terminal (-f forces it; -h for help)\n");
  }
  // Help and version need no key and no file.
  for (const char* flag : {"-h", "--help", "-V", "--version"}) {
    const YurnRun run = RunYurn({flag}, keyboard);
    ExpectExit(run, 0);
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(YrnProgram, HelpAndVersionOnStandardOutput) {
  const YurnRun help = Yrn({"--help"});
  ExpectExit(help, 0);
  EXPECT_EQ(help.out.substr(0, 35), "Usage: yrn [OPTION]... [FILE]...\nCo");
  for (const char* option : {"-d, --decompress", "-c, --stdout", "-T, --threads=N", "--single", "-S, --suffix=SUF"}) {
    EXPECT_TRUE(Contains(help.out, option)) << option;
  }
  const YurnRun version = Yrn({"-V"});
  ExpectExit(version, 0);
  EXPECT_EQ(version.out.substr(0, 4), "yrn ");
  const YurnRun bad = Yrn({"--bogus", "a"});
  ExpectExit(bad, 1);
  EXPECT_EQ(bad.err, "yrn: unknown option '--bogus'\nTry 'yrn --help' for more information.\n");
}

// A failed restore leaves no output at all, not even part of one.
TEST_F(YrnProgram, AFailedRestoreLeavesNoOutput) {
  Make("a", SampleText(100000, 13));
  ExpectExit(Yrn({"a"}), 0);
  const std::string archive = ReadBytes(Path("a.yrn"));
  Make("cut.yrn", archive.substr(0, archive.size() / 2));
  const YurnRun run = Yrn({"-d", "cut.yrn"});
  ExpectExit(run, 1);
  EXPECT_TRUE(Contains(run.err, "yrn: cut.yrn: ")) << run.err;
  EXPECT_FALSE(fs::exists(Path("cut")));
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "a.yrn", "cut.yrn"}));
}

// Permission bits and times go from each input to its output, both ways.
TEST_F(YrnProgram, OutputsTakeTheInputsAttributes) {
  Make("a", SampleText(4000, 14));
  fs::permissions(Path("a"), fs::perms::owner_read | fs::perms::owner_write);
  const struct timespec times[2] = {{1000000000, 0}, {1200000000, 500}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path("a").c_str(), times, 0), 0);
  ExpectExit(Yrn({"a"}), 0);
  fs::rename(Path("a"), Path("a.orig"));
  ExpectExit(Yrn({"-d", "a.yrn"}), 0);
  for (const char* output : {"a.yrn", "a"}) {
    struct stat status;
    ASSERT_EQ(stat(Path(output).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u) << output;
    EXPECT_EQ(status.st_mtim.tv_sec, times[1].tv_sec) << output;
    EXPECT_EQ(status.st_mtim.tv_nsec, times[1].tv_nsec) << output;
  }
}

// On a terminal, the progress line shows the file, how far it is and the speed, and is blanked
// before the next line; anywhere else nothing of it is written.
TEST_F(YrnProgram, ProgressLineOnATerminalOnly) {
  Make("big", SampleText(3000000, 15));
  YurnOptions terminal = Here();
  terminal.stderrTerminal = true;
  const YurnRun shown = RunYurn({"-v", "-T1", "big"}, terminal);
  ExpectExit(shown, 0);
  EXPECT_TRUE(Contains(shown.err, "% of 2.9 MiB, ")) << shown.err;
  EXPECT_TRUE(Contains(shown.err, "/s\r")) << shown.err;
  // Blanks over the last figures, then back to the line's start, before the summary line.
  const size_t summary = shown.err.find("% (3000000 => ");
  ASSERT_NE(summary, std::string::npos) << shown.err;
  const size_t line = shown.err.rfind('\r', summary) + 1;
  const size_t figures = shown.err.rfind('\r', line - 2) + 1;
  EXPECT_EQ(shown.err.substr(0, 5), "big: ");
  EXPECT_EQ(shown.err.substr(line, 5), "big: ");
  EXPECT_EQ(shown.err.substr(figures, line - 1 - figures), std::string(line - 1 - figures, ' ')) << shown.err;
  EXPECT_GE(line - 1 - figures, shown.err.rfind("/s\r", figures) - shown.err.rfind('\r', figures - 2)) << shown.err;
  const YurnRun logged = Yrn({"-v", "-f", "big"});
  ExpectExit(logged, 0);
  EXPECT_FALSE(Contains(logged.err, "\r")) << logged.err;
  EXPECT_TRUE(Contains(logged.err, "big: ")) << logged.err;
  const YurnRun quiet = RunYurn({"-q", "-f", "big"}, terminal);
  ExpectExit(quiet, 0);
  EXPECT_EQ(quiet.err, "");
}

TEST_F(YrnProgram, ASignalRemovesTheTemporaryFile) {
  Make("big", SampleText(2000000, 16));
  Make("big.yrn", "the file that was there before");
  YurnOptions options = Here();
  options.signal = SIGINT;
  options.sendSignalWhen = [this] {
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_.path())) {
      if (entry.path().filename().string().rfind(".yrn-", 0) == 0) return true;
    }
    return false;
  };
  const YurnRun run = RunYurn({"-f", "big"}, options);
  ExpectExit(run, 128 + SIGINT);
  EXPECT_TRUE(Contains(run.err, "yrn: interrupted by SIGINT\n")) << run.err;
  EXPECT_EQ(ReadBytes(Path("big.yrn")), "the file that was there before");
  EXPECT_EQ(Names(), (std::vector<std::string>{"big", "big.yrn"}));
}

}  // namespace
