// One input of a run: a file opened for reading, or the standard input, with what fstat says of
// it (its identity, its attributes, and its length when it is a regular file). Reads go on
// through interruptions and report the system's errno.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

class InputSource {
 public:
  InputSource() = default;
  ~InputSource() { Close(); }
  InputSource(const InputSource&) = delete;
  InputSource& operator=(const InputSource&) = delete;

  // 0, or the errno of the failure. A directory is refused with EISDIR.
  int Open(const std::string& name);
  int OpenStandardInput();
  void Close();

  // Fills up to count bytes (fewer only at the end); *got is 0 at the end. 0 or errno.
  int Read(void* bytes, size_t count, size_t* got);

  const std::string& ShownName() const { return shownName_; }
  int Descriptor() const { return descriptor_; }
  const struct stat& Status() const { return status_; }
  bool IsStandardInput() const { return standardInput_; }
  // The length of a regular file; 0 for anything else (a pipe, a terminal, a device).
  uint64_t KnownSize() const { return S_ISREG(status_.st_mode) ? static_cast<uint64_t>(status_.st_size) : 0; }

 private:
  int Check();

  int descriptor_ = -1;
  bool standardInput_ = false;
  std::string shownName_;
  struct stat status_ = {};
};
