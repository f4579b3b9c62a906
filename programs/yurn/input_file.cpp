#include "yurn/input_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <stdexcept>

#include "common/file_error.h"
#include "yurn/run_state.h"

namespace {

constexpr size_t kChunk = size_t{1} << 20;

[[noreturn]] void FailExit(const InputFile& file, int error, const char* message) {
  ReportFileError(file.name, error);
  CleanupExit(message);
}

// Room for the next read, ahead of the bytes the file's length says are still to come.
bool MakeRoom(const InputFile& file, uint64_t wanted, std::vector<uint8_t>* bytes) {
  try {
    if (S_ISREG(file.status.st_mode) && file.status.st_size > 0) {
      // The end is seen only by a read that returns nothing: one byte more than the length.
      const uint64_t length = static_cast<uint64_t>(file.status.st_size);
      const uint64_t expected = std::min(length, bytes->size() + std::min(wanted, length));
      if (bytes->capacity() < expected + 1) bytes->reserve(static_cast<size_t>(expected) + 1);
    }
    // What is reserved is filled before the vector grows: a regular file's last read, which
    // only finds its end, must not double the buffer.
    size_t chunk = static_cast<size_t>(std::min<uint64_t>(wanted, kChunk));
    const size_t room = bytes->capacity() - bytes->size();
    if (room > 0) chunk = std::min(chunk, room);
    bytes->resize(bytes->size() + chunk);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

InputFile CheckedOrExit(InputFile file, const FileMessages& messages) {
  if (file.descriptor < 0) FailExit(file, errno, messages.open);
  if (fstat(file.descriptor, &file.status) != 0) FailExit(file, errno, messages.open);
  if (S_ISDIR(file.status.st_mode)) FailExit(file, EISDIR, messages.open);
  return file;
}

}  // namespace

InputFile OpenInputOrExit(const char* name, const FileMessages& messages) {
  InputFile file;
  file.name = name;
  file.descriptor = open(name, O_RDONLY | O_CLOEXEC);
  return CheckedOrExit(file, messages);
}

InputFile StandardInputOrExit(const FileMessages& messages) {
  InputFile file;
  file.name = kStandardInputName;
  file.descriptor = STDIN_FILENO;
  return CheckedOrExit(file, messages);
}

void ReadSomeOrExit(const InputFile& file, uint64_t count, const FileMessages& messages, std::vector<uint8_t>* bytes) {
  while (count > 0) {
    const size_t had = bytes->size();
    if (!MakeRoom(file, count, bytes)) {
      bytes->resize(had);
      CleanupExit(messages.noMemory);
    }
    const ssize_t got = read(file.descriptor, bytes->data() + had, bytes->size() - had);
    const int error = errno;
    bytes->resize(had + static_cast<size_t>(std::max<ssize_t>(got, 0)));
    if (got < 0 && error == EINTR) continue;
    if (got < 0) FailExit(file, error, messages.read);
    if (got == 0) return;
    count -= static_cast<uint64_t>(got);
  }
}

void ReadRestOrExit(const InputFile& file, uint64_t limit, const FileMessages& messages, std::vector<uint8_t>* bytes) {
  if (S_ISREG(file.status.st_mode) && static_cast<uint64_t>(file.status.st_size) > limit) CleanupExit(messages.tooLarge);
  // One byte past the limit tells a file that is too long from one that fits exactly.
  const uint64_t count = limit == kNoLengthLimit ? kNoLengthLimit : limit + 1 - std::min<uint64_t>(limit, bytes->size());
  ReadSomeOrExit(file, count, messages, bytes);
  if (bytes->size() > limit) CleanupExit(messages.tooLarge);
}

void CloseInput(InputFile* file) {
  if (file->descriptor > STDIN_FILENO) close(file->descriptor);
  file->descriptor = -1;
}

std::vector<uint8_t> ReadWholeFileOrExit(const char* name, const FileMessages& messages) {
  InputFile file = OpenInputOrExit(name, messages);
  std::vector<uint8_t> bytes;
  ReadRestOrExit(file, UINT32_MAX, messages, &bytes);
  CloseInput(&file);
  return bytes;
}
