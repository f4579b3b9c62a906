// The yurn program end to end: help, option echoes, every error that can be provoked, the
// fixes for inputs that would otherwise destroy data or be misreported, and store/restore.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "helpers/made_up_text.h"
#include "helpers/run_checks.h"
#include "helpers/run_yurn.h"
#include "yurn.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

std::string Corpus(const std::string& name) { return (SharedDir() / "corpus" / name).string(); }
std::string VectorInput(const std::string& name) { return (SharedDir() / "vectors/inputs" / name).string(); }

// Reads four bytes, most significant first, the byte order of the archive's header words: 00 00 0B
// B8 gives 3000. The caller makes sure that offset + 4 lies within bytes. The cast to uint8_t
// matters where char is signed: a byte such as B8 would otherwise widen to a negative number and
// set all the higher bits of word.
uint32_t WordAt(const std::string& bytes, size_t offset) {
  uint32_t word = 0;
  for (size_t i = offset; i < offset + 4; ++i) word = (word << 8) | static_cast<uint8_t>(bytes[i]);
  return word;
}

// Words with runs of one byte between them, some long enough for the run transform.
std::string TextWithRuns(size_t length, uint32_t seed) {
  // The fixed seed makes the text repeatable within one build, and tests rely on that by calling
  // again with the same arguments instead of keeping a copy. No test should pin the exact bytes:
  // the order in which the two draws inside append are made is left to the compiler.
  static const char* const kWords[] = {"model ", "context ", "escape ", "order ", "run ", "symbol ", "byte "};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < length) {
    text += kWords[random() % 7];
    // About one word in five is followed by a run of 5 to 154 equal bytes, so short runs and long
    // ones both occur.
    if (random() % 5 == 0) text.append(5 + random() % 150, "-=.x"[random() % 4]);
  }
  // The loop stops at the first size that reaches length and usually overshoots it; cutting back
  // here gives the exact length, possibly in the middle of a word or a run.
  text.resize(length);
  return text;
}

// Fixture with a scratch folder of its own for every test. Runs start in that folder, so a bare
// name such as "in.txt" and Path("in.txt") mean the same file, and files made by one test cannot
// meet those of another.
class Program : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_ / name; }
  std::string Make(const std::string& name, const std::string& bytes) const {
    WriteBytes(Path(name), bytes);
    return Path(name);
  }
  // The braces fill YurnOptions by position, the working folder first; the memory tests below add
  // the address-space limit as the second value.
  YurnRun Run(const std::vector<std::string>& args) const { return RunYurn(args, {dir_.path().string()}); }

  // Compresses bytes with flags and returns the archive.
  std::string Archive(const std::string& bytes, std::vector<std::string> flags, const std::string& name = "a") {
    // The input stays behind as name.in and the archive as name.yrn, and later steps of a test
    // open both by these names. No -y is added, so a second call with the same name in one test
    // fails unless the old archive is removed first or the flags contain -y.
    flags.push_back(Make(name + ".in", bytes));
    flags.push_back(Path(name + ".yrn"));
    const YurnRun run = Run(flags);
    ExpectSuccess(run);
    return ReadBytes(Path(name + ".yrn"));
  }

  ScratchDir dir_;
};

// The banner belongs to the status stream, so a run that only shows the help screen leaves
// standard output empty.
TEST_F(Program, BannerNamesTheProgramAndVersion) {
  const YurnRun run = Run({});
  EXPECT_EQ(run.err.substr(0, 10), "YURN v9.1 ");
  EXPECT_EQ(run.out, "");
}

// Two ways lead to this screen: no file name at all, with or without other flags, or one of -h, -H
// and -? even when names are given.
TEST_F(Program, HelpScreenWaitsForAKeyAndExitsWithTen) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"-r", "-l"}, {"-h", "in", "out"}, {"-?"}, {"-H", "in"}}) {
    const YurnRun run = Run(args);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 10);
    EXPECT_TRUE(Contains(run.err, "\nUsage : YURN [flags] <infile> <outfile>\n"
                                  " decoding done automatically when <infile> is packed\n"));
    EXPECT_TRUE(Contains(run.err, "Note: most flags apply to Encoder only\n"
                                  "------------------------------------------------------\n"
                                  "press a key more more.\n"
                                  "------------------------------------------------------\n"
                                  "PPM coders:\n"
                                  "  0 : order 8\n"));
    EXPECT_TRUE(Contains(run.err, "  8 : order 0\n  9 : LOE (default)\n 10 : LOE\n"));
    EXPECT_TRUE(Contains(run.err, " 19 : LOE\nLOE stands for Local Order Estimation, 8 >= Order >= 1\n"));
    // Flags of this version follow the screen as it has always been.
    EXPECT_TRUE(Contains(run.err, "Order >= 1\n -y       : replace an existing output file\n"));
    EXPECT_FALSE(Contains(run.err, "Standard Exit."));
  }
  const YurnRun chosen = Run({"-c3"});
  EXPECT_EQ(chosen.exitCode, 10);
  EXPECT_TRUE(Contains(chosen.err, "  3 : order 5 (default)\n"));
  EXPECT_TRUE(Contains(chosen.err, "  9 : LOE\n"));
}

TEST_F(Program, ErrorsOfTheCommandLineAndTheFiles) {
  const std::string input = Make("in.txt", TextWithRuns(3000, 1));
  // No number, a letter, a minus sign and the first number past the last coder, 19, all end in the
  // same message.
  for (const char* flag : {"-c", "-cq", "-c-0", "-c20"}) ExpectError(Run({flag, input, Path("o")}), "CoderNum out of valid range");
  ExpectError(Run({Path("missing"), Path("o")}), "Error opening input file");
  ExpectError(Run({"-f" + Path("missing"), input, Path("o")}), "Error opening precondition file");
  ExpectError(Run({input, Path("no/such/dir/out")}), "Error creating output file");
  // Four bytes of signature are an archive whatever follows: here a header cut before its
  // version byte, not one of another version.
  ExpectError(Run({Make("sig", "YURN"), Path("o")}), "Damaged archive: the header is cut short");
  // Version 9 is the right one, so only the missing rest of the header can be reported. With
  // version 8 in the next case the header is just as short, yet the version is what gets named: it
  // is checked before the length.
  ExpectError(Run({Make("sig9", "YURN\x09"), Path("o")}), "Damaged archive: the header is cut short");
  ExpectError(Run({Make("sig8", "YURN\x08"), Path("o")}), "File encoded by different version. Not compatible.");
}

TEST_F(Program, EchoesAndDefaultOutputNames) {
  const std::string input = Make("in.txt", TextWithRuns(3000, 2));
  // A flag may stand behind the file names, and an unknown one is reported without ending the run.
  const YurnRun named = Run({"in.txt", "out.yrn", "-q"});
  ExpectSuccess(named);
  EXPECT_TRUE(Contains(named.err, "Unknown flag: q\n"));
  EXPECT_TRUE(Contains(named.err, "Compressing...\nRunTransform: 3000 -> "));
  // The result line pads the file name to 12 columns: "in.txt" and six blanks, then the colon as
  // the 13th character. "yurn.enc" further down gets four blanks.
  EXPECT_EQ(named.out.substr(0, 13), "in.txt      :");
  EXPECT_TRUE(Contains(named.out, " byps\n"));

  const YurnRun encoded = Run({"in.txt"});
  ExpectSuccess(encoded);
  EXPECT_TRUE(Contains(encoded.err, "No output specified, using r:\\yurn.enc\n"));
  // On a POSIX system the colon and the backslash are ordinary characters, so the default output
  // is a single file with this odd name in the working folder, not a file on another drive.
  ASSERT_TRUE(fs::exists(Path("r:\\yurn.enc")));
  const YurnRun decoded = Run({"r:\\yurn.enc"});
  ExpectSuccess(decoded);
  EXPECT_TRUE(Contains(decoded.err, "Got YURN Signature in input file\nNo output specified, using r:\\yurn.dec\n"));
  // The program itself does split the name at the backslash: the status and result lines show only
  // "yurn.enc".
  EXPECT_TRUE(Contains(decoded.err, "Decompressing file: yurn.enc from "));
  EXPECT_TRUE(Contains(decoded.err, "CRC32 checked Ok\n"));
  EXPECT_EQ(decoded.out.substr(0, 13), "yurn.enc    :");
  EXPECT_EQ(ReadBytes(Path("r:\\yurn.dec")), ReadBytes(input));
}

// Takes the bytes by value, so the caller's archive stays intact and can serve for the next
// variant. The offset must lie within the archive.
std::string WithByte(std::string bytes, size_t offset, uint8_t value) {
  bytes[offset] = static_cast<char>(value);
  return bytes;
}

// Each case changes a single header byte of a sound archive: offset 4 holds the version, 5 the
// revision, 6 the coder and 7 the flag bits. What the program then says can come from that byte
// alone.
TEST_F(Program, HeaderAcceptanceRules) {
  const std::string input = TextWithRuns(2000, 3);
  const std::string archive = Archive(input, {});
  // The neighbours of version 9 on both sides: a newer archive is refused just like an older one.
  for (uint8_t version : {8, 10}) {
    ExpectError(Run({Make("v.yrn", WithByte(archive, 4, version)), Path("o")}),
                "File encoded by different version. Not compatible.");
  }
  // Archives are written with revision 1. Another revision is only mentioned, and the data must
  // still come back whole.
  const YurnRun revision = Run({Make("r.yrn", WithByte(archive, 5, 2)), Path("r.out")});
  ExpectSuccess(revision);
  EXPECT_TRUE(Contains(revision.err, "Got YURN Signature in input file\nEncoded by same version, different revision : Ok\n"));
  EXPECT_EQ(ReadBytes(Path("r.out")), input);
  // Coders run from 0 to 19, so 20 is the first bad number. The list stops at 254 because 255 is
  // valid: it marks stored data.
  for (uint8_t coder : {20, 100, 254}) {
    ExpectError(Run({Make("c.yrn", WithByte(archive, 6, coder)), Path("o")}), "CoderNum out of valid range");
  }
  // Bit 0 of the flag byte says that a precondition file was used. Setting it with an OR keeps the
  // other flags, and the run has no -f, so the program must ask for the file.
  ExpectError(Run({Make("p.yrn", WithByte(archive, 7, static_cast<uint8_t>(archive[7] | 1))), Path("o")}),
              " File was encoded with a precoditioning file.\n You must supply the same file to the decoder");
  // Uses the unchanged a.yrn that Archive left in the folder, so the missing file is the only
  // thing wrong.
  ExpectError(Run({"-d" + Path("missing"), Path("a.yrn"), Path("o")}), "Error opening DeCompare file");
}

// -f for an archive made without a precondition file is refused before anything is decoded or
// written, with a line that says so; the primed archive still needs its file.
TEST_F(Program, PreconditionGivenForAnArchiveMadeWithoutOne) {
  const std::string input = TextWithRuns(5000, 7);
  const std::string primer = Make("primer", TextWithRuns(3000, 8));
  const std::vector<std::string> flagSets[] = {{}, {"-cZ"}, {"-c3", "-r"}};
  for (const std::vector<std::string>& flags : flagSets) {
    Archive(input, flags);
    const YurnRun run = Run({"-y", "-f" + primer, Path("a.yrn"), Path("o")});
    ExpectError(run, "File was encoded without a preconditioning file: restore it without -f");
    EXPECT_FALSE(Contains(run.err, "Decompressing file"));
    EXPECT_FALSE(fs::exists(Path("o")));
    // Archive writes without -y, so the next round would be refused if this archive were still
    // there.
    fs::remove(Path("a.yrn"));
  }
  Archive(input, {"-f" + primer}, "p");
  const YurnRun primed = Run({"-f" + primer, Path("p.yrn"), Path("p.out")});
  ExpectSuccess(primed);
  EXPECT_EQ(ReadBytes(Path("p.out")), input);
}

TEST_F(Program, ArchiveSignatureDecidesUnlessATrialModeRuns) {
  const std::string archive = Archive(TextWithRuns(2000, 4), {});
  // Coder, run transform and -l flags are accepted when restoring but change nothing, since the
  // archive's own header says how it was made.
  const YurnRun restore = Run({"-c3", "-cZ", "-r", "-l", Path("a.yrn"), Path("back")});
  ExpectSuccess(restore);
  EXPECT_TRUE(Contains(restore.err, "Got YURN Signature"));
  // Both trial modes treat the archive as plain data to compress: the status line gives the
  // archive's own size as the input length, and no output file appears.
  for (const char* trial : {"-a", "-t"}) {
    const YurnRun run = Run({trial, Path("a.yrn"), Path("never")});
    ExpectSuccess(run);
    EXPECT_TRUE(Contains(run.err, "Compressing " + Path("a.yrn") + " from " + std::to_string(archive.size()) +
                                      " bytes...\n"));
    EXPECT_FALSE(Contains(run.err, "Got YURN Signature"));
    EXPECT_FALSE(Contains(run.err, "RunTransform:"));
    EXPECT_FALSE(fs::exists(Path("never")));
  }
}

// More than two names are refused before anything is read or written, -y or not: the second
// name is not taken for the output of the first.
TEST_F(Program, MoreThanTwoNamesAreRefusedBeforeAnything) {
  const std::string first = Make("a.txt", TextWithRuns(2000, 9));
  Make("b.txt", "the second file");
  Make("c.txt", "the third file");
  // "/d" counts as a file name, not as a flag. Every name after the second gets its own "ignored"
  // line, and the error lists them all.
  const YurnRun run = Run({"-y", "a.txt", "b.txt", "c.txt", "/d"});
  ExpectError(run, "More than two file names: c.txt /d (yurn takes one input and one output)");
  EXPECT_TRUE(Contains(run.err, "Extra arguments: c.txt ignored\nExtra arguments: /d ignored\n")) << run.err;
  EXPECT_FALSE(Contains(run.err, "Compressing..."));
  EXPECT_EQ(ReadBytes(Path("b.txt")), "the second file");
  EXPECT_EQ(ReadBytes(Path("c.txt")), "the third file");
  EXPECT_EQ(ReadBytes(first), TextWithRuns(2000, 9));
  // The count of names is checked ahead of the help flag, and before any file is opened: none of
  // these three exists.
  ExpectError(Run({"-h", "a", "b", "c"}), "More than two file names: c (yurn takes one input and one output)");
}

// The signature decides unless --restore or --compress says which is meant: an archive whose
// first byte is damaged is compressed by default but refused by --restore; --compress
// compresses an archive, or a file that begins with the signature, like any other data.
TEST_F(Program, RestoreAndCompressSayWhichIsMeant) {
  const std::string text = TextWithRuns(3000, 10);
  const std::string archive = Archive(text, {});
  const std::string damaged = Make("damaged.yrn", WithByte(archive, 0, 'Z'));
  // The same command runs twice, so -y is needed for the second run to replace guess.out.
  ExpectSuccess(Run({"-y", damaged, Path("guess.out")}));
  EXPECT_TRUE(Contains(Run({"-y", damaged, Path("guess.out")}).err, "Compressing...\n"));

  const YurnRun refused = Run({"--restore", damaged, Path("refused.out")});
  ExpectError(refused, "Not an archive: the input does not start with the archive signature");
  EXPECT_TRUE(Contains(refused.err, "option: restore, the input must be an archive\n")) << refused.err;
  EXPECT_FALSE(Contains(refused.err, "Compressing..."));
  EXPECT_FALSE(fs::exists(Path("refused.out")));
  const YurnRun restored = Run({"--restore", Path("a.yrn"), Path("restored.out")});
  ExpectSuccess(restored);
  EXPECT_EQ(ReadBytes(Path("restored.out")), text);

  // Two inputs that the default rule would take for archives: a real one, and text that merely
  // begins with the signature, version 9 and revision 1.
  for (const std::string& data : {archive, "YURN\x09\x01 is how these archives begin" + text}) {
    const std::string input = Make("data.bin", data);
    const YurnRun compressed = Run({"-y", "--compress", input, Path("data.yrn")});
    ExpectSuccess(compressed);
    EXPECT_TRUE(Contains(compressed.err, "option: compress, whatever the input holds\nCompressing...\n")) << compressed.err;
    EXPECT_FALSE(Contains(compressed.err, "Got YURN Signature"));
    // One restore undoes one compression: for the first input it gives back the archive itself,
    // not the text inside it.
    ExpectSuccess(Run({"-y", "--restore", Path("data.yrn"), Path("data.out")}));
    EXPECT_TRUE(ReadBytes(Path("data.out")) == data);
  }
  // The later word wins, as with every flag.
  ExpectSuccess(Run({"-y", "--restore", "--compress", Path("a.yrn"), Path("again.yrn")}));
  EXPECT_TRUE(ReadBytes(Path("again.yrn")) != archive);
}

TEST_F(Program, HelpAndVersionWordsPrintToStandardOutput) {
  // Asked for by its word, the help is a result: it goes to standard output with exit code 0,
  // unlike the screen of -h, which goes to the status stream with exit code 10.
  const YurnRun help = Run({"--help"});
  ASSERT_TRUE(help.exited);
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.substr(0, 40), "Usage : YURN [flags] <infile> <outfile>\n");
  // The two dashed rows meet here because the line asking for a key, which stands between them on
  // the other screen, is left out.
  EXPECT_TRUE(Contains(help.out, "Note: most flags apply to Encoder only\n"
                                 "------------------------------------------------------\n"
                                 "------------------------------------------------------\n"
                                 "PPM coders:\n"));
  EXPECT_TRUE(Contains(help.out, " --restore  : "));
  EXPECT_FALSE(Contains(help.out, "press a key"));
  EXPECT_FALSE(Contains(help.err, "Usage"));
  // The word is answered before names are looked at: even three of them, otherwise an error, do no
  // harm.
  const YurnRun version = Run({"--version", "in", "out", "more"});
  ASSERT_TRUE(version.exited);
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.substr(0, 10), "YURN v9.1 ");
  EXPECT_TRUE(Contains(version.out, "\nlibrary "));
  // Other words starting with two dashes stay the flag '-' of the letter rule.
  const YurnRun other = Run({"--bogus"});
  EXPECT_TRUE(Contains(other.err, "Unknown flag: -\n"));
  // Only an unknown flag and no file name remain, so the run ends as the help screen does.
  EXPECT_EQ(other.exitCode, 10);
}

TEST_F(Program, LruFlagWritesAZeroWord) {
  const std::string input = TextWithRuns(1000, 5);
  const std::string both = Archive(input, {"-l500"});
  // Flag 4 is the run transform and flag 2 is -l, together 6. The run transform makes the header
  // 28 bytes long; -l adds one word behind it, at offset 28, so the packed run data starts at 32
  // and its length stands at offset 20.
  EXPECT_EQ(static_cast<uint8_t>(both[7]), 6);
  EXPECT_EQ(WordAt(both, 28), 0u);
  EXPECT_GE(both.size(), 32 + WordAt(both, 20));
  const std::string alone = Archive(input, {"-l", "-r"}, "b");
  // Without the run transform the header is 16 bytes, so the word of -l moves to offset 16 and
  // only flag 2 is set.
  EXPECT_EQ(static_cast<uint8_t>(alone[7]), 2);
  EXPECT_EQ(WordAt(alone, 16), 0u);
  for (const std::string& archive : {both, alone}) {
    WriteBytes(Path("l.yrn"), archive);
    const YurnRun run = Run({"-y", Path("l.yrn"), Path("l.out")});
    ExpectSuccess(run);
    EXPECT_EQ(ReadBytes(Path("l.out")), input);
  }
}

// An empty file is a valid archive: no literals, the full ending of an empty run stream.
TEST_F(Program, EmptyInputRestoresToAnEmptyFile) {
  struct EmptyCase {
    std::vector<std::string> flags;
    std::string archive;
  };
  // Pieces with zero bytes need the s suffix: as a plain literal they would end at the first zero
  // and the expected archive would come out too short.
  const std::string sig = "YURN\x09\x01";
  const std::string zero4(4, '\0');
  // The first case adds up to 30 bytes: a header of 28, with length and literal count zero and 2
  // as the size of the run data at offset 20, then those two bytes. With -r just the 16-byte
  // header remains, and -l adds four bytes. -cZ keeps coder 9 and sets flag 8, while -b leaves the
  // same archive as no flag at all.
  const std::vector<EmptyCase> cases = {
      {{}, sig + "\x09\x04" + zero4 + zero4 + zero4 + "\x00\x00\x00\x02"s + zero4 + "\x00\x00"s},
      {{"-r"}, sig + "\x09\x00"s + zero4 + zero4},
      {{"-l", "-c3"}, sig + "\x03\x06" + zero4 + zero4 + zero4 + "\x00\x00\x00\x02"s + zero4 + zero4 + "\x00\x00"s},
      {{"-cZ", "-r"}, sig + "\x09\x08" + zero4 + zero4},
      {{"-b"}, sig + "\x09\x04" + zero4 + zero4 + zero4 + "\x00\x00\x00\x02"s + zero4 + "\x00\x00"s},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string name = std::to_string(i) + "-empty";
    const std::string archive = Archive("", cases[i].flags, name);
    EXPECT_TRUE(archive == cases[i].archive) << i;
    const YurnRun run = Run({Path(name + ".yrn"), Path(name + ".out")});
    ExpectSuccess(run);
    EXPECT_TRUE(Contains(run.err, "CRC32 checked Ok"));
    // Also proves that the output was created: file_size throws when there is no file.
    EXPECT_EQ(fs::file_size(Path(name + ".out")), 0u);
  }
}

TEST_F(Program, RefusesToWriteOverItsInput) {
  const std::string original = TextWithRuns(5000, 6);
  const std::string input = Make("in.txt", original);
  fs::create_hard_link(input, Path("hard.txt"));
  fs::create_symlink(input, Path("soft.txt"));
  // One file under five names: the absolute path, two relative ones, a hard link and a symbolic
  // link. Comparing names would miss some of them, so the check has to recognise the file itself.
  // It also comes before the test for an existing output, whose message would otherwise appear, as
  // no run here has -y.
  for (const std::string& output : {input, std::string("in.txt"), std::string("./in.txt"), Path("hard.txt"),
                                    std::string("soft.txt")}) {
    const YurnRun run = Run({"in.txt", output});
    ExpectError(run, "Output file " + output + " is the input file itself");
    EXPECT_EQ(ReadBytes(input), original) << output;
  }
  const std::string archive = Archive(original, {}, "z");
  fs::create_symlink(Path("z.yrn"), Path("z.link"));
  ExpectError(Run({"z.yrn", "z.link"}), "Output file z.link is the input file itself");
  EXPECT_EQ(ReadBytes(Path("z.yrn")), archive);
  // The decompare file is read after the output is created.
  ExpectError(Run({"-din.txt", "z.yrn", "hard.txt"}), "Output file hard.txt is the DeCompare file itself");
  // hard.txt is a second name of in.txt, so creating the output would have emptied in.txt as well.
  EXPECT_EQ(ReadBytes(input), original);
}

TEST_F(Program, FailedCrcCheckIsAnError) {
  // Random data is stored by every coder, so its bytes reach the output unchanged.
  const std::string input = ReadBytes(VectorInput("random4k.bin"));
  for (const std::vector<std::string>& flags : std::vector<std::vector<std::string>>{{}, {"-r"}}) {
    const std::string flag = flags.empty() ? "" : flags[0];
    std::string archive = Archive(input, flags, "crc" + flag);
    // 255 marks stored data. The steps below need that: in a coded archive a changed byte would
    // not map to one byte of the output.
    ASSERT_EQ(static_cast<uint8_t>(archive[6]), 255);
    // Stored literals are the last part of the archive and as many as the input has bytes, so what
    // precedes them is the header and the run data, whatever their size.
    const size_t body = archive.size() - input.size();
    // Flips one bit in the 101st literal. Header and run data stay sound, so nothing but the
    // checksum can notice it.
    archive[body + 100] ^= 0x20;
    const YurnRun run = Run({Make("bad" + flag + ".yrn", archive), Path("bad" + flag + ".out")});
    ExpectError(run, "Damaged archive: the restored data fails the CRC32 check");
    EXPECT_TRUE(Contains(run.err, "Failed CRC32 check!\n"));
    EXPECT_FALSE(Contains(run.err, "CRC32 checked Ok"));
    EXPECT_EQ(ReadBytes(Path("bad" + flag + ".out")), archive.substr(body));  // kept for inspection
  }
}

// With -y, a restore that fails its CRC32 leaves a file that was there as it was: the restored
// bytes go beside it, under a new name each time, which the error line gives.
TEST_F(Program, FailedCrcCheckNeverReplacesAFile) {
  const std::string input = ReadBytes(VectorInput("random4k.bin"));
  std::string archive = Archive(input, {});
  const size_t body = archive.size() - input.size();
  archive[body + 100] ^= 0x20;
  Make("bad.yrn", archive);
  Make("out", "the file that was there before");
  // Two equal runs: the first puts the bytes under the plain suffix, the second finds that name
  // taken and moves on to ".2". In both rounds "out" must keep its old content.
  for (const std::string kept : {"out.crc-failed", "out.crc-failed.2"}) {
    const YurnRun run = Run({"-y", "bad.yrn", "out"});
    ExpectError(run, "Damaged archive: the restored data fails the CRC32 check (the restored bytes are in " + kept +
                         "; out is as it was)");
    EXPECT_TRUE(Contains(run.err, "Failed CRC32 check!\n"));
    EXPECT_EQ(ReadBytes(Path("out")), "the file that was there before");
    EXPECT_EQ(ReadBytes(Path(kept)), archive.substr(body));
  }
}

TEST_F(Program, FullDiskIsAnError) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string input = TextWithRuns(20000, 7);
  // /dev/full can be opened, but every write to it fails for lack of space. The device exists and
  // the run has no -y, so the refusal of existing outputs does not apply to it.
  ExpectError(Run({Make("in.txt", input), "/dev/full"}), "Error writing output file");
  Archive(input, {});
  ExpectError(Run({Path("a.yrn"), "/dev/full"}), "Error writing output file");
}

TEST_F(Program, InputLongerThanThirtyTwoBitsIsRefused) {
  const std::string huge = Path("huge.bin");
  { std::ofstream touch(huge); }
  // 2 to the power of 32, one more than the largest allowed length. Cut to 32 bits it would be 0,
  // and the file would pass for an empty one. resize_file needs an existing file, hence the stream
  // opened and closed just before.
  fs::resize_file(huge, 4294967296ull);  // sparse
  ExpectError(Run({huge, Path("out")}), "Input file too large: its length does not fit in 32 bits (4294967295 bytes at most)");
  EXPECT_FALSE(fs::exists(Path("out")));
  fs::remove(huge);
}

TEST_F(Program, AllocationFailuresEndTheRun) {
  if (!kAddressSpaceLimits) GTEST_SKIP() << "no address-space limit under the sanitizers";
  const std::string big = Path("big.bin");
  { std::ofstream touch(big); }
  // Still fits in 32 bits, so the length check lets it through, but it is far more than the 1 GiB
  // limit set below: the allocation is what fails.
  fs::resize_file(big, 3000000000ull);  // sparse
  const std::string small = Make("small.txt", TextWithRuns(3000, 8));
  Archive(TextWithRuns(3000, 8), {});
  const YurnOptions limited = {dir_.path().string(), 1ull << 30};
  // The big file takes each of the three roles in turn, input, precondition file and decompare
  // file, and each buffer has its own message. The other files are small, so they cannot be the
  // cause.
  ExpectError(RunYurn({big, Path("o1")}, limited), "AllocMem failed!");
  ExpectError(RunYurn({"-f" + big, small, Path("o2")}, limited), "malloc failed on Precondition!");
  ExpectError(RunYurn({"-d" + big, Path("a.yrn"), Path("o3")}, limited), "malloc failed on DeCompare!");
  fs::remove(big);
}

// Under an address-space limit far below what the model of 2 MB of text needs, every run ends
// soon, with a memory message and never "Damaged": compression stores the data, a restore of a
// sound archive fails with exit code 10. The default budget follows the limit, so its message
// comes; -m0 leaves the budget out, so the allocations themselves fail.
TEST_F(Program, MemoryLimitsEndRunsWithAMemoryMessage) {
  if (!kAddressSpaceLimits) GTEST_SKIP() << "no address-space limit under the sanitizers";
  constexpr size_t kCoderOffset = 6;
  const std::string text = MadeUpText(2u << 20, 3);
  const std::string sound = Archive(text, {}, "sound");
  // Had the text been stored, restoring it would need no model, and the restore cases would prove
  // nothing about memory.
  ASSERT_NE(static_cast<uint8_t>(sound[kCoderOffset]), YURN_CODER_STORED);
  const std::string budgetCompress = "Not enough memory to compress: the model needs more than ";
  const std::string failedCompress = "Not enough memory to compress: the model could not grow beyond ";
  const std::string budgetRestore = "Not enough memory to restore: the model needs more than ";
  const std::string failedRestore = "Not enough memory to restore: the model could not grow beyond ";
  const struct {
    std::vector<std::string> flags;
    bool restore;
    const std::string* message;
  } cases[] = {
      {{}, false, &budgetCompress},   {{"-m0"}, false, &failedCompress}, {{"-cZ"}, false, &budgetCompress},
      {{"-cZ", "-m0"}, false, &failedCompress}, {{}, true, &budgetRestore}, {{"-m0"}, true, &failedRestore},
  };
  YurnOptions limited = {dir_.path().string(), 80ull << 20};
  limited.timeoutSeconds = 60;  // a guard against the hours of failing allocations, not a benchmark
  for (const auto& c : cases) {
    std::vector<std::string> args = c.flags;
    std::string what = c.restore ? "restore" : "compress";
    for (const std::string& flag : c.flags) what += " " + flag;
    SCOPED_TRACE(what);
    args.push_back(c.restore ? Path("sound.yrn") : Path("sound.in"));
    args.push_back(Path("limited.out"));
    // These runs have no -y, and the output of the round before would get them refused for the
    // wrong reason.
    fs::remove(args.back());
    const YurnRun run = RunYurn(args, limited);
    ASSERT_FALSE(run.timedOut);
    EXPECT_TRUE(Contains(run.err, *c.message)) << run.err;
    EXPECT_FALSE(Contains(run.err, "Damaged")) << run.err;
    // Restoring cannot do without the model, so it must fail and leave no output. Compressing has
    // a way out, storing the data: the message appears, but the run succeeds.
    if (c.restore) {
      EXPECT_TRUE(run.exited && run.exitCode == 10) << run.err;
      EXPECT_TRUE(Contains(run.err, " Error : " + *c.message)) << run.err;
      EXPECT_FALSE(fs::exists(Path("limited.out")));
      continue;
    }
    ExpectSuccess(run);
    const std::string stored = ReadBytes(Path("limited.out"));
    ASSERT_GT(stored.size(), kCoderOffset);
    EXPECT_EQ(static_cast<uint8_t>(stored[kCoderOffset]), YURN_CODER_STORED);
    // Restored without the limit, to show that the archive made in need is complete.
    ExpectSuccess(Run({"-y", Path("limited.out"), Path("restored")}));
    EXPECT_EQ(ReadBytes(Path("restored")), text);
  }
}

TEST_F(Program, DecompareFileWithMoreRunsThanTheArchive) {
  // The archive's run data is 2 bytes; the decompare file's is far more.
  Archive("plain text without long runs of any byte at all", {});
  std::string runs;
  // 20000 runs of 11 to 60 bytes. The letter changes with every step, so neighbouring runs never
  // join into one.
  for (int i = 0; i < 20000; ++i) runs.append(11 + i % 50, static_cast<char>('a' + i % 3));
  const YurnRun run = Run({"-d" + Make("runs.bin", runs), Path("a.yrn"), Path("o")});
  // The decompare file is only a debugging aid: however much it differs from the archive, the
  // restore goes on and succeeds.
  ExpectSuccess(run);
  EXPECT_TRUE(Contains(run.err, "option: debug\noption: decompare with " + Path("runs.bin") + "\n"));
  EXPECT_TRUE(Contains(run.err, "CRC32 checked Ok"));
}

class CorpusRoundTrip : public testing::TestWithParam<const char*> {};

TEST_P(CorpusRoundTrip, WithAndWithoutTheRunTransform) {
  ScratchDir dir;
  const std::string input = ReadBytes(Corpus(GetParam()));
  for (bool runTransform : {true, false}) {
    std::vector<std::string> args;
    if (!runTransform) args.push_back("-r");
    const std::string name = runTransform ? "archive" : "archive-r";
    args.push_back(Corpus(GetParam()));
    args.push_back(dir / name);
    const YurnRun encode = RunYurn(args);
    ASSERT_TRUE(encode.exited && encode.exitCode == 0) << encode.err;
    const std::string archive = ReadBytes(dir / name);
    const uint8_t flags = static_cast<uint8_t>(archive[7]);
    // Only the run transform's flag may be set, as no other option is given.
    EXPECT_EQ(flags, runTransform ? 4 : 0);
    EXPECT_EQ(WordAt(archive, 8), input.size());
    // The run transform adds three words to the header: the literal count at 16, the size of the
    // packed run data at 20, and one more at 24.
    const size_t header = runTransform ? 28 : 16;
    if (static_cast<uint8_t>(archive[6]) == 255) {
      // Stored: packed run data, then the literals themselves.
      const uint32_t literals = runTransform ? WordAt(archive, 16) : static_cast<uint32_t>(input.size());
      // Stored data leaves no room for anything else: with -r, a stored file of 1000 bytes must
      // give 16 + 1000 = 1016 bytes. The size of coded archives is not checked.
      EXPECT_EQ(archive.size(), header + (runTransform ? WordAt(archive, 20) : 0) + literals);
    }
    const YurnRun decode = RunYurn({dir / name, dir / (name + ".out")});
    ASSERT_TRUE(decode.exited && decode.exitCode == 0) << decode.err;
    EXPECT_TRUE(Contains(decode.err, "CRC32 checked Ok\n"));
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole files, as EXPECT_EQ
    // would.
    EXPECT_TRUE(ReadBytes(dir / (name + ".out")) == input) << "restored bytes differ";
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusRoundTrip,
                         testing::Values("canterbury/alice29.txt", "canterbury/asyoulik.txt", "canterbury/cp.html",
                                         "canterbury/fields.c", "canterbury/grammar.lsp", "canterbury/kennedy.xls",
                                         "canterbury/lcet10.txt", "canterbury/plrabn12.txt", "canterbury/ptt5",
                                         "canterbury/sum", "canterbury/xargs.1", "artificial/a.txt",
                                         "artificial/aaa.txt", "artificial/alphabet.txt", "artificial/random.txt"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           // GoogleTest wants unique test names without slashes, dots or dashes,
                           // so "canterbury/cp.html" becomes "canterbury_cp_html". A file added to
                           // the list must still differ from the others after this change.
                           std::string name = info.param;
                           for (char& c : name) {
                             // isalnum is undefined for negative values other than EOF, hence the
                             // cast for platforms where char is signed.
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
