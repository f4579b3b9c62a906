/*
 * Builds an output under a temporary name and gives it the wanted one at the end. Open picks the
 * way of writing from the kind of name; Write, Finish and then Commit or CommitBeside follow in
 * that order. Discard, which Open and the destructor also run, undoes what was not committed. They
 * share kind_, which tells each step whether it has work to do, and descriptor_, which is -1 once
 * closed.
 */
#include "common/output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/file_error.h"
#include "common/interrupt_signals.h"
#include "common/program_name.h"

namespace {

// The pattern stays in the target's folder because a rename cannot cross file systems: "out/a"
// under the name yurn gives "out/.yurn-XXXXXX", and "a" gives ".yurn-XXXXXX".
std::string TemporaryPattern(const std::string& name) {
  const size_t slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  return folder + "." + ProgramName() + "-XXXXXX";
}

// An existing output reached through a link is replaced where the link points; the link stays.
std::string Target(const char* name) {
  char* resolved = realpath(name, nullptr);
  // realpath fails for a file that does not exist yet, the usual new output; the name then serves
  // as given.
  if (resolved == nullptr) return name;
  std::string target = resolved;
  std::free(resolved);
  return target;
}

bool IsDeviceOrPipe(const char* name) {
  struct stat status;
  return stat(name, &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

// Renames without replacing: false with EEXIST when the name is taken. Where the system cannot
// rename so, a hard link and the removal of the old name do the same.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // These two mean that the file system or the kernel lacks the flag; any other error, EEXIST
  // included, is the answer. link also fails with EEXIST on a taken name, so the fallback replaces
  // nothing either.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  unlink(from.c_str());
  return 0;
}

}  // namespace

int OutputFile::Open(const char* name) {
  Discard();
  name_ = name;
  if (IsStandardStream(name)) {
    kind_ = Kind::kStandardOutput;
    descriptor_ = STDOUT_FILENO;
    return 0;
  }
  if (IsDeviceOrPipe(name)) {
    descriptor_ = open(name, O_WRONLY | O_CLOEXEC);
    if (descriptor_ < 0) return errno;
    kind_ = Kind::kInPlace;
    return 0;
  }
  target_ = Target(name);
  std::string pattern = TemporaryPattern(target_);
  InterruptsHeld held;  // the file exists only once the handler knows it
  // mkostemp writes the name it chose over the X's, so pattern is copied to temporary_ only
  // afterwards.
  descriptor_ = mkostemp(pattern.data(), O_CLOEXEC);
  if (descriptor_ < 0) return errno;
  temporary_ = pattern;
  kind_ = Kind::kTemporary;
  RemoveOnInterrupt(temporary_.c_str());
  return 0;
}

int OutputFile::Write(const void* bytes, size_t count) {
  const char* next = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t written = write(descriptor_, next, count);
    if (written < 0 && errno == EINTR) continue;
    // A write may take only part: of 10 bytes with 4 taken, the loop goes on with the other 6.
    if (written <= 0) return written < 0 ? errno : ENOSPC;
    next += written;
    count -= static_cast<size_t>(written);
  }
  return 0;
}

int OutputFile::Finish(const FileAttributes& attributes, int* attributeError) {
  *attributeError = 0;
  if (kind_ == Kind::kInPlace) {
    const int closed = close(descriptor_);
    descriptor_ = -1;
    return closed == 0 ? 0 : errno;
  }
  if (kind_ != Kind::kTemporary || descriptor_ < 0) return 0;
  *attributeError = ApplyAttributes(descriptor_, attributes) ? 0 : errno;
  const int closed = close(descriptor_);
  // Set even when close failed, so that Discard does not close the number a second time.
  descriptor_ = -1;
  return closed == 0 ? 0 : errno;
}

void OutputFile::Committed() {
  RemoveNothingOnInterrupt();
  kind_ = Kind::kNone;
}

int OutputFile::Commit() {
  if (kind_ != Kind::kTemporary) {
    kind_ = Kind::kNone;
    return 0;
  }
  InterruptsHeld held;
  // On failure kind_ stays kTemporary, so Discard still removes the file.
  if (rename(temporary_.c_str(), target_.c_str()) != 0) return errno;
  Committed();
  return 0;
}

int OutputFile::CommitBeside(const char* suffix, std::string* committedName) {
  if (kind_ != Kind::kTemporary) return Commit();
  // Beside the file itself: a link's folder may be on another file system.
  struct stat link;
  const std::string base = lstat(name_.c_str(), &link) == 0 && S_ISLNK(link.st_mode) ? target_ : name_;
  InterruptsHeld held;
  for (int attempt = 1;; ++attempt) {
    std::string name = base + suffix;
    if (attempt > 1) name.append(".").append(std::to_string(attempt));
    // Trying the rename itself, rather than looking first, leaves no gap in which another process
    // could take the name. With the suffix ".new", "a" becomes "a.new", then "a.new.2".
    const int error = RenameNoReplace(temporary_, name);
    if (error == EEXIST) continue;
    if (error != 0) return error;
    *committedName = name;
    break;
  }
  Committed();
  return 0;
}

void OutputFile::Discard() {
  if (kind_ == Kind::kInPlace && descriptor_ >= 0) close(descriptor_);
  if (kind_ == Kind::kTemporary) {
    InterruptsHeld held;
    if (descriptor_ >= 0) close(descriptor_);
    unlink(temporary_.c_str());
    RemoveNothingOnInterrupt();
  }
  kind_ = Kind::kNone;
  descriptor_ = -1;
}

bool OutputFile::TargetExists() const {
  struct stat status;
  // lstat also counts a link that leads nowhere, since the rename would replace it.
  return kind_ == Kind::kTemporary && lstat(target_.c_str(), &status) == 0;
}

const char* OutputFile::ShownName() const {
  return IsStandardStream(name_.c_str()) ? kStandardOutputName : name_.c_str();
}
