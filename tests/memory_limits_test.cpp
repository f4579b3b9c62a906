// The limits a process has and the budget they leave: the texts of /proc/self/cgroup,
// /proc/self/mountinfo and the limit files parsed, the walk up a group's folders in a scratch
// tree, the resource limits as the system reports them, and the default budget of a model.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/memory_budget.h"
#include "common/memory_limits.h"
#include "helpers/run_yurn.h"

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;

TEST(MemoryLimits, LimitFileTexts) {
  const struct {
    const char* text;
    uint64_t bytes;
  } cases[] = {
      {"max\n", 0},
      {"1073741824\n", kGiB},
      {"1073741824", kGiB},
      {"536870912 \n", 512 * kMiB},
      {"9223372036854771712\n", 0},  // v1's "no limit"
      {"4611686018427387904\n", 0},  // 2^62
      {"4611686018427387903\n", 4611686018427387903ull},
      {"99999999999999999999999\n", 0},
      {"", 0},
      {"\n", 0},
      {"12ab\n", 0},
      {"-1\n", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseCgroupLimit(c.text), c.bytes) << '"' << c.text << '"';
}

TEST(MemoryLimits, ProcCgroupTexts) {
  const CgroupMembership unifiedOnly = ParseProcCgroup("0::/user.slice/session-2.scope\n");
  EXPECT_EQ(unifiedOnly.unified, "/user.slice/session-2.scope");
  EXPECT_FALSE(unifiedOnly.memory);

  const CgroupMembership hybrid = ParseProcCgroup(
      "9:name=systemd:/\n8:pids:/\n4:memory:/jobs/a1\n3:cpuset:/\n0::/\n");
  EXPECT_EQ(hybrid.unified, "/");
  EXPECT_EQ(hybrid.memory, "/jobs/a1");

  // Controllers mounted together, a path holding a colon, no line end at the end.
  const CgroupMembership shared = ParseProcCgroup("5:cpu,memory:/docker/x:y\n2:cpuacct:/other");
  EXPECT_EQ(shared.memory, "/docker/x:y");
  EXPECT_FALSE(shared.unified);

  // "memory" must be a whole controller name; garbage lines are skipped.
  const CgroupMembership none = ParseProcCgroup("3:memoryless:/a\nnonsense\n7:\n");
  EXPECT_FALSE(none.memory);
  EXPECT_FALSE(none.unified);
}

TEST(MemoryLimits, MountInfoTexts) {
  const CgroupMounts mounts = ParseMountInfo(
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
      "37 36 0:33 / /sys/fs/cgroup/cpu rw,relatime shared:9 - cgroup cgroup rw,cpu\n"
      "40 36 0:36 /jobs /sys/fs/cgroup/mem\\040ory rw,relatime shared:12 master:3 - cgroup cgroup rw,memory\n"
      "46 36 0:42 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw,nsdelegate\n"
      "47 36 0:43 / /elsewhere rw - cgroup2 cgroup2 rw\n");
  ASSERT_TRUE(mounts.memory);
  EXPECT_EQ(mounts.memory->root, "/jobs");
  EXPECT_EQ(mounts.memory->mountPoint, "/sys/fs/cgroup/mem ory");
  ASSERT_TRUE(mounts.unified);
  EXPECT_EQ(mounts.unified->mountPoint, "/sys/fs/cgroup/unified");  // the first one

  const CgroupMounts none = ParseMountInfo("36 27 0:32 / /sys/fs/cgroup rw - tmpfs tmpfs rw\nshort line\n");
  EXPECT_FALSE(none.memory);
  EXPECT_FALSE(none.unified);
}

TEST(MemoryLimits, GroupFoldersUnderTheirMounts) {
  const struct {
    const char* root;
    const char* group;
    const char* folder;
  } cases[] = {
      {"/", "/user.slice/a.scope", "/sys/fs/cgroup/user.slice/a.scope"},
      {"/", "/", "/sys/fs/cgroup"},
      {"/jobs", "/jobs/a1", "/sys/fs/cgroup/a1"},
      {"/jobs", "/jobs", "/sys/fs/cgroup"},
      {"/jobs", "/jobsX/a1", "/sys/fs/cgroup"},      // not beneath the root
      {"/jobs", "/other", "/sys/fs/cgroup"},
      {"/", "/a/../b/./c/", "/sys/fs/cgroup/b/c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CgroupFolder({c.root, "/sys/fs/cgroup/"}, c.group), c.folder) << c.root << " " << c.group;
  }
}

// A scratch hierarchy: top/memory.max "max", top/a/memory.max 2 GiB, top/a/b/memory.max
// "max", and top/a/b/c with no file at all.
class CgroupTree : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(Folder("a/b/c"));
    WriteBytes(Folder("") + "/memory.max", "max\n");
    WriteBytes(Folder("a") + "/memory.max", "2147483648\n");
    WriteBytes(Folder("a/b") + "/memory.max", "max\n");
  }
  std::string Folder(const std::string& below) const {
    return below.empty() ? dir_.path().string() : (dir_.path() / below).string();
  }
  ScratchDir dir_;
};

TEST_F(CgroupTree, TheLowestLimitOnTheWayUp) {
  EXPECT_EQ(LowestCgroupLimit(Folder("a/b/c"), Folder(""), "memory.max"), 2 * kGiB);
  EXPECT_EQ(LowestCgroupLimit(Folder("a"), Folder(""), "memory.max"), 2 * kGiB);
  // The walk stops at its top, and a folder outside the top reads nothing.
  EXPECT_EQ(LowestCgroupLimit(Folder("a/b/c"), Folder("a/b"), "memory.max"), 0u);
  EXPECT_EQ(LowestCgroupLimit(Folder(""), Folder("a"), "memory.max"), 0u);
  EXPECT_EQ(LowestCgroupLimit(Folder("a/b"), Folder(""), "memory.limit_in_bytes"), 0u);
  // A tighter limit below wins over the one above.
  WriteBytes(Folder("a/b") + "/memory.max", "1073741824\n");
  EXPECT_EQ(LowestCgroupLimit(Folder("a/b/c"), Folder(""), "memory.max"), kGiB);
}

TEST_F(CgroupTree, BothHierarchiesFromTheProcessTexts) {
  const std::string mountInfo = "46 36 0:42 / " + Folder("") + " rw - cgroup2 cgroup2 rw\n" + "40 36 0:36 /jobs " +
                                Folder("v1") + " rw - cgroup cgroup rw,memory\n";
  EXPECT_EQ(CgroupMemoryLimit("0::/a/b/c\n", mountInfo), 2 * kGiB);
  EXPECT_EQ(CgroupMemoryLimit("0::/a/b/c\n", ""), 0u);  // no mount known
  EXPECT_EQ(CgroupMemoryLimit("", mountInfo), 0u);      // no group known
  // The v1 memory hierarchy, mounted from its folder /jobs: the lower of the two counts.
  std::filesystem::create_directories(Folder("v1/x"));
  WriteBytes(Folder("v1/x") + "/memory.limit_in_bytes", "1073741824\n");
  WriteBytes(Folder("v1") + "/memory.limit_in_bytes", "9223372036854771712\n");
  EXPECT_EQ(CgroupMemoryLimit("4:memory:/jobs/x\n0::/a/b/c\n", mountInfo), kGiB);
  EXPECT_EQ(CgroupMemoryLimit("4:memory:/jobs\n0::/a/b/c\n", mountInfo), 2 * kGiB);
}

// The soft limits are raised back afterwards; the hard ones stay as they are.
TEST(MemoryLimits, ResourceLimitsAsTheSystemReportsThem) {
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit saved = {};
    ASSERT_EQ(getrlimit(resource, &saved), 0);
    const rlim_t wanted = saved.rlim_max == RLIM_INFINITY ? rlim_t{1} << 60 : saved.rlim_max;
    rlimit lowered = saved;
    lowered.rlim_cur = wanted;
    ASSERT_EQ(setrlimit(resource, &lowered), 0);
    const MemoryLimits limits = ReadMemoryLimits();
    ASSERT_EQ(setrlimit(resource, &saved), 0);
    EXPECT_EQ(resource == RLIMIT_AS ? limits.addressSpace : limits.dataSegment, wanted);
    EXPECT_GT(limits.physical, 0u);
  }
}

TEST(MemoryBudget, FollowsTheLowestLimit) {
  const uint64_t buffers = 100 * kMiB;
  const uint64_t physical = 24 * kGiB;
  const uint64_t threeQuarters = 18 * kGiB;
  const uint64_t ofTwoGiB = (2 * kGiB - buffers - kProgramReserveBytes) / 4 * 3;
  const struct {
    const char* what;
    MemoryLimits limits;
    uint64_t budget;
  } cases[] = {
      {"nothing known", {}, 0},
      {"physical memory alone", {physical, 0, 0, 0}, threeQuarters},
      {"limits at or above physical memory", {physical, 64 * kGiB, physical, 30 * kGiB}, threeQuarters},
      {"just below physical memory", {physical, 0, physical - kGiB, 0},
       (physical - kGiB - buffers - kProgramReserveBytes) / 4 * 3},
      {"a group's limit", {physical, 2 * kGiB, 0, 0}, ofTwoGiB},
      {"the address space", {physical, 0, 2 * kGiB, 0}, ofTwoGiB},
      {"the data segment", {physical, 0, 0, 2 * kGiB}, ofTwoGiB},
      {"the lowest of three", {physical, 4 * kGiB, 2 * kGiB, 3 * kGiB}, ofTwoGiB},
      {"physical memory unknown", {0, 0, 2 * kGiB, 0}, ofTwoGiB},
      {"a limit the buffers fill", {physical, 0, buffers, 0}, kLeastModelBudget},
      {"a limit that leaves a sliver", {physical, 0, buffers + kProgramReserveBytes + 1000, 0}, kLeastModelBudget},
  };
  for (const auto& c : cases) EXPECT_EQ(DefaultModelBudget(c.limits, buffers), c.budget) << c.what;
}

}  // namespace
