#include "yrn/list_files.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/file_error.h"
#include "yrn/input_source.h"
#include "yrn/whole_input.h"
#include "yurn.h"

namespace {

std::string Ratio(uint64_t original, uint64_t archive) {
  char text[32];
  if (archive == 0) return "-";
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(original) / static_cast<double>(archive));
  return text;
}

}  // namespace

void FileLister::List(const std::string& name) {
  InputSource input;
  const int openError = name == kStandardStreamName ? input.OpenStandardInput() : input.Open(name);
  std::vector<uint8_t> bytes;
  bool tooLarge = false;
  const int error = openError != 0 ? openError : ReadWholeInput(&input, UINT64_MAX, &bytes, &tooLarge);
  if (error != 0) {
    report_.Error(input.ShownName(), std::strerror(error));
    return;
  }
  yurn_archive_info info;
  yurn_archive_info_init(&info);
  const int status = yurn_inspect(bytes.data(), bytes.size(), &info);
  if (status != YURN_OK) {
    report_.Error(input.ShownName(), status == YURN_DAMAGED_ARCHIVE ? std::string("damaged archive: ") + info.problem
                                                                   : yurn_status_text(status));
    return;
  }
  if (!headed_) std::printf("%-6s %6s %10s %12s %12s %7s %5s %5s %-12s %s\n", "Kind", "Frames", "Block", "Compressed",
                            "Original", "Ratio", "Coder", "Flags", "Checked", "Name");
  headed_ = true;
  std::printf("%-6s %6d %10s %12llu %12llu %7s %5d %5s %-12s %s\n", "single", 1, "-",
              static_cast<unsigned long long>(bytes.size()), static_cast<unsigned long long>(info.original_size),
              Ratio(info.original_size, bytes.size()).c_str(), info.coder, "-", "?", input.ShownName().c_str());
  ++listed_;
  archiveBytes_ += bytes.size();
  originalBytes_ += info.original_size;
}

void FileLister::PrintTotals() {
  if (listed_ < 2) return;
  std::printf("%-6s %6s %10s %12llu %12llu %7s %5s %5s %-12s %d files\n", "", "", "",
              static_cast<unsigned long long>(archiveBytes_), static_cast<unsigned long long>(originalBytes_),
              Ratio(originalBytes_, archiveBytes_).c_str(), "", "", "", listed_);
}
