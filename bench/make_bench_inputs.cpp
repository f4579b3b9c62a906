// Writes the generated benchmark inputs that the corpus lacks: a log of similar lines with
// counters and a file of one 3-byte pattern repeated, both 20 MB by default, and about 1.7 MB
// of long repeats mixed with short fragments of the repeated block (copies of a 110 KB block of
// period 5, then fragments after a foreign byte, some followed by a long re-copy).
//
//   make_bench_inputs DIRECTORY [MEGABYTES]

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

bool WriteLog(const std::string& path, size_t bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  static const char* const kLevels[] = {"INFO", "WARN", "DEBUG", "INFO", "ERROR"};
  static const char* const kModules[] = {"net.conn", "db.pool", "http.req", "cache", "auth"};
  size_t written = 0;
  unsigned long counter = 0;
  unsigned seed = 12345;
  while (written < bytes) {
    seed = seed * 1103515245u + 12345u;
    char line[256];
    const int length = std::snprintf(
        line, sizeof line, "2026-12-22 14:%02lu:%02lu.%03lu [%s] %s: request %lu took %u ms, queue=%u\n",
        (counter / 6000) % 60, (counter / 100) % 60, (counter * 7) % 1000, kLevels[(seed >> 8) % 5],
        kModules[(seed >> 12) % 5], counter, (seed >> 16) % 900, (seed >> 20) % 16);
    std::fwrite(line, 1, static_cast<size_t>(length), out);
    written += static_cast<size_t>(length);
    ++counter;
  }
  return std::fclose(out) == 0;
}

bool WritePattern(const std::string& path, size_t bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  static const char kPattern[] = "abc";
  for (size_t i = 0; i < bytes; ++i) std::fputc(kPattern[i % 3], out);
  return std::fclose(out) == 0;
}

bool WriteLongRepeats(const std::string& path) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  uint32_t seed = 777;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
  };
  std::string pattern;
  for (int i = 0; i < 5; ++i) pattern += static_cast<char>('a' + next(3));
  std::string block;
  while (block.size() < 110000) block += pattern;
  auto foreign = [&] { return static_cast<char>('A' + next(26)); };
  std::string data = block + foreign() + block.substr(next(50)) + foreign();
  for (int f = 0; f < 150; ++f) {
    const size_t length = 12 + next(next(3) == 0 ? 3000 : 60);
    data += foreign() + block.substr(next(static_cast<uint32_t>(block.size() - length)), length);
    if (next(8) == 0) {
      const size_t again = 60000 + next(static_cast<uint32_t>(block.size() - 60000));
      data += block.substr(next(static_cast<uint32_t>(block.size() - again + 1)), again);
    }
  }
  std::fwrite(data.data(), 1, data.size(), out);
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_bench_inputs DIRECTORY [MEGABYTES]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const size_t megabytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 20;
  std::filesystem::create_directories(dir);
  const size_t bytes = megabytes * 1000 * 1000;
  const bool ok = WriteLog(dir + "/log.txt", bytes) && WritePattern(dir + "/abc.txt", bytes) &&
                  WriteLongRepeats(dir + "/repeats.txt");
  return ok ? 0 : 1;
}
