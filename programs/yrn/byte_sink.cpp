/*
 * Counts bytes before passing them on, so a failed write's are included.
 */
#include "yrn/byte_sink.h"

#include "common/output_file.h"

int ByteSink::Write(const void* bytes, size_t count) {
  written_ += count;
  return file_ == nullptr || count == 0 ? 0 : file_->Write(bytes, count);
}
