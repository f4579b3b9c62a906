/*
 * Prints a table row for each archive the library can describe, and adds its sizes to running
 * totals. List loads the bytes, has them inspected and formats the result; an input that fails at
 * either step gets an error line and leaves the heading and totals untouched. PrintTotals belongs
 * after the last List.
 */
#include "yrn/list_files.h"

#include <cstdio>
#include <cstring>

#include "common/file_error.h"
#include "yrn/input_source.h"
#include "yrn/mapped_input.h"
#include "yurn.h"

namespace {

// Each column is a string, numbers included, so the heading, the rows and the totals share one
// format and stay aligned. An added column needs an argument in all three calls.
constexpr const char* kRowFormat = "%-6s %7s %6s %10s %12s %12s %7s %6s %5s  %-14s %s\n";

std::string Ratio(uint64_t original, uint64_t archive) {
  // Original over archive, so larger is better: 3000 bytes held in 1000 give 3.000.
  if (archive == 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(original) / static_cast<double>(archive));
  return text;
}

// A block size in the largest binary unit that divides it, as -B takes it.
std::string BlockSize(uint64_t bytes) {
  static const char* const kUnits[] = {"", "K", "M", "G"};
  int unit = 0;
  // 16777216 becomes 16384, then 16, and prints as 16M; 1536 isn't a multiple of 1024 and stays
  // 1536. Without the zero test, 0 would climb to 0G.
  while (unit < 3 && bytes != 0 && bytes % 1024 == 0) {
    bytes /= 1024;
    ++unit;
  }
  return std::to_string(bytes) + kUnits[unit];
}

std::string Flags(int flags) {
  std::string letters;
  if ((flags & YURN_FLAG_RUN_TRANSFORM) != 0) letters += 'r';
  if ((flags & YURN_FLAG_LZP) != 0) letters += 'z';
  if ((flags & YURN_FLAG_PRECONDITION) != 0) letters += 'p';
  if ((flags & YURN_FLAG_LRU) != 0) letters += 'l';
  return letters.empty() ? "-" : letters;
}

std::string Checked(uint64_t unchecked) {
  return unchecked == 0 ? "all" : "no: " + std::to_string(unchecked) + " B not";
}

std::string Number(uint64_t value) { return std::to_string(value); }

}  // namespace

void FileLister::List(const std::string& name) {
  InputSource input;
  MappedInput bytes;
  int error = name == kStandardStreamName ? input.OpenStandardInput() : input.Open(name);
  if (error == 0) error = bytes.Load(&input);
  if (error != 0) {
    report_.Error(input.ShownName(), std::strerror(error));
    return;
  }
  yurn_archive_info info;
  yurn_archive_info_init(&info);
  const int status = yurn_inspect(bytes.data(), bytes.size(), &info);
  if (status != YURN_OK) {
    // The library may give no detail; a null must not reach std::string, so the status text then
    // stands alone.
    const bool described = info.problem != nullptr;
    report_.Error(input.ShownName(), std::string(yurn_status_text(status)) + (described ? ": " : "") +
                                         (described ? info.problem : ""));
    return;
  }
  if (!headed_) {
    std::printf(kRowFormat, "Kind", "Streams", "Frames", "Block", "Compressed", "Original", "Ratio", "Coder", "Flags",
                "Checked", "Name");
  }
  headed_ = true;
  const bool framed = info.kind == YURN_KIND_FRAMED;
  const std::string coder = info.coder == YURN_CODER_STORED ? "stored" : Number(static_cast<uint64_t>(info.coder));
  // The temporary strings behind the c_str() calls live until the whole printf call ends, so the
  // pointers hold.
  std::printf(kRowFormat, framed ? "framed" : "single", Number(info.stream_count).c_str(),
              Number(info.frame_count).c_str(), framed ? BlockSize(info.block_size).c_str() : "-",
              Number(bytes.size()).c_str(), Number(info.original_size).c_str(),
              Ratio(info.original_size, bytes.size()).c_str(), coder.c_str(), Flags(info.flags).c_str(),
              Checked(info.unchecked_bytes).c_str(), input.ShownName().c_str());
  ++listed_;
  archiveBytes_ += bytes.size();
  originalBytes_ += info.original_size;
  uncheckedBytes_ += info.unchecked_bytes;
}

void FileLister::PrintTotals() {
  // Totals of a single file would only repeat its row.
  if (listed_ < 2) return;
  const std::string files = std::to_string(listed_) + " files";
  std::printf(kRowFormat, "", "", "", "", Number(archiveBytes_).c_str(), Number(originalBytes_).c_str(),
              Ratio(originalBytes_, archiveBytes_).c_str(), "", "", Checked(uncheckedBytes_).c_str(), files.c_str());
}
