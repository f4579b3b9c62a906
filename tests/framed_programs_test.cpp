// Framed streams through the programs: yrn writes them by default (and --single writes the
// single archive yurn writes, byte for byte), restores one or several concatenated, the same
// bytes for any thread count, in bounded memory from a pipe; -l tells the kinds apart. yurn
// restores them too, with its messages and exit codes. Cuts at and around every frame boundary
// are errors through both programs, with no output left behind.
#include <gtest/gtest.h>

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

uint64_t LittleEndian(const std::string& bytes, size_t offset, int size) {
  uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[offset + static_cast<size_t>(i)]);
  return value;
}

constexpr size_t kStreamHeaderSize = 16;
constexpr size_t kFrameHeaderSize = 24;
constexpr size_t kEndRecordSize = 24;

// The offsets where each frame header and the end record begin, and the stream's end.
std::vector<size_t> FrameBoundaries(const std::string& stream) {
  std::vector<size_t> boundaries;
  size_t offset = kStreamHeaderSize;
  while (offset + 4 <= stream.size() && LittleEndian(stream, offset, 4) != 0) {
    boundaries.push_back(offset);
    offset += kFrameHeaderSize + LittleEndian(stream, offset + 8, 8);
  }
  boundaries.push_back(offset);
  boundaries.push_back(offset + kEndRecordSize);
  return boundaries;
}

class FramedPrograms : public ProgramDirTest {
 protected:
  YurnRun Yrn(const std::vector<std::string>& args) const { return RunYurn(args, Here()); }
  YurnRun Yurn(const std::vector<std::string>& args) const { return RunYurn(args, Here("")); }
};

TEST_F(FramedPrograms, FramedByDefaultSingleOnRequest) {
  const std::string text = SampleText(50003, 1);
  Make("a", text);
  ExpectExit(Yrn({"-B", "16K", "a"}), 0);
  const std::string framed = ReadBytes(Path("a.yrn"));
  EXPECT_EQ(framed.substr(0, 4), "\x89YRF");
  EXPECT_EQ(FrameBoundaries(framed).size(), 4u + 2u);  // four blocks of at most 16 KiB
  ExpectExit(Yrn({"--single", "-o", "single.yrn", "a"}), 0);
  ExpectExit(Yurn({"a", "yurn.yrn"}), 0);
  EXPECT_TRUE(ReadBytes(Path("single.yrn")) == ReadBytes(Path("yurn.yrn"))) << "--single writes yurn's archive";

  const YurnRun list = Yrn({"-l", "a.yrn", "single.yrn"});
  ExpectExit(list, 0);
  EXPECT_TRUE(Contains(list.out, "framed       1      4        16K ")) << list.out;
  EXPECT_TRUE(Contains(list.out, "  all            a.yrn\n")) << list.out;
  EXPECT_TRUE(Contains(list.out, "single       1      1          - ")) << list.out;
  EXPECT_TRUE(Contains(list.out, "no: " + std::to_string(text.size() % 16) + " B not    single.yrn\n")) << list.out;
  for (const char* archive : {"a.yrn", "single.yrn"}) {
    const YurnRun restored = Yrn({"-dc", archive});
    ExpectExit(restored, 0);
    EXPECT_TRUE(restored.out == text) << archive;
  }
}

// yrn's coding options are yurn's flags: --single writes the archive yurn writes with them, and a
// framed stream's frames hold the same coder and flags.
TEST_F(FramedPrograms, CodingOptionsMeanWhatYurnsFlagsMean) {
  const std::string text = SampleText(20000, 9) + std::string(500, '=') + SampleText(20000, 9);
  Make("a", text);
  Make("dict", SampleText(3000, 10));
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
      {{"--lzp"}, {"-cZ"}},
      {{"--no-run-transform"}, {"-r"}},
      {{"--coder=3"}, {"-c3"}},
      {{"--coder", "0", "--lzp", "--no-run-transform"}, {"-c0", "-cZ", "-r"}},
      {{"-D", "dict"}, {"-fdict"}},
      {{"--best"}, {"-b"}},
  };
  for (const auto& [yrnFlags, yurnFlags] : cases) {
    SCOPED_TRACE(yurnFlags[0]);
    std::vector<std::string> yrnArgs = yrnFlags;
    yrnArgs.insert(yrnArgs.end(), {"--single", "-f", "-o", "single.yrn", "a"});
    ExpectExit(Yrn(yrnArgs), 0);
    std::vector<std::string> yurnArgs = yurnFlags;
    yurnArgs.insert(yurnArgs.end(), {"-y", "a", "yurn.yrn"});
    ExpectExit(Yurn(yurnArgs), 0);
    EXPECT_TRUE(ReadBytes(Path("single.yrn")) == ReadBytes(Path("yurn.yrn")));
    yrnArgs = yrnFlags;
    yrnArgs.insert(yrnArgs.end(), {"-f", "-o", "framed.yrn", "a"});
    ExpectExit(Yrn(yrnArgs), 0);
    const std::string framed = ReadBytes(Path("framed.yrn"));
    EXPECT_TRUE(framed.substr(kStreamHeaderSize + kFrameHeaderSize, framed.size() - 64) == ReadBytes(Path("yurn.yrn")))
        << "one frame holds the single archive";
    std::vector<std::string> restoreArgs = {"-dc", "framed.yrn"};
    if (yrnFlags[0] == "-D") restoreArgs.insert(restoreArgs.begin(), {"-D", "dict"});
    const YurnRun restored = Yrn(restoreArgs);
    ExpectExit(restored, 0);
    EXPECT_TRUE(restored.out == text);
  }
}

TEST_F(FramedPrograms, ConcatenatedStreamsRestoreWhole) {
  const std::string a = SampleText(20000, 2);
  const std::string b = SampleRandomBytes(3000, 3);
  Make("a", a);
  Make("b", b);
  Make("empty", "");
  const YurnRun both = Yrn({"-c", "-B", "4K", "a", "empty", "b"});
  ExpectExit(both, 0);
  Make("all.yrn", both.out);
  const YurnRun restored = Yrn({"-dc", "all.yrn"});
  ExpectExit(restored, 0);
  EXPECT_TRUE(restored.out == a + b);
  const YurnRun list = Yrn({"-l", "all.yrn"});
  EXPECT_TRUE(Contains(list.out, "framed       3 ")) << list.out;
  ExpectExit(Yurn({"all.yrn", "all.out"}), 0);
  EXPECT_TRUE(ReadBytes(Path("all.out")) == a + b);
  // A cut in a later stream names the stream.
  ExpectExit(Yrn({"-o", "b.yrn", "b"}), 0);
  Make("cut.yrn", ReadBytes(Path("b.yrn")) + ReadBytes(Path("b.yrn")).substr(0, 30));
  const YurnRun cut = Yrn({"-t", "cut.yrn"});
  ExpectExit(cut, 1);
  EXPECT_EQ(cut.err.rfind("yrn: cut.yrn: stream 2: ", 0), 0u) << cut.err;
  // Anything but another stream after a stream is an error.
  Make("tail.yrn", both.out + "garbage");
  const YurnRun tail = Yrn({"-t", "tail.yrn"});
  ExpectExit(tail, 1);
  EXPECT_EQ(tail.err.rfind("yrn: tail.yrn: ", 0), 0u) << tail.err;
}

TEST_F(FramedPrograms, AnyThreadCountGivesTheSameBytes) {
  Make("a", SampleText(300000, 4));
  ExpectExit(Yrn({"-T1", "-B64K", "-o", "one.yrn", "a"}), 0);
  ExpectExit(Yrn({"-T", "7", "-B", "64K", "-o", "seven.yrn", "a"}), 0);
  ExpectExit(Yrn({"--threads=0", "--block-size=64KiB", "-o", "all.yrn", "a"}), 0);
  const std::string one = ReadBytes(Path("one.yrn"));
  EXPECT_TRUE(one == ReadBytes(Path("seven.yrn")));
  EXPECT_TRUE(one == ReadBytes(Path("all.yrn")));
}

// A pipe is read in pieces and the frames written as they complete: the peak memory of a
// compression and a restore does not grow with the input (a single archive's model would take
// some 18 bytes a byte of this text: 300 MB for 16 MiB).
TEST_F(FramedPrograms, PipesInBoundedMemory) {
  std::string text;
  for (uint32_t seed = 0; text.size() < (16u << 20); ++seed) text += SampleText(1u << 20, seed);
  uint64_t peaks[2][2] = {};
  for (int large = 0; large < 2; ++large) {
    YurnOptions piped = Here();
    piped.stdinBytes = large != 0 ? text : text.substr(0, 4u << 20);
    const YurnRun compressed = RunYurn({"-T2", "-B512K"}, piped);
    ExpectExit(compressed, 0);
    piped.stdinBytes = compressed.out;
    const YurnRun restored = RunYurn({"-d", "-T2"}, piped);
    ExpectExit(restored, 0);
    EXPECT_TRUE(restored.out == (large != 0 ? text : text.substr(0, 4u << 20)));
    peaks[large][0] = compressed.peakKiB;
    peaks[large][1] = restored.peakKiB;
  }
  for (int direction = 0; direction < 2 && kMemoryFiguresHold; ++direction) {
    EXPECT_LT(peaks[1][direction], 160u << 10) << direction;
    EXPECT_LT(peaks[1][direction], peaks[0][direction] * 3 / 2) << direction << ": " << peaks[0][direction];
  }
}

TEST_F(FramedPrograms, SingleArchivesAreRefusedFromFourGibibytes) {
  Make("huge", "");
  fs::resize_file(Path("huge"), 4294967296ull);  // sparse
  const YurnRun run = Yrn({"--single", "huge"});
  ExpectExit(run, 1);
  EXPECT_EQ(run.err, "yrn: huge: too large for a single archive (4 GiB or more); without --single it makes a framed stream\n");
  EXPECT_FALSE(fs::exists(Path("huge.yrn")));
}

// yurn restores a framed stream with the messages of a single archive's restore, from a file or
// standard input, and refuses to replace a file without -y.
TEST_F(FramedPrograms, YurnRestoresFramedStreams) {
  const std::string text = SampleText(40000, 5);
  Make("a", text);
  ExpectExit(Yrn({"-B", "8K", "a"}), 0);
  const std::string stream = ReadBytes(Path("a.yrn"));
  const YurnRun restore = Yurn({"a.yrn", "out"});
  ExpectExit(restore, 0);
  EXPECT_TRUE(Contains(restore.err, "Got YURN Signature in input file\nDecompressing file: ")) << restore.err;
  EXPECT_TRUE(Contains(restore.err, "Decompressing file: a.yrn from " + std::to_string(stream.size() + 1) + " to " +
                                        std::to_string(text.size()) + " bytes with coder 9 ...\n"))
      << restore.err;
  EXPECT_TRUE(Contains(restore.err, "Standard Exit.\n"));
  EXPECT_EQ(restore.out.substr(0, 13), "a.yrn       :");
  EXPECT_TRUE(ReadBytes(Path("out")) == text);

  const YurnRun exists = Yurn({"a.yrn", "out"});
  ExpectExit(exists, 10);
  EXPECT_TRUE(Contains(exists.err, " Error : Output file out exists (-y replaces it)\n")) << exists.err;
  YurnOptions piped = Here("");
  piped.stdinBytes = stream;
  const YurnRun fromPipe = RunYurn({"-", "-"}, piped);
  ExpectExit(fromPipe, 0);
  EXPECT_TRUE(fromPipe.out == text);
  // --compress makes a single archive of the stream's bytes; --restore takes the stream.
  ExpectExit(Yurn({"--compress", "a.yrn", "again.yrn"}), 0);
  EXPECT_EQ(ReadBytes(Path("again.yrn")).substr(0, 4), "YURN");
  ExpectExit(Yurn({"-y", "--restore", "a.yrn", "out"}), 0);
}

// A signal while yurn restores a framed stream: the temporary file removed, the old output as it
// was, exit code 128 + the signal.
TEST_F(FramedPrograms, YurnInterruptedWhileRestoringAFramedStream) {
  Make("big", SampleText(2000000, 8));
  ExpectExit(Yrn({"big"}), 0);
  Make("out", "the file that was there before");
  YurnOptions options = Here("");
  options.signal = SIGTERM;
  options.sendSignalWhen = [this] {
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_.path())) {
      if (entry.path().filename().string().rfind(".yurn-", 0) == 0) return true;
    }
    return false;
  };
  const YurnRun run = RunYurn({"-y", "big.yrn", "out"}, options);
  ExpectExit(run, 128 + SIGTERM);
  EXPECT_TRUE(Contains(run.err, "yurn: interrupted by SIGTERM\n")) << run.err;
  EXPECT_EQ(ReadBytes(Path("out")), "the file that was there before");
  for (const fs::directory_entry& entry : fs::directory_iterator(dir_.path())) {
    EXPECT_NE(entry.path().filename().string().rfind(".yurn-", 0), 0u) << entry.path();
  }
}

// Cuts at every frame boundary and a few bytes around it, and bytes changed inside each frame:
// errors through yrn (restoring and testing) and yurn, and no output.
TEST_F(FramedPrograms, CutsAroundEveryFrameBoundaryAreErrors) {
  Make("a", SampleText(6000, 6) + SampleRandomBytes(1500, 7));
  ExpectExit(Yrn({"-B", "2K", "a"}), 0);
  const std::string stream = ReadBytes(Path("a.yrn"));
  const std::vector<size_t> boundaries = FrameBoundaries(stream);
  ASSERT_EQ(boundaries.back(), stream.size());
  std::vector<std::pair<std::string, std::string>> damaged;
  for (size_t boundary : boundaries) {
    for (int delta = -3; delta <= 3; ++delta) {
      const size_t kept = boundary + static_cast<size_t>(delta);
      if (delta < 0 && boundary < 3) continue;
      if (kept >= stream.size()) continue;
      damaged.emplace_back("first " + std::to_string(kept) + " bytes", stream.substr(0, kept));
    }
  }
  for (size_t i = 0; i + 2 < boundaries.size(); ++i) {
    for (size_t offset : {boundaries[i], boundaries[i] + 5, boundaries[i] + kFrameHeaderSize + 7, boundaries[i + 1] - 1}) {
      std::string changed = stream;
      changed[offset] = static_cast<char>(changed[offset] ^ 0x21);
      damaged.emplace_back("byte " + std::to_string(offset) + " changed", changed);
    }
  }
  for (const auto& [what, bytes] : damaged) {
    SCOPED_TRACE(what);
    Make("x.yrn", bytes);
    for (const char* operation : {"-d", "-t"}) {
      const YurnRun yrn = Yrn({operation, "x.yrn"});
      ExpectExit(yrn, 1);
      EXPECT_EQ(yrn.err.rfind("yrn: x.yrn: ", 0), 0u) << yrn.err;
      EXPECT_FALSE(fs::exists(Path("x")));
    }
    const YurnRun yurn = Yurn({"--restore", "x.yrn", "x"});
    ExpectExit(yurn, 10);
    EXPECT_TRUE(Contains(yurn.err, " Error : ")) << yurn.err;
    // A cut shows in the headers, which are walked before any restore begins.
    if (what.rfind("first ", 0) == 0) {
      EXPECT_FALSE(Contains(yurn.err, "Decompressing file")) << yurn.err;
    }
    EXPECT_FALSE(fs::exists(Path("x")));
  }
}

}  // namespace
