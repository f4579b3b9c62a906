// Where a coding run's messages go: the caller's callbacks, any of which may be null (then the
// message is dropped). The library never prints; the program turns status text into its status
// stream and table text into its result stream. A nonzero return of progress asks the run to stop.
#pragma once

#include <cstdint>

namespace yurn {

struct ReportSink {
  void (*status)(void* user, const char* text);  // text as printed, line ends included
  int (*progress)(void* user, uint64_t done, uint64_t total);  // nonzero: stop the run
  void (*table)(void* user, const char* text);
  void (*pause)(void* user);                     // the run waits for its report to be read
  void* user;
};

// Each accepts a null sink.
void Report_Status(const ReportSink* sink, const char* text);
void Report_StatusF(const ReportSink* sink, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A driver message: the text and a line end.
void Report_Line(const ReportSink* sink, const char* text);
// False when the sink asks the run to stop.
bool Report_Progress(const ReportSink* sink, uint64_t done, uint64_t total);
void Report_Table(const ReportSink* sink, const char* text);
void Report_TableF(const ReportSink* sink, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Report_Pause(const ReportSink* sink);

}  // namespace yurn
