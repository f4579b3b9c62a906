// Damaged and truncated archives of several kinds: every one must end in a clear error (exit
// code 10, a CRC failure included) or, where the damage touched nothing that matters, in the
// original bytes - never in a signal, a hang, or wrong output reported as success.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "helpers/run_yurn.h"

namespace {

// A restore of these few kilobytes takes milliseconds; a damaged one must not take longer than
// this, whatever the damage makes the decoder do.
constexpr int kDecodeSeconds = 30;

uint32_t WordAt(const std::string& bytes, size_t offset) {
  uint32_t word = 0;
  for (size_t i = offset; i < offset + 4; ++i) word = (word << 8) | static_cast<uint8_t>(bytes[i]);
  return word;
}

// A multiple of 16 bytes long, so the CRC covers every byte.
std::string Original(bool random) {
  std::mt19937 generator(5);
  std::string text;
  if (random) {
    for (int i = 0; i < 2048; ++i) text.push_back(static_cast<char>(generator()));
    return text;
  }
  static const char* const kWords[] = {"archive ", "header ", "literal ", "packed ", "coder "};
  while (text.size() < 4096) {
    text += kWords[generator() % 5];
    if (generator() % 6 == 0) text.append(11 + generator() % 140, "#_ "[generator() % 3]);
  }
  text.resize(4096);
  return text;
}

struct Damage {
  std::string what;
  std::string archive;
  bool lengthField = false;  // the original-length field was changed
};

// The CRC covers whole 16-byte blocks only, so an original length changed within its block
// (4096 read as 4097, say) restores the original followed by bytes no check can see. That is
// the limit of the format's integrity check; everything the CRC covers must still be right.
bool OnlyTheUncheckedTailDiffers(const std::string& restored, const std::string& original) {
  const size_t covered = restored.size() / 16 * 16;
  return covered == original.size() / 16 * 16 && restored.compare(0, covered, original, 0, covered) == 0;
}

std::vector<Damage> Damages(const std::string& archive) {
  const uint8_t flags = static_cast<uint8_t>(archive[7]);
  const size_t header = 16 + ((flags & 4) != 0 ? 12 : 0) + ((flags & 2) != 0 ? 4 : 0);
  const size_t packed = (flags & 4) != 0 ? WordAt(archive, 20) : 0;
  std::vector<Damage> damages;
  for (size_t length : {size_t{4}, size_t{5}, size_t{8}, size_t{15}, size_t{16}, header - 1, header, header + 1,
                        header + packed - 1, header + packed, header + packed + 1, archive.size() / 2,
                        archive.size() - 1}) {
    if (length >= 4 && length < archive.size()) {
      damages.push_back({"cut to " + std::to_string(length), archive.substr(0, length)});
    }
  }
  damages.push_back({"one byte appended", archive + "Z"});
  // A coded stream without run data carries nothing that bounds the original length, so the
  // top of that field is left alone: a decoder would be asked for up to 4 GB of output.
  const bool lengthUnbounded = (flags & 4) == 0 && static_cast<uint8_t>(archive[6]) != 255;
  for (size_t offset = 4; offset < header; ++offset) {
    for (uint8_t mask : {uint8_t{0x01}, uint8_t{0xFF}}) {
      if (lengthUnbounded && (offset == 8 || (offset == 9 && mask == 0xFF))) continue;
      std::string flipped = archive;
      flipped[offset] = static_cast<char>(flipped[offset] ^ mask);
      damages.push_back({"header byte " + std::to_string(offset) + " ^ " + std::to_string(mask), flipped,
                         offset >= 8 && offset < 12});
    }
  }
  for (size_t offset : {header, header + 1, header + packed, (header + archive.size()) / 2, archive.size() - 1}) {
    if (offset >= archive.size()) continue;
    for (uint8_t mask : {uint8_t{0x80}, uint8_t{0x01}}) {
      std::string flipped = archive;
      flipped[offset] = static_cast<char>(flipped[offset] ^ mask);
      damages.push_back({"body byte " + std::to_string(offset) + " ^ " + std::to_string(mask), flipped});
    }
  }
  return damages;
}

struct ArchiveKind {
  const char* name;
  std::vector<std::string> flags;
  bool randomData;
};

void PrintTo(const ArchiveKind& kind, std::ostream* os) { *os << kind.name; }

class DamagedArchive : public testing::TestWithParam<ArchiveKind> {};

TEST_P(DamagedArchive, EndsInAClearErrorOrTheOriginal) {
  ScratchDir dir;
  const std::string original = Original(GetParam().randomData);
  WriteBytes(dir / "original", original);
  std::vector<std::string> args = GetParam().flags;
  args.push_back(dir / "original");
  args.push_back(dir / "archive");
  const YurnRun encode = RunYurn(args);
  ASSERT_TRUE(encode.exited && encode.exitCode == 0) << encode.err;
  const std::string archive = ReadBytes(dir / "archive");

  int errors = 0;
  for (const Damage& damage : Damages(archive)) {
    WriteBytes(dir / "damaged", damage.archive);
    std::error_code ignored;
    std::filesystem::remove(dir / "restored", ignored);
    const YurnRun run = RunYurn({dir / "damaged", dir / "restored"}, {"", 0, kDecodeSeconds});
    ASSERT_FALSE(run.timedOut) << damage.what;
    ASSERT_TRUE(run.exited) << damage.what << ": signal " << run.signal;
    if (run.exitCode == 10) {
      ++errors;
      EXPECT_NE(run.err.find(" Error : "), std::string::npos) << damage.what;
      continue;
    }
    ASSERT_EQ(run.exitCode, 0) << damage.what << "\n" << run.err;
    EXPECT_NE(run.err.find("CRC32 checked Ok"), std::string::npos) << damage.what;
    const std::string restored = ReadBytes(dir / "restored");
    EXPECT_TRUE(restored == original || (damage.lengthField && OnlyTheUncheckedTailDiffers(restored, original)))
        << damage.what << ": wrong output reported as success";
  }
  EXPECT_GT(errors, 30);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DamagedArchive,
    testing::Values(ArchiveKind{"Default", {}, false}, ArchiveKind{"NoRunTransform", {"-r"}, false},
                    ArchiveKind{"Lru", {"-l"}, false}, ArchiveKind{"Lzp", {"-cZ"}, false},
                    ArchiveKind{"OrderEightLruNoRuns", {"-c0", "-l", "-r"}, false},
                    ArchiveKind{"StoredRandom", {}, true}, ArchiveKind{"StoredRandomNoRuns", {"-r", "-c3"}, true}),
    [](const testing::TestParamInfo<ArchiveKind>& info) { return std::string(info.param.name); });

// Damaged archives the fuzzer found slow to refuse (they claim far more bytes than they hold,
// and the match model's search is what a garbage history makes costly): each must still end
// in the damage error within the time a damaged archive may take.
TEST(FuzzFindings, EndInADamageErrorInTime) {
  constexpr int kFindingSeconds = 20;
  int findings = 0;
  for (const auto& found : std::filesystem::directory_iterator(YURN_FUZZ_FINDINGS_DIR)) {
    ScratchDir dir;
    const YurnRun run = RunYurn({found.path().string(), dir / "restored"}, {"", 0, kFindingSeconds});
    const std::string name = found.path().filename().string();
    ASSERT_FALSE(run.timedOut) << name;
    ASSERT_TRUE(run.exited) << name << ": signal " << run.signal;
    EXPECT_EQ(run.exitCode, 10) << name;
    EXPECT_NE(run.err.find("Damaged archive"), std::string::npos) << name << "\n" << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "restored")) << name;
    ++findings;
  }
  EXPECT_GE(findings, 2);
}

}  // namespace
