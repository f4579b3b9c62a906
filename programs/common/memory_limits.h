// The memory a process may use, as the system limits it: physical memory, the memory limit of
// its control group (v2 memory.max, v1 memory.limit_in_bytes; the lowest of its own group and
// every group above it) and the address-space and data-segment limits. The parsers take the
// texts of /proc/self/cgroup, /proc/self/mountinfo and the limit files, and the walk takes
// folders, so that each can be fed files of a test's own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct MemoryLimits {
  uint64_t physical = 0;      // bytes of physical memory; 0: unknown
  uint64_t cgroup = 0;        // 0: no limit
  uint64_t addressSpace = 0;  // RLIMIT_AS; 0: no limit
  uint64_t dataSegment = 0;   // RLIMIT_DATA; 0: no limit
};

// The limits this process has now.
MemoryLimits ReadMemoryLimits();

// The groups of a /proc/self/cgroup text, as paths inside their hierarchies: the unified (v2)
// one of the line "0::path", the v1 one of the line whose controllers include "memory".
struct CgroupMembership {
  std::optional<std::string> unified;
  std::optional<std::string> memory;
};
CgroupMembership ParseProcCgroup(std::string_view text);

// A mounted hierarchy: the folder of the hierarchy it shows (mountinfo's root field) and where.
struct CgroupMount {
  std::string root;
  std::string mountPoint;
};
// The mounts of a /proc/self/mountinfo text: the first of type cgroup2, and the first of type
// cgroup whose options include "memory". Octal escapes (\040 for a blank) are decoded.
struct CgroupMounts {
  std::optional<CgroupMount> unified;
  std::optional<CgroupMount> memory;
};
CgroupMounts ParseMountInfo(std::string_view text);

// The folder of a group's files: the group's path beneath the mount's root, under the mount
// point. A group outside the root (another namespace's view) reads the mount point's own.
std::string CgroupFolder(const CgroupMount& mount, const std::string& groupPath);

// The text of a limit file: its bytes, or 0 for no limit ("max", a value of 2^62 or more as v1
// writes for none, or anything that is not a number).
uint64_t ParseCgroupLimit(std::string_view text);

// The lowest limit that the file `fileName` sets in `folder` and each folder above it up to
// `top`, both included (nothing when folder is not under top); 0 when none sets one or none can
// be read. Paths are absolute; "." and ".." are resolved as written, not by the file system.
uint64_t LowestCgroupLimit(const std::string& folder, const std::string& top, const char* fileName);

// The memory limit of the groups a /proc/self/cgroup text names, under the mounts of a
// mountinfo text: the lowest of the unified hierarchy's and the v1 memory hierarchy's; 0: none.
uint64_t CgroupMemoryLimit(std::string_view procCgroup, std::string_view mountInfo);
