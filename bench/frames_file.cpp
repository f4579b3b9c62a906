// A file (or a pipe) through the library, for timing and memory figures of whole commands:
//
//   frames_file compress|restore|single|unsingle IN OUT [threads] [block size] [memory budget]
//
// compress and restore use the streams (IN and OUT may be "-": standard input and output), so
// their memory stays bounded whatever the input's length; single and unsingle read the whole
// file into one single archive and back. Exits 0 on success, 1 on any failure (with its line).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "yurn.h"

namespace {

// Turns the command line into options and two open files, then hands them to one of four workers.
// Compress and Restore pump 1 MiB buffers through a stream object, with the source and sink
// structs carrying positions in and out of each step. Single and Unsingle gather the whole input
// first and make one library call. Each worker returns 0 or 1, which becomes the exit status once
// the output has been flushed.
void PrintFailure(void*, const char* message) { std::fprintf(stderr, "%s\n", message); }

FILE* Open(const char* name, const char* mode) {
  if (std::strcmp(name, "-") == 0) return std::strchr(mode, 'r') != nullptr ? stdin : stdout;
  return std::fopen(name, mode);
}

std::vector<unsigned char> ReadAll(FILE* in) {
  std::vector<unsigned char> data;
  unsigned char piece[1 << 16];
  size_t n;
  while ((n = std::fread(piece, 1, sizeof piece, in)) > 0) data.insert(data.end(), piece, piece + n);
  return data;
}

int Compress(FILE* in, FILE* out, const yurn_options& options) {
  yurn_compress_stream* stream = nullptr;
  if (yurn_compress_stream_create(&stream, &options) != YURN_OK) return 1;
  std::vector<unsigned char> input(1 << 20), output(1 << 20);
  bool finished = false;
  while (!finished) {
    const size_t n = std::fread(input.data(), 1, input.size(), in);
    // A short read marks the end of the input. A file of exactly 2 MiB therefore takes a third
    // read of 0 bytes, and that empty piece carries the finish request.
    const bool last = n < input.size();
    yurn_in_buffer source = {input.data(), n, 0};
    size_t pending = 0;
    // The body runs at least once, so even an empty last piece reaches the stream. The source
    // keeps its position between steps while the sink starts afresh, and after the last piece the
    // loop goes on until nothing is pending.
    do {
      yurn_out_buffer sink = {output.data(), output.size(), 0};
      if (yurn_compress_stream_step(stream, &sink, &source, last ? YURN_STREAM_FINISH : YURN_STREAM_CONTINUE,
                                    &pending) != YURN_OK) {
        return 1;
      }
      std::fwrite(output.data(), 1, sink.pos, out);
    } while (source.pos < source.size || (last && pending != 0));
    finished = last;
  }
  yurn_compress_stream_free(stream);
  return 0;
}

int Restore(FILE* in, FILE* out, const yurn_options& options) {
  yurn_restore_stream* stream = nullptr;
  if (yurn_restore_stream_create(&stream, &options) != YURN_OK) return 1;
  std::vector<unsigned char> input(1 << 20), output(1 << 20);
  bool inputEnded = false, any = false;
  size_t have = 0, used = 0;
  for (;;) {
    // Refills only once the buffer is used up, because a step may stop early when the output is
    // full or a stream has ended.
    if (used == have && !inputEnded) {
      have = std::fread(input.data(), 1, input.size(), in);
      used = 0;
      inputEnded = have < input.size();
    }
    yurn_in_buffer source = {input.data(), have, used};
    yurn_out_buffer sink = {output.data(), output.size(), 0};
    int ended = 0;
    // The end flag is set only on a step that starts with no input left. The last bytes are first
    // offered without it.
    if (yurn_restore_stream_step(stream, &sink, &source, inputEnded && source.pos == have ? 1 : 0, &ended) != YURN_OK) {
      return 1;
    }
    used = source.pos;
    std::fwrite(output.data(), 1, sink.pos, out);
    if (ended) {
      any = true;
      yurn_restore_stream_reset(stream);  // concatenated streams follow one another
      if (used == have && inputEnded) break;
    } else if (used == have && inputEnded && sink.pos == 0 && any) {
      // Serves input that ends exactly on a buffer boundary: the stream ended before the end of
      // input was seen, the next read gives 0 bytes, and a successful step without output stops
      // the loop. Requiring any keeps this exit closed until one stream has ended.
      break;
    }
  }
  yurn_restore_stream_free(stream);
  return 0;
}

int Single(FILE* in, FILE* out, const yurn_options& options) {
  const std::vector<unsigned char> data = ReadAll(in);
  std::vector<unsigned char> archive(yurn_compress_bound(data.size()));
  size_t written = 0;
  if (yurn_compress(data.data(), data.size(), archive.data(), archive.size(), &written, &options) != YURN_OK) return 1;
  std::fwrite(archive.data(), 1, written, out);
  return 0;
}

int Unsingle(FILE* in, FILE* out, const yurn_options& options) {
  const std::vector<unsigned char> archive = ReadAll(in);
  if (archive.size() < 12) return 1;
  // The original length is read from bytes 8 to 11, highest byte first: 0, 1, 0, 0 gives 65536.
  // The cast on the first byte keeps values of 128 and more from overflowing int when shifted by
  // 24.
  const size_t size = static_cast<size_t>(archive[8]) << 24 | archive[9] << 16 | archive[10] << 8 | archive[11];
  // The extra byte keeps the buffer from being empty when the length is 0.
  std::vector<unsigned char> data(size + 1);
  size_t restored = 0;
  if (yurn_restore(archive.data(), archive.size(), data.data(), data.size(), &restored, &options) != YURN_OK) return 1;
  std::fwrite(data.data(), 1, restored, out);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: frames_file compress|restore|single|unsingle IN OUT [threads] [block size] [memory budget]\n");
    return 2;
  }
  yurn_options options;
  yurn_options_init(&options);
  options.failure = PrintFailure;
  if (argc > 4) options.threads = std::atoi(argv[4]);
  if (argc > 5) options.block_size = std::strtoull(argv[5], nullptr, 10);
  if (argc > 6) options.memory_budget = std::strtoull(argv[6], nullptr, 10);
  FILE* in = Open(argv[2], "rb");
  FILE* out = Open(argv[3], "wb");
  if (in == nullptr || out == nullptr) {
    std::perror("frames_file");
    return 1;
  }
  const std::string mode = argv[1];
  // An unknown mode matches none of the tests below and exits with 2, like a usage error.
  int result = 2;
  if (mode == "compress") result = Compress(in, out, options);
  if (mode == "restore") result = Restore(in, out, options);
  if (mode == "single") result = Single(in, out, options);
  if (mode == "unsingle") result = Unsingle(in, out, options);
  // Buffered bytes may reach the file only here, so a failed flush overrides a worker's success.
  if (std::fflush(out) != 0) result = 1;
  return result;
}
