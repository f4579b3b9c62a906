// LZP front-end benchmark: codes each file in process with the LZP array drivers and prints the
// coded size and the encoding and decoding speed, best of N runs. "flat" codes the literals
// with a bare 8-bit flat model, so its speed is that of the LZP steps alone; with a coder
// number the LZP drivers run over that PPM coder, and the plain PPM drivers over the same
// coder are measured beside them for comparison.
//
//   lzp_bench [--coder N|flat] [--repeat N] FILE...

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "coding/fast_arith.h"
#include "driver/array_coder.h"
#include "driver/coder_table.h"
#include "lzp/lzp_array_coder.h"
#include "support/history_pad.h"

using namespace yurn;

namespace {

// Times a round trip of each file through array drivers and checks that the bytes come back.
// Entries holds the functions of one coder and Drivers the pair of array functions that run over
// it, so RunOnce can combine either driver with the chosen coder. It pads a copy of the input,
// encodes, decodes and compares, and main keeps the fastest Result for each file and driver.
// Silence must surround each run and be gone before a row is printed, since it redirects the
// process's own output.
int FlatInit(PPMcoder*) { return 1; }
void FlatEncode(PPMcoder* coder, uint32_t symbol, uint32_t, uint32_t, const uint8_t*) {
  // Every symbol gets one slot of 256, a cost of 8 bits: 65 is coded as the interval 65 to 66.
  FastArithEncode(coder->coder, symbol, symbol + 1, 256);
}
uint32_t FlatDecode(PPMcoder* coder, uint32_t, uint32_t, const uint8_t*) {
  // With slots of width 1 the target is the symbol itself, so no search is needed. The decode step
  // must still remove the same interval the encoder used.
  const uint32_t x = FastArithGetTarget(coder->coder, 256);
  FastArithDecode(coder->coder, x, x + 1, 256);
  return x;
}

// All three must belong to the same coder, as the decoder has to mirror the encoder's model.
struct Entries {
  CoderInit init;
  CoderEncode encode;
  CoderDecode decode;
};

struct Result {
  bool ok = false;
  uint32_t coded = 0;
  double encodeSeconds = 0;
  double decodeSeconds = 0;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The drivers print progress and statistics; they go to /dev/null while timing.
class Silence {
 public:
  Silence() {
    // Flushing first sends text already buffered to the real output; otherwise it would follow the
    // redirection into /dev/null.
    std::fflush(stdout);
    std::fflush(stderr);
    savedOut_ = dup(1);
    savedErr_ = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    close(null);
  }
  ~Silence() {
    // What the drivers left in the buffers is flushed while the descriptors still point to
    // /dev/null, and only then are the saved ones put back.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut_, 1);
    dup2(savedErr_, 2);
    close(savedOut_);
    close(savedErr_);
  }

 private:
  int savedOut_;
  int savedErr_;
};

uint32_t EncodePlain(const uint8_t* data, uint8_t* out, uint64_t capacity, uint32_t n, CoderEncode encode,
                     CoderInit init) {
  return PPMcoder_EncodeArray(data, out, capacity, n, encode, init, nullptr, 0, 0);
}
int DecodePlain(uint8_t* data, const uint8_t* coded, uint64_t capacity, uint32_t n, CoderDecode decode,
                CoderInit init) {
  return PPMcoder_DecodeArray(data, coded, capacity, n, decode, init, nullptr, 0, 0);
}

// Both driver families are wrapped to these two signatures, so RunOnce needs no case for either.
struct Drivers {
  const char* name;
  uint32_t (*encode)(const uint8_t*, uint8_t*, uint64_t, uint32_t, CoderEncode, CoderInit);
  int (*decode)(uint8_t*, const uint8_t*, uint64_t, uint32_t, CoderDecode, CoderInit);
};
uint32_t EncodeLZP(const uint8_t* data, uint8_t* out, uint64_t capacity, uint32_t n, CoderEncode encode, CoderInit init) {
  return LZPcoder_EncodeArray(data, out, capacity, n, encode, init);
}
int DecodeLZP(uint8_t* data, const uint8_t* coded, uint64_t capacity, uint32_t n, CoderDecode decode, CoderInit init) {
  return LZPcoder_DecodeArray(data, coded, capacity, n, decode, init);
}
constexpr Drivers kLZP = {"-cZ", EncodeLZP, DecodeLZP};
constexpr Drivers kPlain = {"plain", EncodePlain, DecodePlain};

Result RunOnce(const std::vector<uint8_t>& input, const Entries& entries, const Drivers& drivers) {
  const uint32_t n = static_cast<uint32_t>(input.size());
  std::vector<uint8_t> data(kHistoryPad + n + kDataSpare, 0);
  FillHistoryPad(data.data());
  std::copy(input.begin(), input.end(), data.begin() + kHistoryPad);
  // Room for a quarter more than the input plus 10000 bytes: 1000 bytes of input get 11250.
  std::vector<uint8_t> out(((5 * n) >> 2) + 10000, 0);
  // Starts as zeros and not as a copy of the input, so the final comparison tests what the decoder
  // wrote.
  std::vector<uint8_t> restored(kHistoryPad + n + kDataSpare, 0);
  FillHistoryPad(restored.data());

  Result r;
  auto start = std::chrono::steady_clock::now();
  r.coded = drivers.encode(data.data() + kHistoryPad, out.data(), out.size(), n, entries.encode, entries.init);
  r.encodeSeconds = SecondsSince(start);
  // Returns with ok still false and no decoding time.
  if (r.coded == 0 || r.coded > n) return r;  // the program would store this data
  // Clears whatever lies past the reported length, because the decoder is given the full capacity.
  std::fill(out.begin() + r.coded, out.end(), 0);
  start = std::chrono::steady_clock::now();
  const int decoded =
      drivers.decode(restored.data() + kHistoryPad, out.data(), out.size(), n, entries.decode, entries.init);
  r.decodeSeconds = SecondsSince(start);
  r.ok = decoded == 1 && std::equal(input.begin(), input.end(), restored.begin() + kHistoryPad);
  return r;
}

double KBps(size_t bytes, double seconds) { return seconds > 0 ? bytes / 1024.0 / seconds : 0; }

}  // namespace

int main(int argc, char** argv) {
  std::string coderName = "flat";
  int repeat = 3;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--coder" && i + 1 < argc) {
      coderName = argv[++i];
    } else if (arg == "--repeat" && i + 1 < argc) {
      // Text that is not a number gives 0 from atoi, which is raised to one run.
      repeat = std::max(1, std::atoi(argv[++i]));
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: lzp_bench [--coder N|flat] [--repeat N] FILE...\n");
    return 2;
  }
  Entries entries{FlatInit, FlatEncode, FlatDecode};
  if (coderName != "flat") {
    const int coder = std::atoi(coderName.c_str());
    // The range is tested before the table is indexed, and a row without an encoder is refused
    // too.
    if (coder < 0 || coder >= kNumCoders || CoderTable[coder].encode == nullptr) {
      std::fprintf(stderr, "coder %s is not available\n", coderName.c_str());
      return 2;
    }
    entries = {CoderTable[coder].init, CoderTable[coder].encode, CoderTable[coder].decode};
  }

  std::vector<Drivers> drivers = {kLZP};
  if (coderName != "flat") drivers.push_back(kPlain);
  std::printf("coder %s, best of %d\n", coderName.c_str(), repeat);
  std::printf("%-14s %-6s %10s %10s %7s %10s %10s\n", "file", "driver", "size", "coded", "bpb", "enc KB/s",
              "dec KB/s");
  int failures = 0;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> input{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string name = file.substr(file.find_last_of('/') + 1);
    for (const Drivers& d : drivers) {
      Result best;
      for (int i = 0; i < repeat; ++i) {
        Result r;
        {
          Silence quiet;
          r = RunOnce(input, entries, d);
        }
        // The first run is taken unconditionally, since the zero times of a fresh Result would
        // beat any real run. Comparing the sum means both printed speeds come from the same run.
        if (i == 0 || r.encodeSeconds + r.decodeSeconds < best.encodeSeconds + best.decodeSeconds) best = r;
      }
      if (!best.ok) {
        std::printf("%-14s %-6s %10zu %10u  not coded (stored or failed)\n", name.c_str(), d.name, input.size(),
                    best.coded);
        // Output larger than the input is not a failure. For 100 bytes, a coded size of 120 is
        // only reported, while 80 with a bad round trip, or 0, also makes the exit status 1.
        if (best.coded == 0 || best.coded <= input.size()) ++failures;
        continue;
      }
      // The bpb column is coded bits per input byte: 1000 bytes coded into 250 give 2.000.
      std::printf("%-14s %-6s %10zu %10u %7.3f %10.0f %10.0f\n", name.c_str(), d.name, input.size(), best.coded,
                  input.empty() ? 0.0 : 8.0 * best.coded / input.size(), KBps(input.size(), best.encodeSeconds),
                  KBps(input.size(), best.decodeSeconds));
      std::fflush(stdout);
    }
  }
  return failures == 0 ? 0 : 1;
}
