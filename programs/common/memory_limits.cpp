/*
 * Gathers the memory limits the process runs under: physical memory, two resource limits and those
 * of its control groups, with 0 meaning that no limit is known. For groups, one /proc text names
 * the group the process is in and another tells where that hierarchy is mounted. The two are
 * joined into a folder, and the limit files from there up to the mount point are read. The unified
 * and the older memory hierarchy are followed separately, and the lower result counts.
 */
#include "common/memory_limits.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

// v1 writes "no limit" as the largest page multiple below 2^63; no machine has 2^62 bytes.
constexpr uint64_t kNoLimitFrom = uint64_t{1} << 62;

// The whole of a small file, or "" when it cannot be read.
std::string ReadText(const std::string& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return {};
  std::string text;
  char chunk[4096];
  ssize_t got = 0;
  // An interrupted read goes round again; any other error leaves got negative, and the text
  // gathered so far is then dropped, so a caller never parses half a file.
  while ((got = read(descriptor, chunk, sizeof chunk)) != 0) {
    if (got < 0 && errno != EINTR) break;
    if (got > 0) text.append(chunk, static_cast<size_t>(got));
  }
  close(descriptor);
  return got < 0 ? std::string() : text;
}

// The fields of one line split at blanks.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// Calls onLine with each line of text, without its line end.
template <class OnLine>
void ForEachLine(std::string_view text, OnLine onLine) {
  // A final line end yields no extra empty line, because the text is empty once it is removed. The
  // views passed on point into the caller's text.
  while (!text.empty()) {
    const size_t end = text.find('\n');
    onLine(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// Compares whole items, so "memory" is found in "cpu,memory" but not in "cpu,memory2". Without a
// comma left, substr takes the rest of the list as the last item.
bool ListHas(std::string_view list, std::string_view item) {
  while (true) {
    const size_t comma = list.find(',');
    if (list.substr(0, comma) == item) return true;
    if (comma == std::string_view::npos) return false;
    list.remove_prefix(comma + 1);
  }
}

// mountinfo writes a blank, a tab, a line end and a backslash in a path as \040, \011, \012, \134.
std::string DecodeOctalEscapes(std::string_view text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool escape = text[i] == '\\' && i + 3 < text.size();
    // The first digit stops at 3 so that the value fits a byte: \040 gives 0 * 64 + 4 * 8 + 0 =
    // 32, a blank. A backslash that starts no such escape is kept as it is.
    if (escape && text[i + 1] >= '0' && text[i + 1] <= '3' && text[i + 2] >= '0' && text[i + 2] <= '7' &&
        text[i + 3] >= '0' && text[i + 3] <= '7') {
      decoded += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
      i += 3;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

// "/" and the folders of an absolute path, "." and ".." resolved, no separator at the end; a
// relative path is taken from the root.
std::string Normal(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (part == "..") {
      // At the root ".." has nothing to remove and is ignored, so "/../a/./b/../c" becomes "/a/c".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  std::string normal;
  for (const std::string_view part : parts) (normal += '/') += part;
  return normal.empty() ? "/" : normal;
}

// Both normal: path is top or lies beneath it.
bool IsWithin(const std::string& path, const std::string& top) {
  if (top == "/" || path == top) return true;
  // The separator check keeps "/a/bc" from counting as beneath "/a/b".
  return path.size() > top.size() && path.compare(0, top.size(), top) == 0 && path[top.size()] == '/';
}

std::string Parent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string Joined(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path != "/") path += '/';
  path.append(name);
  return path;
}

// Not a plain minimum: 0 stands for no limit, so it must give way to the other value instead of
// winning.
uint64_t LowestOf(uint64_t a, uint64_t b) {
  if (a == 0) return b;
  if (b == 0) return a;
  return a < b ? a : b;
}

uint64_t ResourceLimit(int resource) {
  struct rlimit limit;
  // The soft limit is the one the kernel enforces, so rlim_max is not looked at.
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return static_cast<uint64_t>(limit.rlim_cur);
}

uint64_t PhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

uint64_t HierarchyLimit(const std::optional<std::string>& group, const std::optional<CgroupMount>& mount,
                        const char* fileName) {
  if (!group || !mount) return 0;
  return LowestCgroupLimit(CgroupFolder(*mount, *group), mount->mountPoint, fileName);
}

}  // namespace

// The first match of each kind is kept. In "4:memory:/a:b" the first two colons delimit the fields
// and the path stays "/a:b"; a line with fewer than two colons is skipped.
CgroupMembership ParseProcCgroup(std::string_view text) {
  CgroupMembership membership;
  ForEachLine(text, [&](std::string_view line) {
    // hierarchy-ID:controller-list:path; the path may itself hold colons.
    const size_t first = line.find(':');
    if (first == std::string_view::npos) return;
    const size_t second = line.find(':', first + 1);
    if (second == std::string_view::npos) return;
    const std::string_view id = line.substr(0, first);
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string path(line.substr(second + 1));
    if (id == "0" && controllers.empty()) {
      if (!membership.unified) membership.unified = path;
    } else if (ListHas(controllers, "memory")) {
      if (!membership.memory) membership.memory = path;
    }
  });
  return membership;
}

CgroupMounts ParseMountInfo(std::string_view text) {
  CgroupMounts mounts;
  ForEachLine(text, [&](std::string_view line) {
    // ID parent major:minor root mount-point options [optional fields] - type source super-options
    const std::vector<std::string_view> fields = Fields(line);
    // Six fields come before the optional ones, whose number varies, so the type is found from the
    // lone "-". In "36 25 0:31 / /mnt rw shared:9 - cgroup cgroup rw,memory" that is field 7,
    // which puts the type at 8 and the super-options at 10.
    size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-") ++separator;
    if (fields.size() < 5 || separator + 1 >= fields.size()) return;
    const std::string_view type = fields[separator + 1];
    const std::string_view superOptions = separator + 3 < fields.size() ? fields[separator + 3] : std::string_view{};
    const CgroupMount mount{DecodeOctalEscapes(fields[3]), DecodeOctalEscapes(fields[4])};
    if (type == "cgroup2") {
      if (!mounts.unified) mounts.unified = mount;
    } else if (type == "cgroup" && ListHas(superOptions, "memory")) {
      if (!mounts.memory) mounts.memory = mount;
    }
  });
  return mounts;
}

// Maps a group's path to its folder under the mount, which may show only a part of the hierarchy.
// With root "/box" mounted at "/mnt", group "/box/job" becomes "/mnt/job"; with root "/" the whole
// group path is appended. A group outside the root has no folder there, so the mount point itself
// is used.
std::string CgroupFolder(const CgroupMount& mount, const std::string& groupPath) {
  const std::string group = Normal(groupPath);
  const std::string root = Normal(mount.root);
  const std::string mountPoint = Normal(mount.mountPoint);
  if (!IsWithin(group, root)) return mountPoint;
  return Normal(mountPoint + "/" + group.substr(root == "/" ? 0 : root.size()));
}

uint64_t ParseCgroupLimit(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  if (text.empty()) return 0;
  uint64_t value = 0;
  for (const char c : text) {
    // Covers the word "max", with which the unified hierarchy says there is no limit.
    if (c < '0' || c > '9') return 0;
    if (value > kNoLimitFrom / 10) return 0;  // and so at least kNoLimitFrom once this digit is in
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value >= kNoLimitFrom ? 0 : value;
}

// A group is also bound by its ancestors, so each level counts: for "/mnt/a/b" under "/mnt" it
// reads the file in "/mnt/a/b", "/mnt/a" and "/mnt". A level whose file cannot be read adds no
// limit, and a folder outside top gives 0.
uint64_t LowestCgroupLimit(const std::string& folder, const std::string& top, const char* fileName) {
  const std::string last = Normal(top);
  uint64_t lowest = 0;
  for (std::string at = Normal(folder); IsWithin(at, last); at = Parent(at)) {
    lowest = LowestOf(lowest, ParseCgroupLimit(ReadText(Joined(at, fileName))));
    // Parent of "/" is "/" again, so with top "/" the loop condition alone would never end the
    // walk.
    if (at == last || at == "/") break;
  }
  return lowest;
}

uint64_t CgroupMemoryLimit(std::string_view procCgroup, std::string_view mountInfo) {
  const CgroupMembership membership = ParseProcCgroup(procCgroup);
  const CgroupMounts mounts = ParseMountInfo(mountInfo);
  return LowestOf(HierarchyLimit(membership.unified, mounts.unified, "memory.max"),
                  HierarchyLimit(membership.memory, mounts.memory, "memory.limit_in_bytes"));
}

MemoryLimits ReadMemoryLimits() {
  MemoryLimits limits;
  limits.physical = PhysicalMemory();
  limits.cgroup = CgroupMemoryLimit(ReadText("/proc/self/cgroup"), ReadText("/proc/self/mountinfo"));
  limits.addressSpace = ResourceLimit(RLIMIT_AS);
  limits.dataSegment = ResourceLimit(RLIMIT_DATA);
  return limits;
}
