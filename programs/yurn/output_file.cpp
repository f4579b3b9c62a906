/*
 * Holds the run's single output in gOutput, from creation through writing to commit or discard.
 * CreateOutputOrExit picks one of three ways to write and sets the kind, which the later calls go
 * by. Only a temporary file needs a rename to complete it or an unlink to drop it. The calls must
 * come in the order create, write, commit; DiscardOutput may come at any point and does nothing
 * once the commit is done.
 */
#include "yurn/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "yurn/file_attributes.h"
#include "yurn/file_error.h"
#include "yurn/interrupt_signals.h"
#include "yurn/run_state.h"

namespace {

enum class OutputKind { kNone, kTemporary, kInPlace, kStandardOutput };

struct Output {
  OutputKind kind = OutputKind::kNone;
  int descriptor = -1;
  std::string name;       // as given
  std::string target;     // the file the name reaches through any links: renamed over
  std::string temporary;  // in the target's folder
};

Output gOutput;

const char* ShownName() {
  return gOutput.kind == OutputKind::kStandardOutput ? kStandardOutputName : gOutput.name.c_str();
}

[[noreturn]] void FailExit(int error, const char* message) {
  ReportFileError(ShownName(), error);
  CleanupExit(message);
}

// The temporary file shares the target's folder because rename cannot cross file systems.
// "out/a.bin" gives "out/.yurn-XXXXXX", and "a.bin" gives ".yurn-XXXXXX" in the current folder.
std::string TemporaryPattern(const std::string& name) {
  const size_t slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  return folder + ".yurn-XXXXXX";
}

// An existing output reached through a link is replaced where the link points; the link stays.
std::string Target(const char* name) {
  char* resolved = realpath(name, nullptr);
  // Resolving fails for a file that does not exist yet; the name is then used as given.
  if (resolved == nullptr) return name;
  std::string target = resolved;
  std::free(resolved);
  return target;
}

bool IsDeviceOrPipe(const char* name) {
  struct stat status;
  return stat(name, &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

}  // namespace

void CreateOutputOrExit(const char* name) {
  gOutput.name = name;
  if (IsStandardStream(name)) {
    gOutput.kind = OutputKind::kStandardOutput;
    gOutput.descriptor = STDOUT_FILENO;
    return;
  }
  if (IsDeviceOrPipe(name)) {
    gOutput.descriptor = open(name, O_WRONLY | O_CLOEXEC);
    if (gOutput.descriptor < 0) FailExit(errno, kCreateError);
    gOutput.kind = OutputKind::kInPlace;
    return;
  }
  gOutput.target = Target(name);
  std::string pattern = TemporaryPattern(gOutput.target);
  InterruptsHeld held;  // the file exists only once the handler knows it
  // mkostemp replaces the X's in pattern with the name it created, so the copy kept below must be
  // taken after the call.
  gOutput.descriptor = mkostemp(pattern.data(), O_CLOEXEC);
  if (gOutput.descriptor < 0) FailExit(errno, kCreateError);
  gOutput.temporary = pattern;
  gOutput.kind = OutputKind::kTemporary;
  RemoveOnInterrupt(gOutput.temporary.c_str());
}

void WriteOutputOrExit(const void* bytes, size_t count) {
  const char* next = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t written = write(gOutput.descriptor, next, count);
    if (written < 0 && errno == EINTR) continue;
    // A write of no bytes sets no errno, so it is reported as a full device rather than retried
    // forever.
    if (written <= 0) FailExit(written < 0 ? errno : ENOSPC, kWriteError);
    // A write may take only part of the bytes; the loop goes on with the rest.
    next += written;
    count -= static_cast<size_t>(written);
  }
}

void CommitOutputOrExit() {
  if (gOutput.kind != OutputKind::kTemporary) {
    gOutput.kind = OutputKind::kNone;
    return;
  }
  // Attributes the system refuses (some file systems have none) are reported; the data is sound.
  if (!ApplyAttributes(gOutput.descriptor, AttributesOf(gRun.inputStatus))) ReportFileError(ShownName(), errno);
  const int closed = close(gOutput.descriptor);
  // Cleared before any failure exit, so DiscardOutput removes the file without closing the
  // descriptor twice.
  gOutput.descriptor = -1;
  // Some file systems report a failed write only at close, so this is checked before the rename.
  if (closed != 0) FailExit(errno, kWriteError);
  // Signals wait until the rename and the handler's record of it agree.
  InterruptsHeld held;
  if (rename(gOutput.temporary.c_str(), gOutput.target.c_str()) != 0) FailExit(errno, kCreateError);
  RemoveNothingOnInterrupt();
  gOutput.kind = OutputKind::kNone;
}

void DiscardOutput() {
  if (gOutput.kind != OutputKind::kTemporary) return;
  InterruptsHeld held;
  if (gOutput.descriptor >= 0) close(gOutput.descriptor);
  unlink(gOutput.temporary.c_str());
  RemoveNothingOnInterrupt();
  gOutput = Output();
}

// Goes by the name, because a commit has already reset the kind to kNone.
std::FILE* ResultStream() { return IsStandardStream(gOutput.name.c_str()) ? stderr : stdout; }
