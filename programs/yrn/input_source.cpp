/*
 * Holds one descriptor with its fstat result and the name shown in messages. Both ways of opening
 * close the previous descriptor and set the name before anything can fail, so error lines can use
 * it.
 */
#include "yrn/input_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/file_error.h"

int InputSource::Check() {
  if (fstat(descriptor_, &status_) != 0) return errno;
  if (S_ISDIR(status_.st_mode)) return EISDIR;
  return 0;
}

int InputSource::Open(const std::string& name) {
  Close();
  shownName_ = name;
  descriptor_ = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor_ < 0) return errno;
  const int error = Check();
  if (error != 0) Close();
  return error;
}

int InputSource::OpenStandardInput() {
  Close();
  shownName_ = kStandardInputName;
  standardInput_ = true;
  descriptor_ = STDIN_FILENO;
  const int error = Check();
  if (error != 0) Close();
  return error;
}

void InputSource::Close() {
  // Standard input is left open for the process; -1 makes a repeated Close harmless.
  if (descriptor_ > STDIN_FILENO) close(descriptor_);
  descriptor_ = -1;
}

int InputSource::Read(void* bytes, size_t count, size_t* got) {
  char* next = static_cast<char*>(bytes);
  *got = 0;
  // A pipe may return less than was asked; looping makes a short count mean the end.
  while (*got < count) {
    const ssize_t n = read(descriptor_, next + *got, count - *got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    *got += static_cast<size_t>(n);
  }
  return 0;
}
