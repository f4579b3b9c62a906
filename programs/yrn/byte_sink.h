// Where the output bytes of one file go: an output file, or nowhere when testing (they are
// counted all the same).
#pragma once

#include <cstddef>
#include <cstdint>

class OutputFile;

class ByteSink {
 public:
  explicit ByteSink(OutputFile* file) : file_(file) {}
  // 0, or the errno of a failed write.
  int Write(const void* bytes, size_t count);
  uint64_t Written() const { return written_; }

 private:
  OutputFile* file_;
  uint64_t written_ = 0;
};
