// Damaged input through both programs, as one table: archives of every kind, cut at every length
// near their end and inside their header, and with bytes of their coded data changed. yurn
// (--restore, so a damaged signature is not data to compress) ends each with its error line and
// exit code 10; yrn, restoring and testing, with one line naming the file and exit code 1.
// Neither leaves an output behind, except yurn's restore that fails its CRC32, which is kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "helpers/program_dir.h"
#include "helpers/run_yurn.h"
#include "helpers/sample_text.h"

namespace fs = std::filesystem;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct ArchiveKind {
  const char* what;
  std::vector<std::string> yurnFlags;  // how yurn makes it
  std::string data;                    // a multiple of 16 bytes long, so the CRC32 covers every byte
};

void PrintTo(const ArchiveKind& kind, std::ostream* os) { *os << kind.what; }

struct Damage {
  std::string what;
  std::string bytes;
};

std::vector<Damage> DamagesOf(const std::string& archive, size_t headerSize) {
  std::vector<Damage> damages;
  for (size_t cut = 1; cut <= 24 && cut < archive.size(); ++cut) {
    damages.push_back({"cut by " + std::to_string(cut), archive.substr(0, archive.size() - cut)});
  }
  for (size_t kept : {size_t{0}, size_t{3}, size_t{4}, size_t{5}, size_t{8}, size_t{15}, size_t{16}, size_t{20},
                      size_t{27}, size_t{28}, headerSize, headerSize + 1}) {
    if (kept < archive.size()) damages.push_back({"first " + std::to_string(kept) + " bytes", archive.substr(0, kept)});
  }
  for (size_t offset : {size_t{0}, headerSize + 2, archive.size() / 2, archive.size() - 1}) {
    std::string changed = archive;
    changed[offset] = static_cast<char>(changed[offset] ^ 0x5a);
    damages.push_back({"byte " + std::to_string(offset) + " changed", changed});
  }
  return damages;
}

size_t HeaderSize(const std::string& archive) {
  const uint8_t flags = static_cast<uint8_t>(archive[7]);
  return 16 + ((flags & 4) != 0 ? 12 : 0) + ((flags & 2) != 0 ? 4 : 0);
}

class DamagedInput : public ProgramDirTest, public testing::WithParamInterface<ArchiveKind> {};

TEST_P(DamagedInput, IsAnErrorThroughBothProgramsAndLeavesNoOutput) {
  const ArchiveKind& kind = GetParam();
  WriteBytes(Path("data"), kind.data);
  std::vector<std::string> args = kind.yurnFlags;
  args.insert(args.end(), {"data", "sound.yrn"});
  ASSERT_EQ(RunYurn(args, Here("")).exitCode, 0);
  const std::string archive = ReadBytes(Path("sound.yrn"));
  for (const Damage& damage : DamagesOf(archive, HeaderSize(archive))) {
    SCOPED_TRACE(damage.what);
    WriteBytes(Path("x.yrn"), damage.bytes);

    const YurnRun yurn = RunYurn({"--restore", "x.yrn", "x"}, Here(""));
    EXPECT_EQ(yurn.exitCode, 10) << yurn.err;
    EXPECT_TRUE(Contains(yurn.err, " Error : ")) << yurn.err;
    EXPECT_FALSE(Contains(yurn.err, "Standard Exit."));
    if (Contains(yurn.err, "fails the CRC32 check")) {
      EXPECT_TRUE(fs::exists(Path("x")));  // kept for inspection, as specified
    } else {
      EXPECT_FALSE(fs::exists(Path("x"))) << yurn.err;
    }
    fs::remove(Path("x"));

    for (const char* operation : {"-d", "-t"}) {
      const YurnRun yrn = RunYurn({operation, "x.yrn"}, Here("yrn"));
      EXPECT_EQ(yrn.exitCode, 1) << operation << ": " << yrn.err;
      EXPECT_EQ(yrn.err.rfind("yrn: x.yrn: ", 0), 0u) << operation << ": " << yrn.err;
      EXPECT_EQ(std::count(yrn.err.begin(), yrn.err.end(), '\n'), 1) << operation << ": " << yrn.err;
      EXPECT_FALSE(fs::exists(Path("x"))) << operation;
    }
    EXPECT_EQ(ReadBytes(Path("x.yrn")), damage.bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DamagedInput,
    testing::Values(ArchiveKind{"coded", {}, SampleText(4096, 1)},
                    ArchiveKind{"no run transform", {"-r"}, SampleText(4096, 2)},
                    ArchiveKind{"LZP", {"-cZ"}, SampleText(2048, 3) + SampleText(2048, 3)},
                    ArchiveKind{"stored", {}, SampleRandomBytes(2048, 4)},
                    ArchiveKind{"runs", {}, std::string(3000, 'a') + SampleText(1096, 5)}),
    [](const testing::TestParamInfo<ArchiveKind>& info) {
      std::string name = info.param.what;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

}  // namespace
