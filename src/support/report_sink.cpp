/*
 * Passes messages to the caller's callbacks, checking the sink and the callback before each call.
 * The two printf-style functions share SendFormatted, which hands over finished text that lives
 * only until the callback returns.
 */
#include "support/report_sink.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace yurn {

namespace {

using TextFn = void (*)(void* user, const char* text);

// Formats into a line-sized buffer, or into a string when the text is longer.
void SendFormatted(TextFn send, void* user, const char* format, va_list args) {
  char line[256];
  va_list copy;
  // The first vsnprintf uses up args, so a second pass over a long text needs its own copy.
  va_copy(copy, args);
  const int length = std::vsnprintf(line, sizeof line, format, args);
  // The length leaves out the terminator: 255 characters fit the buffer, while 256 would be cut
  // and take the string path. A negative length, a formatting error, sends nothing.
  if (length >= 0 && static_cast<size_t>(length) < sizeof line) {
    send(user, line);
  } else if (length >= 0) {
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, copy);
    send(user, text.c_str());
  }
  va_end(copy);
}

}  // namespace

void Report_Status(const ReportSink* sink, const char* text) {
  if (sink != nullptr && sink->status != nullptr) sink->status(sink->user, text);
}

void Report_StatusF(const ReportSink* sink, const char* format, ...) {
  if (sink == nullptr || sink->status == nullptr) return;
  va_list args;
  va_start(args, format);
  SendFormatted(sink->status, sink->user, format, args);
  va_end(args);
}

// The text goes in as an argument, so a percent sign in it is not read as a format.
void Report_Line(const ReportSink* sink, const char* text) { Report_StatusF(sink, "%s\n", text); }

bool Report_Progress(const ReportSink* sink, uint64_t done, uint64_t total) {
  // Without a callback the result is true, so the run goes on.
  return sink == nullptr || sink->progress == nullptr || sink->progress(sink->user, done, total) == 0;
}

void Report_Table(const ReportSink* sink, const char* text) {
  if (sink != nullptr && sink->table != nullptr) sink->table(sink->user, text);
}

void Report_TableF(const ReportSink* sink, const char* format, ...) {
  if (sink == nullptr || sink->table == nullptr) return;
  va_list args;
  va_start(args, format);
  SendFormatted(sink->table, sink->user, format, args);
  va_end(args);
}

void Report_Pause(const ReportSink* sink) {
  if (sink != nullptr && sink->pause != nullptr) sink->pause(sink->user);
}

}  // namespace yurn
