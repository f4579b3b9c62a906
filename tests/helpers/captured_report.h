// A report sink for tests: status text and progress (written as the program writes it,
// "done/total\r") collect in status, table text in table, pauses are counted.
#pragma once

#include <cstdio>
#include <string>

#include "support/report_sink.h"

namespace yurn {

class CapturedReport {
 public:
  CapturedReport() : sink_{OnStatus, OnProgress, OnTable, OnPause, this} {}
  CapturedReport(const CapturedReport&) = delete;
  CapturedReport& operator=(const CapturedReport&) = delete;
  const ReportSink* sink() const { return &sink_; }

  std::string status;
  std::string table;
  int pauses = 0;

 private:
  static void OnStatus(void* user, const char* text) { static_cast<CapturedReport*>(user)->status += text; }
  static int OnProgress(void* user, uint64_t done, uint64_t total) {
    char line[48];
    std::snprintf(line, sizeof line, "%ld/%ld\r", static_cast<long>(done), static_cast<long>(total));
    static_cast<CapturedReport*>(user)->status += line;
    return 0;
  }
  static void OnTable(void* user, const char* text) { static_cast<CapturedReport*>(user)->table += text; }
  static void OnPause(void* user) { static_cast<CapturedReport*>(user)->pauses++; }
  ReportSink sink_;
};

}  // namespace yurn
