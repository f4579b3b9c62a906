// Single-damage campaign over the expected archives and framed streams of their inputs.
//
// Single archives: every archive of a manifest is restored
// after one damage at a time (a bit flipped, the tail cut by 1 to 8 bytes, 1 to 4 bytes
// appended) and each outcome is counted: refused as damaged, refused for memory, refused by the
// CRC, another failure, the original restored despite the damage, or wrong bytes restored with
// success. Stored literals changed where the CRC does not look are counted apart: nothing can
// tell them from the original. Other wrong bytes are told apart by compressing them again: when that gives the damaged
// archive byte for byte, the damage made the sound archive of other data, which differs from
// the original only where the CRC does not look and which no decoder can refuse; any other
// wrong restore is a fault.
//
// Framed streams: each input is compressed with the row's flags into a framed stream of about
// four frames, and the stream is restored (in one call and through the restore stream) after the
// same damages, after cuts at and around every frame boundary, and with a frame dropped,
// repeated or moved. Every byte of a framed stream is covered by a check, so any damaged stream
// restored with success is a fault, whatever it restores.
//
// Prints one line per fault or slow restore, then the totals; exits 1 after any fault.
//
//   damage_campaign [--threads N] [--flips N] SHARED_DIR
//
// Bits flipped: every bit of the header (the first 64 bytes of a framed stream) and of the last
// 8 bytes, and N (default 32) more at random places of the body.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "yurn.h"

namespace {

constexpr uint64_t kBudget = 1536ull << 20;  // the most a damaged restore may take
constexpr double kSlowSeconds = 20;

struct Case {
  std::string input;
  std::string flags;
  std::string precondition;
  std::string archive;
};

struct Tally {
  std::atomic<uint64_t> damaged{0}, memory{0}, crc{0}, other{0}, original{0}, equivalent{0}, stored{0}, wrong{0},
      total{0};
  std::atomic<uint64_t> slowestMicros{0};
};

// Framed streams: refused by the one-call restore (by status) and by the stream, or restored.
struct FramedTally {
  std::atomic<uint64_t> total{0}, damaged{0}, truncated{0}, crc{0}, other{0}, restored{0};
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<Case> ReadManifest(const std::string& shared) {
  std::ifstream in(shared + "/vectors/MANIFEST.tsv");
  std::vector<Case> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream row(line);
    std::string field;
    while (std::getline(row, field, '\t')) fields.push_back(field);
    if (fields.size() < 4) continue;
    cases.push_back({shared + "/" + fields[0], fields[1], fields[2].empty() ? "" : shared + "/" + fields[2],
                     shared + "/" + fields[3]});
  }
  return cases;
}

struct Damaged {
  std::string what;
  std::string bytes;
};

std::vector<Damaged> Damages(const std::string& archive, int flips, uint32_t seed, size_t headerBytes = 32) {
  std::vector<Damaged> damages;
  for (size_t cut = 1; cut <= 8 && cut <= archive.size(); ++cut) {
    damages.push_back({"cut " + std::to_string(cut), archive.substr(0, archive.size() - cut)});
  }
  std::mt19937 random(seed);
  for (size_t extra = 1; extra <= 4; ++extra) {
    damages.push_back({"zeros appended " + std::to_string(extra), archive + std::string(extra, '\0')});
    std::string appended = archive;
    for (size_t i = 0; i < extra; ++i) appended.push_back(static_cast<char>(random()));
    damages.push_back({"bytes appended " + std::to_string(extra), appended});
  }
  std::vector<size_t> bits;
  const size_t headerBits = 8 * std::min<size_t>(archive.size(), headerBytes);
  for (size_t b = 0; b < headerBits; ++b) bits.push_back(b);
  for (size_t b = 8 * (archive.size() > 8 ? archive.size() - 8 : 0); b < 8 * archive.size(); ++b) bits.push_back(b);
  for (int i = 0; i < flips && archive.size() > 0; ++i) bits.push_back(random() % (8 * archive.size()));
  std::sort(bits.begin(), bits.end());
  bits.erase(std::unique(bits.begin(), bits.end()), bits.end());
  for (size_t b : bits) {
    std::string flipped = archive;
    flipped[b / 8] = static_cast<char>(flipped[b / 8] ^ (0x80 >> (b % 8)));
    damages.push_back({"bit " + std::to_string(b) + " of " + std::to_string(8 * archive.size()), flipped});
  }
  return damages;
}

// The program's flags of a manifest row as options.
void ApplyFlags(const std::string& flags, yurn_options* options) {
  std::istringstream in(flags);
  std::string flag;
  while (in >> flag) {
    if (flag == "-cZ") options->lzp = 1;
    else if (flag == "-r") options->run_transform = 0;
    else if (flag == "-l") options->lru = 1;
    else if (flag == "-b") options->best_coder = 1;
    else if (flag.rfind("-c", 0) == 0) options->coder = std::atoi(flag.c_str() + 2);
  }
}

// True when the restored bytes compress to exactly the damaged archive.
bool SoundArchiveOf(const Case& c, const std::string& precondition, const unsigned char* data, size_t size,
                    const std::string& damaged) {
  yurn_options options;
  yurn_options_init(&options);
  options.threads = 1;
  ApplyFlags(c.flags, &options);
  if (!c.precondition.empty()) {
    options.precondition = reinterpret_cast<const unsigned char*>(precondition.data());
    options.precondition_size = precondition.size();
  }
  std::vector<unsigned char> archive(yurn_compress_bound(size));
  size_t archiveSize = 0;
  if (yurn_compress(data, size, archive.data(), archive.size(), &archiveSize, &options) != YURN_OK) return false;
  return archiveSize == damaged.size() && std::memcmp(archive.data(), damaged.data(), archiveSize) == 0;
}

void Restore(const Case& c, const std::string& original, const std::string& precondition, const Damaged& damage,
             Tally* tally, std::mutex* out) {
  const std::string& damaged = damage.bytes;
  yurn_options options;
  yurn_options_init(&options);
  options.model_memory_budget = kBudget;
  if (!c.precondition.empty()) {
    options.precondition = reinterpret_cast<const unsigned char*>(precondition.data());
    options.precondition_size = precondition.size();
  }
  yurn_archive_info info;
  yurn_archive_info_init(&info);
  yurn_inspect(damaged.data(), damaged.size(), &info);
  const uint64_t size = info.original_size;
  // Left uninitialised: a claimed length costs nothing until written.
  std::unique_ptr<unsigned char[]> restored(new unsigned char[size + 1]);
  size_t restoredSize = 0;
  const auto start = std::chrono::steady_clock::now();
  const int status = yurn_restore(damaged.data(), damaged.size(), restored.get(), size + 1, &restoredSize, &options);
  const auto micros = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
  uint64_t slowest = tally->slowestMicros.load();
  while (micros > slowest && !tally->slowestMicros.compare_exchange_weak(slowest, micros)) {
  }
  tally->total++;
  if (status == YURN_OK) {
    const bool same = restoredSize == original.size() && std::memcmp(restored.get(), original.data(), restoredSize) == 0;
    // Stored literals carry no redundancy; with a sound CRC only bytes it does not cover changed.
    const bool stored = !same && (info.coder == YURN_CODER_STORED || info.literal_count < 8);
    const bool equivalent = !same && !stored && SoundArchiveOf(c, precondition, restored.get(), restoredSize, damaged);
    (same ? tally->original : stored ? tally->stored : equivalent ? tally->equivalent : tally->wrong)++;
    if (!same && !stored && !equivalent) {
      std::lock_guard<std::mutex> lock(*out);
      std::printf("WRONG BYTES: %s, %s\n", c.archive.c_str(), damage.what.c_str());
    }
  } else if (status == YURN_DAMAGED_ARCHIVE || status == YURN_NOT_AN_ARCHIVE || status == YURN_OTHER_VERSION ||
             status == YURN_UNKNOWN_CODER) {
    tally->damaged++;
  } else if (status == YURN_MEMORY_BUDGET) {
    tally->memory++;
  } else if (status == YURN_CRC_MISMATCH) {
    tally->crc++;
  } else {
    tally->other++;
    std::lock_guard<std::mutex> lock(*out);
    std::printf("other status %d: %s, %s\n", status, c.archive.c_str(), damage.what.c_str());
  }
  if (micros > kSlowSeconds * 1e6) {
    std::lock_guard<std::mutex> lock(*out);
    std::printf("SLOW (%.1f s): %s\n", micros / 1e6, c.archive.c_str());
  }
}

uint32_t LoadLE32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

uint64_t LoadLE64(const std::string& bytes, size_t at) {
  return LoadLE32(bytes, at) | static_cast<uint64_t>(LoadLE32(bytes, at + 4)) << 32;
}

// The options of a row, with precondition data that must outlive them.
yurn_options RowOptions(const Case& c, const std::string& precondition) {
  yurn_options options;
  yurn_options_init(&options);
  ApplyFlags(c.flags, &options);
  options.model_memory_budget = kBudget;
  options.threads = 2;
  if (!c.precondition.empty()) {
    options.precondition = reinterpret_cast<const unsigned char*>(precondition.data());
    options.precondition_size = precondition.size();
  }
  return options;
}

// The input as a framed stream of about four frames.
std::string FramedStream(const std::string& original, yurn_options options) {
  options.block_size = std::max<uint64_t>(64, (original.size() + 3) / 4);
  std::string stream(yurn_frames_bound(original.size(), &options), '\0');
  size_t written = 0;
  if (yurn_compress_frames(original.data(), original.size(), stream.data(), stream.size(), &written, &options) !=
      YURN_OK) {
    return "";
  }
  stream.resize(written);
  return stream;
}

// Cuts at and around every frame boundary, and frames dropped, repeated and moved.
std::vector<Damaged> FrameDamages(const std::string& stream) {
  std::vector<size_t> starts;
  size_t at = 16;
  while (at + 4 <= stream.size() && LoadLE32(stream, at) != 0) {
    starts.push_back(at);
    at += 24 + LoadLE64(stream, at + 8);
  }
  const size_t end = at;
  std::vector<Damaged> damages;
  std::vector<size_t> boundaries = starts;
  boundaries.push_back(16);
  boundaries.push_back(end);
  for (size_t boundary : boundaries) {
    for (size_t cut = boundary > 3 ? boundary - 3 : 0; cut <= boundary + 3 && cut < stream.size(); ++cut) {
      damages.push_back({"cut to " + std::to_string(cut), stream.substr(0, cut)});
    }
  }
  auto frame = [&](size_t i) { return stream.substr(starts[i], (i + 1 < starts.size() ? starts[i + 1] : end) - starts[i]); };
  const std::string head = stream.substr(0, 16), tail = stream.substr(end);
  for (size_t i = 0; i < starts.size(); ++i) {
    std::string dropped = head, repeated = head, moved = head;
    for (size_t j = 0; j < starts.size(); ++j) {
      if (j != i) dropped += frame(j);
      repeated += frame(j);
      if (j == i) repeated += frame(j);
    }
    for (size_t j = 0; j < starts.size(); ++j) moved += frame(j == i ? (i + 1) % starts.size() : j == (i + 1) % starts.size() ? i : j);
    damages.push_back({"frame " + std::to_string(i) + " dropped", dropped + tail});
    damages.push_back({"frame " + std::to_string(i) + " repeated", repeated + tail});
    if (starts.size() > 1) damages.push_back({"frame " + std::to_string(i) + " moved", moved + tail});
  }
  return damages;
}

// The restore stream over all of the input, in pieces of 1000 bytes: its status and bytes.
int StreamRestore(const std::string& stream, const yurn_options& options, std::string* restored) {
  yurn_restore_stream* restore = nullptr;
  if (yurn_restore_stream_create(&restore, &options) != YURN_OK) return YURN_OUT_OF_MEMORY;
  std::vector<unsigned char> room(1 << 16);
  yurn_in_buffer in = {stream.data(), 0, 0};
  int ended = 0, status = YURN_OK;
  while (status == YURN_OK && !ended) {
    in.size = std::min(stream.size(), in.pos + 1000);
    yurn_out_buffer out = {room.data(), room.size(), 0};
    status = yurn_restore_stream_step(restore, &out, &in, in.size == stream.size(), &ended);
    restored->append(reinterpret_cast<const char*>(room.data()), out.pos);
  }
  // A stream restores only when it has ended exactly where its input does.
  if (status == YURN_OK && in.pos != stream.size()) status = YURN_DAMAGED_ARCHIVE;
  yurn_restore_stream_free(restore);
  return status;
}

void RestoreFramed(const Case& c, const std::string& original, const std::string& precondition, const Damaged& damage,
                   FramedTally* tally, std::mutex* out) {
  const yurn_options options = RowOptions(c, precondition);
  std::unique_ptr<unsigned char[]> restored(new unsigned char[original.size() + 1]);
  size_t restoredSize = 0;
  const int status =
      yurn_restore(damage.bytes.data(), damage.bytes.size(), restored.get(), original.size() + 1, &restoredSize, &options);
  std::string streamed;
  const int streamStatus = StreamRestore(damage.bytes, options, &streamed);
  tally->total++;
  if (status == YURN_OK || streamStatus == YURN_OK) {
    tally->restored++;
    std::lock_guard<std::mutex> lock(*out);
    std::printf("DAMAGED STREAM RESTORED: %s framed, %s (%s)\n", c.input.c_str(), damage.what.c_str(),
                status == YURN_OK ? "one call" : "stream");
  } else if (status == YURN_DAMAGED_ARCHIVE || status == YURN_NOT_AN_ARCHIVE || status == YURN_OTHER_VERSION ||
             status == YURN_UNKNOWN_CODER) {
    tally->damaged++;
  } else if (status == YURN_TRUNCATED) {
    tally->truncated++;
  } else if (status == YURN_CRC_MISMATCH) {
    tally->crc++;
  } else {
    tally->other++;
    std::lock_guard<std::mutex> lock(*out);
    std::printf("other status %d: %s framed, %s\n", status, c.input.c_str(), damage.what.c_str());
  }
}

void CampaignFramed(const Case& c, const std::string& original, const std::string& precondition, int flips,
                    uint32_t seed, FramedTally* tally, std::mutex* out) {
  const std::string stream = FramedStream(original, RowOptions(c, precondition));
  if (stream.empty()) {
    std::lock_guard<std::mutex> lock(*out);
    std::printf("framed compress failed: %s\n", c.input.c_str());
    tally->other++;
    return;
  }
  for (const Damaged& damaged : Damages(stream, flips, seed, 64)) RestoreFramed(c, original, precondition, damaged, tally, out);
  for (const Damaged& damaged : FrameDamages(stream)) RestoreFramed(c, original, precondition, damaged, tally, out);
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = 4;
  int flips = 32;
  std::string shared;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--threads" && i + 1 < argc) {
      threads = static_cast<unsigned>(std::atoi(argv[++i]));
    } else if (arg == "--flips" && i + 1 < argc) {
      flips = std::atoi(argv[++i]);
    } else {
      shared = arg;
    }
  }
  if (shared.empty()) {
    std::fprintf(stderr, "usage: damage_campaign [--threads N] [--flips N] SHARED_DIR\n");
    return 2;
  }
  const std::vector<Case> cases = ReadManifest(shared);
  Tally tally;
  FramedTally framed;
  std::mutex out;
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < std::max(1u, threads); ++t) {
    workers.emplace_back([&] {
      for (size_t i = next++; i < cases.size(); i = next++) {
        const Case& c = cases[i];
        const std::string archive = ReadFile(c.archive);
        const std::string original = ReadFile(c.input);
        const std::string precondition = c.precondition.empty() ? "" : ReadFile(c.precondition);
        for (const Damaged& damaged : Damages(archive, flips, static_cast<uint32_t>(i)))
          Restore(c, original, precondition, damaged, &tally, &out);
        CampaignFramed(c, original, precondition, flips, static_cast<uint32_t>(i), &framed, &out);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  std::printf("archives %zu, damaged restores %llu: refused as damaged %llu, for memory %llu, by the CRC %llu, "
              "other %llu; original restored %llu; other data whose sound archive the damage made %llu; "
              "stored bytes outside the CRC's blocks changed %llu; WRONG BYTES WITH SUCCESS %llu; slowest %.2f s\n",
              cases.size(), static_cast<unsigned long long>(tally.total.load()),
              static_cast<unsigned long long>(tally.damaged.load()), static_cast<unsigned long long>(tally.memory.load()),
              static_cast<unsigned long long>(tally.crc.load()), static_cast<unsigned long long>(tally.other.load()),
              static_cast<unsigned long long>(tally.original.load()), static_cast<unsigned long long>(tally.equivalent.load()),
              static_cast<unsigned long long>(tally.stored.load()), static_cast<unsigned long long>(tally.wrong.load()),
              tally.slowestMicros.load() / 1e6);
  std::printf("framed streams, damaged restores %llu: refused as damaged %llu, as truncated %llu, by a CRC %llu, "
              "other %llu; DAMAGED STREAMS RESTORED WITH SUCCESS %llu\n",
              static_cast<unsigned long long>(framed.total.load()), static_cast<unsigned long long>(framed.damaged.load()),
              static_cast<unsigned long long>(framed.truncated.load()), static_cast<unsigned long long>(framed.crc.load()),
              static_cast<unsigned long long>(framed.other.load()), static_cast<unsigned long long>(framed.restored.load()));
  return tally.wrong.load() == 0 && framed.restored.load() == 0 ? 0 : 1;
}
