// Sizes and speeds of the fixed-order coders through the array drivers: for each file and
// coder, the archive size a run without the run transform would write (16-byte header plus
// the coded stream, or the data stored) and the encode and decode rates in KB/s.
// Usage: ppm_array_bench [-cFIRST-LAST] file...
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/array_coder.h"
#include "driver/coder_table.h"
#include "support/history_pad.h"

using namespace yurn;

namespace {

// Runs each chosen coder over each file held in memory, and proves the result by decoding it
// again. Main takes a coder range and a file list, then for each pair encodes, decides between
// coded and stored, and decodes only what was coded. The input buffer is shared by all coders of a
// file, while the coded buffer is cleared before each one. Clearing and allocation stay outside
// the timed spans.
constexpr uint32_t kHeaderBytes = 16;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  int first = 0;
  int last = 8;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "-c", 2) == 0) {
      first = std::atoi(argv[i] + 2);
      // The search starts after the option's own dash: -c2-5 selects coders 2 to 5, and -c3
      // selects coder 3 alone.
      const char* dash = std::strchr(argv[i] + 2, '-');
      last = dash != nullptr ? std::atoi(dash + 1) : first;
    } else {
      files.emplace_back(argv[i]);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: ppm_array_bench [-cFIRST-LAST] file...\n");
    return 10;
  }
  std::printf("%-16s %5s %10s %10s %8s %10s %10s %s\n", "file", "coder", "size", "archive", "bpb", "enc KB/s",
              "dec KB/s", "check");
  for (const std::string& path : files) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const uint32_t n = static_cast<uint32_t>(input.size());
    std::vector<uint8_t> buffer(kHistoryPad + n + kDataSpare, 0);
    FillHistoryPad(buffer.data());
    std::copy(input.begin(), input.end(), buffer.begin() + kHistoryPad);
    // For n = 1000 the encoder is told 11250 bytes, while the vector holds 21250, leaving 10000
    // spare bytes beyond the stated capacity.
    const uint64_t capacity = ((5u * n) >> 2) + 10000u;
    std::vector<uint8_t> coded(capacity + 10000, 0);
    const std::string name = path.substr(path.find_last_of('/') + 1);

    for (int c = first; c <= last && c < kNumCoders; ++c) {
      const CoderTableRow& row = CoderTable[c];
      std::fill(coded.begin(), coded.end(), 0);
      auto start = std::chrono::steady_clock::now();
      const uint32_t size = PPMcoder_EncodeArray(buffer.data() + kHistoryPad, coded.data(), capacity, n, row.encode,
                                                 row.init, nullptr, 0, 0);
      const double encodeSeconds = Seconds(start);
      // A size of 0 or one above n selects storing; a size equal to n still counts as coded. With
      // n = 1000, a coded size of 400 gives an archive of 416 bytes and 3.328 bits per byte, while
      // storing gives 1016.
      const bool stored = size == 0 || size > n;
      const uint32_t archive = kHeaderBytes + (stored ? n : size);
      double decodeSeconds = 0;
      const char* check = "stored";
      if (!stored) {
        // The decoder gets a fresh buffer with the same history pad the encoder had before its
        // data, so no input bytes can leak into the check.
        std::vector<uint8_t> out(kHistoryPad + n + kDataSpare, 0);
        FillHistoryPad(out.data());
        // The decoder is given the whole vector's size, so everything past the coded stream is
        // zeroed to keep leftovers of encoding out of its reach.
        std::fill(coded.begin() + size, coded.end(), 0);
        start = std::chrono::steady_clock::now();
        const int ok = PPMcoder_DecodeArray(out.data() + kHistoryPad, coded.data(), coded.size(), n, row.decode,
                                            row.init, nullptr, 0, 0);
        decodeSeconds = Seconds(start);
        // Both a nonzero return and identical bytes are needed for ok. A mismatch shows only in
        // the table, as the exit code stays 0.
        check = ok != 0 && std::equal(input.begin(), input.end(), out.begin() + kHistoryPad) ? "ok" : "MISMATCH";
      }
      std::fprintf(stderr, "\n");
      // An empty file divides by 1 instead of 0, and stored data shows a decode rate of 0 because
      // nothing was decoded.
      std::printf("%-16s %5d %10u %10u %8.3f %10.0f %10.0f %s\n", name.c_str(), c, n, archive,
                  8.0 * archive / (n ? n : 1), n / 1024.0 / encodeSeconds,
                  decodeSeconds > 0 ? n / 1024.0 / decodeSeconds : 0.0, check);
      std::fflush(stdout);
    }
  }
  return 0;
}
