// Damaged archives of small corpus files, one kind of damage at a time, at every stage the
// program can write: stored, fewer than 8 literals, coded with and without the run transform,
// LZP and preconditioned. Each restore ends in exit 10 with the message of its damage, within
// 20 s and 1.5 GB; the memory budget refuses compression and restore alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "helpers/run_yurn.h"

namespace {

constexpr int kSeconds = 20;
// Well below the 4 GiB that one kind of damage claims, so a restore that reserved the claimed size
// could not stay within it.
constexpr uint64_t kAddressSpace = 1536ull << 20;

struct Stage {
  const char* name;
  const char* file;  // under the shared folder
  // SIZE_MAX takes the whole file, since substr stops at the end.
  size_t prefix;     // bytes of it to compress
  std::vector<std::string> flags;
  const char* precondition;  // under the shared folder, or null
};

// Indexed by StageIndex, so rows and enumerators must keep the same order. The 5 bytes of
// FewLiterals do not fill one 16-byte block, which leaves its CRC nothing to cover.
const Stage kStages[] = {
    {"Stored", "vectors/inputs/random4k.bin", SIZE_MAX, {}, nullptr},
    {"FewLiterals", "corpus/canterbury/grammar.lsp", 5, {}, nullptr},
    {"Coded", "corpus/canterbury/grammar.lsp", SIZE_MAX, {}, nullptr},
    {"CodedNoRuns", "corpus/canterbury/grammar.lsp", SIZE_MAX, {"-r"}, nullptr},
    {"Lzp", "corpus/canterbury/fields.c", SIZE_MAX, {"-cZ"}, nullptr},
    {"Preconditioned", "corpus/canterbury/xargs.1", SIZE_MAX, {}, "corpus/canterbury/grammar.lsp"},
};

// Works on its own copy, so the caller's archive stays intact and calls can be nested. The offset
// must lie inside the archive.
std::string SetByte(std::string archive, size_t offset, uint8_t value) {
  archive[offset] = static_cast<char>(value);
  return archive;
}

struct DamageKind {
  const char* name;
  std::function<std::string(const std::string&)> apply;
};

// Indexed by DamageIndex in the same order. Each function gets the intact archive and returns the
// damaged one.
const DamageKind kDamages[] = {
    {"ByteAppended", [](const std::string& a) { return a + "Z"; }},
    {"LastTwoCut", [](const std::string& a) { return a.substr(0, a.size() - 2); }},
    {"LastLowBitFlipped", [](const std::string& a) { return SetByte(a, a.size() - 1, a.back() ^ 1); }},
    // The original length is big-endian at bytes 8..11: its low bit keeps it in its CRC block.
    {"LengthInItsBlock", [](const std::string& a) { return SetByte(a, 11, a[11] ^ 1); }},
    {"Claims4GiB", [](const std::string& a) { return SetByte(SetByte(SetByte(SetByte(a, 8, 255), 9, 255), 10, 255), 11, 255); }},
    {"HeaderCutAt7", [](const std::string& a) { return a.substr(0, 7); }},
};

enum StageIndex { kStored, kFewLiterals, kCoded, kCodedNoRuns, kLzp, kPreconditioned };
enum DamageIndex { kAppended, kCutTwo, kLowBit, kLengthInBlock, kClaims4GiB, kHeaderCut };

struct Case {
  size_t stage;
  size_t damage;
  // After " Error : "; null where the damaged archive is the compressor's own archive of other
  // data that agrees with the original wherever the CRC looks: no check can refuse it.
  const char* message;
};

// GoogleTest finds this by its name and argument type, and failures then show the stage and damage
// instead of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << kStages[c.stage].name << "/" << kDamages[c.damage].name; }

class DamageTable : public testing::TestWithParam<Case> {};

// Compresses the stage's data, damages the archive and restores it under the limits. A case with a
// message must end in exit 10 with it; a case without one must restore, and the result must
// compress to the damaged archive again.
TEST_P(DamageTable, RefusedWithItsMessage) {
  const Case& c = GetParam();
  const Stage& stage = kStages[c.stage];
  ScratchDir dir;
  const std::string original = ReadBytes(SharedDir() / stage.file).substr(0, stage.prefix);
  WriteBytes(dir / "original", original);
  std::vector<std::string> flags = stage.flags;
  // Must stay the last flag, because the restore below picks it up with flags.back(). The path
  // follows -f within the same argument.
  if (stage.precondition != nullptr) flags.push_back("-f" + (SharedDir() / stage.precondition).string());
  std::vector<std::string> args = flags;
  args.push_back(dir / "original");
  args.push_back(dir / "archive");
  const YurnRun encode = RunYurn(args);
  ASSERT_EQ(encode.exitCode, 0) << encode.err;

  WriteBytes(dir / "damaged", kDamages[c.damage].apply(ReadBytes(dir / "archive")));
  std::vector<std::string> restoreArgs;
  // Only the precondition is passed on; the restore gets none of the stage's other flags, such as
  // -r or -cZ.
  if (stage.precondition != nullptr) restoreArgs.push_back(flags.back());
  restoreArgs.push_back(dir / "damaged");
  restoreArgs.push_back(dir / "restored");
  const YurnRun run = RunYurn(restoreArgs, {"", kAddressSpace, kSeconds});
  // Comes before the exit code is looked at, which means nothing for a run ended by a signal or
  // the time limit.
  ASSERT_TRUE(run.exited) << "signal " << run.signal << (run.timedOut ? " (timed out)" : "");
  if (c.message == nullptr) {
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string restored = ReadBytes(dir / "restored");
    // Rounds down to whole CRC blocks: 3721 bytes give 3712. For the 5 bytes of FewLiterals this
    // is 0, so the comparison is empty and the recompression below carries the whole check.
    const size_t covered = original.size() / 16 * 16;
    EXPECT_EQ(restored.substr(0, covered), original.substr(0, covered));
    // The last two arguments are input and output, so replacing them repeats the first compression
    // with the same flags on the restored data.
    args[args.size() - 2] = dir / "restored";
    args.back() = dir / "again";
    ASSERT_EQ(RunYurn(args).exitCode, 0);
    // Equal bytes prove that the damaged archive is exactly what the compressor writes for the
    // restored data, so refusing it would mean refusing a valid archive.
    EXPECT_EQ(ReadBytes(dir / "again"), ReadBytes(dir / "damaged"));
    return;
  }
  EXPECT_EQ(run.exitCode, 10) << run.err;
  // The prefix and the line break enclose the message, so a longer message that merely contains it
  // does not pass.
  EXPECT_NE(run.err.find(std::string(" Error : ") + c.message + "\n"), std::string::npos) << run.err;
  // The header's checks all come before the output is created.
  if (c.damage == kHeaderCut || c.damage == kClaims4GiB) {
    EXPECT_FALSE(std::filesystem::exists(dir / "restored"));
  }
}

constexpr const char* kCrc = "Damaged archive: the restored data fails the CRC32 check";
constexpr const char* kCutHeader = "Damaged archive: the header is cut short";
// Besides the 4 GiB claim, this meets even lengths whose low bit is flipped: they grow by one, and
// the archive holds too little to fill them.
constexpr const char* kRunsShort = "Damaged archive: the original length exceeds what the literals and runs restore";
// The opposite case, an odd length that shrinks by one: the 5 bytes of FewLiterals become 4, fewer
// than the literals counted.
constexpr const char* kLiteralsLong = "Damaged archive: the literal count exceeds the original length";
// An appended byte meets this check under LZP and preconditioning, while both plain coded stages
// end in the CRC failure instead.
constexpr const char* kEnding = "Damaged archive: the coded stream does not end as its last symbol does";


// All six kinds of damage for each of the six stages. The null rows hold only for the exact bytes
// the compressor now writes, so a change to its output can turn a null into a message or the
// reverse.
INSTANTIATE_TEST_SUITE_P(
    Stages, DamageTable,
    testing::Values(
        Case{kStored, kAppended, "Damaged archive: the stored literals are followed by extra bytes"},
        Case{kStored, kCutTwo, "Damaged archive: the stored literals are cut short"}, Case{kStored, kLowBit, kCrc},
        Case{kStored, kLengthInBlock, kRunsShort}, Case{kStored, kClaims4GiB, kRunsShort},
        Case{kStored, kHeaderCut, kCutHeader},
        Case{kFewLiterals, kAppended, "Damaged archive: the stored literals are followed by extra bytes"},
        Case{kFewLiterals, kCutTwo, "Damaged archive: the stored literals are cut short"},
        Case{kFewLiterals, kLowBit, nullptr}, Case{kFewLiterals, kLengthInBlock, kLiteralsLong},
        Case{kFewLiterals, kClaims4GiB, kRunsShort}, Case{kFewLiterals, kHeaderCut, kCutHeader},
        Case{kCoded, kAppended, kCrc}, Case{kCoded, kCutTwo, kCrc}, Case{kCoded, kLowBit, nullptr},
        Case{kCoded, kLengthInBlock, kLiteralsLong}, Case{kCoded, kClaims4GiB, kRunsShort},
        Case{kCoded, kHeaderCut, kCutHeader},
        Case{kCodedNoRuns, kAppended, kCrc}, Case{kCodedNoRuns, kCutTwo, kCrc}, Case{kCodedNoRuns, kLowBit, nullptr},
        // 3720 bytes of grammar.lsp code to this very stream: the last byte costs no bit.
        Case{kCodedNoRuns, kLengthInBlock, nullptr},
        Case{kCodedNoRuns, kClaims4GiB, "Damaged archive: the literal count exceeds what the coded stream can hold"},
        Case{kCodedNoRuns, kHeaderCut, kCutHeader},
        Case{kLzp, kAppended, kEnding}, Case{kLzp, kCutTwo, nullptr}, Case{kLzp, kLowBit, kEnding},
        Case{kLzp, kLengthInBlock, kRunsShort}, Case{kLzp, kClaims4GiB, kRunsShort}, Case{kLzp, kHeaderCut, kCutHeader},
        Case{kPreconditioned, kAppended, kEnding}, Case{kPreconditioned, kCutTwo, kCrc},
        Case{kPreconditioned, kLowBit, nullptr}, Case{kPreconditioned, kLengthInBlock, kLiteralsLong},
        Case{kPreconditioned, kClaims4GiB, kRunsShort}, Case{kPreconditioned, kHeaderCut, kCutHeader}),
    [](const testing::TestParamInfo<Case>& info) {
      // GoogleTest wants unique names of letters, digits and underscores, hence the underscore
      // here where PrintTo has a slash.
      return std::string(kStages[info.param.stage].name) + "_" + kDamages[info.param.damage].name;
    });

// GoogleTest builds a new fixture for each test, so each one has its own scratch folder and sees
// no archive of another.
class MemoryBudget : public testing::Test {
 protected:
  // Runs under the same limits as the damage table, on top of any budget given with -m.
  YurnRun Run(const std::vector<std::string>& args) const { return RunYurn(args, {"", kAddressSpace, kSeconds}); }
  ScratchDir dir_;
  const std::string alice_ = (SharedDir() / "corpus/canterbury/alice29.txt").string();
};

TEST_F(MemoryBudget, CompressionStoresTheDataAndSaysWhy) {
  // Running out of budget is no failure when compressing: the exit code stays 0 and the reason
  // goes to the error output.
  const YurnRun run = Run({"-m1", alice_, dir_ / "archive"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("Not enough memory to compress: the model needs more than 1 MiB (-m raises the budget); "
                         "storing the data\n"),
            std::string::npos)
      << run.err;
  const std::string archive = ReadBytes(dir_ / "archive");
  // The cast matters where char is signed: the byte would otherwise read as -1, not 255.
  EXPECT_EQ(static_cast<uint8_t>(archive[6]), 255) << "coder 255: stored";
  ASSERT_EQ(Run({dir_ / "archive", dir_ / "restored"}).exitCode, 0);
  EXPECT_EQ(ReadBytes(dir_ / "restored"), ReadBytes(alice_));
}

TEST_F(MemoryBudget, TheBestCoderSearchKeepsToItAndItsArchiveRestoresUnderIt) {
  // Only the low orders' models stay within 1 MiB on this file; the search picks one of them.
  const YurnRun run = Run({"-b", "-m1", alice_, dir_ / "archive"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const uint8_t coder = static_cast<uint8_t>(ReadBytes(dir_ / "archive")[6]);
  EXPECT_TRUE(coder >= 5 && coder <= 8) << static_cast<int>(coder);
  // Restoring under the same 1 MiB shows that the chosen coder fits the budget in both directions.
  const YurnRun restore = Run({"-m1", dir_ / "archive", dir_ / "restored"});
  ASSERT_EQ(restore.exitCode, 0) << restore.err;
  EXPECT_EQ(ReadBytes(dir_ / "restored"), ReadBytes(alice_));
}

TEST_F(MemoryBudget, RestoreEndsWithTheBudgetMessage) {
  // Compressed without -m, so the model is one that neither 1 nor 4 MiB can hold at the restore.
  ASSERT_EQ(Run({alice_, dir_ / "archive"}).exitCode, 0);
  for (const char* flag : {"-m1", "-m4"}) {
    const YurnRun run = Run({flag, dir_ / "archive", dir_ / "restored"});
    EXPECT_EQ(run.exitCode, 10) << run.err;
    // Drops the "-m", so "-m4" gives "4": the message has to name the budget that was set.
    const std::string mib = std::string(flag).substr(2);
    EXPECT_NE(run.err.find(" Error : Not enough memory to restore: the model needs more than " + mib +
                           " MiB (-m raises the budget)\n"),
              std::string::npos)
        << run.err;
  }
  // The same archive restores with 64 MiB, so the refusals above came from the budget and not from
  // the archive.
  EXPECT_EQ(Run({"-m64", dir_ / "archive", dir_ / "restored"}).exitCode, 0);
}

// The false length must be noticed before the budget is applied, or -m1 would report too little
// memory for an archive that is damaged. The claim is built with an explicit length of 16, because
// its zero bytes would otherwise end the string early.
TEST_F(MemoryBudget, AHeaderClaiming4GiBIsDamagedWhateverTheBudget) {
  // Coder 9, no flags, 0xFFFFFFFF bytes, nothing behind the header.
  WriteBytes(dir_ / "claim", std::string("YURN\x09\x01\x09\x00\xFF\xFF\xFF\xFF\0\0\0\0", 16));
  for (const char* flag : {"-m1", "-m0"}) {
    const YurnRun run = Run({flag, dir_ / "claim", dir_ / "restored"});
    EXPECT_EQ(run.exitCode, 10) << run.err;
    EXPECT_NE(run.err.find(" Error : Damaged archive: the literal count exceeds what the coded stream can hold\n"),
              std::string::npos)
        << run.err;
  }
}

}  // namespace
