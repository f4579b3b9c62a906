// -l: what each file says about itself, read from its headers or its index without decoding
// (yurn_inspect), one line a file on the standard output under a line of column names: the
// kind, frames, block size, archive and original sizes, the ratio, coder, flags, how much of the
// data its checks cover, and the name. Totals follow for more than one file.
#pragma once

#include <cstdint>
#include <string>

#include "yrn/run_report.h"

class FileLister {
 public:
  explicit FileLister(RunReport& report) : report_(report) {}

  // A named file, or standard input for "-".
  void List(const std::string& name);
  void PrintTotals();

 private:
  RunReport& report_;
  bool headed_ = false;
  int listed_ = 0;
  uint64_t archiveBytes_ = 0;
  uint64_t originalBytes_ = 0;
  uint64_t uncheckedBytes_ = 0;
};
