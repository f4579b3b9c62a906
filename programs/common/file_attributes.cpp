/*
 * Takes permissions and times from a regular input's stat record and puts them on an open output
 * descriptor; any other input leaves the defaults, which select the umask path.
 */
#include "common/file_attributes.h"

#include <sys/stat.h>

namespace {

constexpr mode_t kPermissionBits = 0777;  // set-id and sticky bits are not carried over
constexpr mode_t kNewFileBits = 0666;

// The mask can only be read by setting it, so the second call puts it back.
mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

FileAttributes AttributesOf(const struct stat& input) {
  FileAttributes attributes;
  if (!S_ISREG(input.st_mode)) return attributes;
  attributes.fromInput = true;
  attributes.permissions = input.st_mode & kPermissionBits;
  attributes.accessed = input.st_atim;
  attributes.modified = input.st_mtim;
  return attributes;
}

bool ApplyAttributes(int descriptor, const FileAttributes& attributes) {
  // With a umask of 022 this gives 0644.
  if (!attributes.fromInput) return fchmod(descriptor, kNewFileBits & ~CurrentUmask()) == 0;
  const struct timespec times[2] = {attributes.accessed, attributes.modified};
  return fchmod(descriptor, attributes.permissions) == 0 && futimens(descriptor, times) == 0;
}
