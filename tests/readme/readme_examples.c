/* Runs the C examples of README.md, compiled beside this file, on the file named by argv[1] in
 * 16 KiB blocks: both kinds through the one call; through the streams, two framed streams one
 * after the other (of the file, and of noise whose stored frames fill more than one piece of
 * output), a single archive and an empty file restore to what they hold, and streams cut short
 * are YURN_TRUNCATED. Exits 0 when every check holds. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <yurn.h>

/* The README's examples. */
unsigned char *compress_and_restore(const void *data, size_t size, int single,
                                    const yurn_options *options, size_t *restored_size);
int compress_file(FILE *in, FILE *out, const yurn_options *options);
int restore_file(FILE *in, FILE *out, const yurn_options *options);

enum { kBlockSize = 16 << 10, kNoiseSize = 40 * kBlockSize + 123 };

static int failures = 0;

static void Check(int holds, const char *what) {
  if (!holds) {
    fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

/* The whole of file, from its start, in a buffer of its own (one byte more, never NULL). */
static unsigned char *ReadAll(FILE *file, size_t *size) {
  rewind(file);
  size_t capacity = 1 << 16;
  unsigned char *data = malloc(capacity);
  *size = 0;
  size_t n;
  while (data != NULL && (n = fread(data + *size, 1, capacity - *size, file)) > 0) {
    *size += n;
    if (*size == capacity) data = realloc(data, capacity *= 2);
  }
  if (data == NULL || ferror(file)) {
    fprintf(stderr, "cannot read a file\n");
    exit(1);
  }
  return data;
}

static FILE *Temporary(void) {
  FILE *file = tmpfile();
  if (file == NULL) {
    fprintf(stderr, "cannot make a temporary file\n");
    exit(1);
  }
  return file;
}

static FILE *TemporaryWith(const void *data, size_t size) {
  FILE *file = Temporary();
  if (fwrite(data, 1, size, file) != size) {
    fprintf(stderr, "cannot write a temporary file\n");
    exit(1);
  }
  rewind(file);
  return file;
}

/* Restores packed through restore_file: its status, and the bytes in *restored. */
static int RestoreFile(FILE *packed, const yurn_options *options, unsigned char **restored, size_t *size) {
  FILE *out = Temporary();
  rewind(packed);
  const int status = restore_file(packed, out, options);
  Check(!ferror(packed) && !ferror(out), "restore_file: no read or write error");
  *restored = ReadAll(out, size);
  fclose(out);
  return status;
}

static void CheckOneCall(const unsigned char *data, size_t size, const yurn_options *options) {
  for (int single = 0; single <= 1; ++single) {
    size_t restored_size = 0;
    unsigned char *copy = compress_and_restore(data, size, single, options, &restored_size);
    Check(copy != NULL && restored_size == size && memcmp(copy, data, size) == 0,
          single ? "compress_and_restore, a single archive" : "compress_and_restore, a framed stream");
    free(copy);
  }
}

static void CheckStreams(const unsigned char *data, size_t size, const yurn_options *options) {
  FILE *input = TemporaryWith(data, size), *packed = Temporary();
  for (int stream = 0; stream < 2; ++stream) {
    rewind(input);
    Check(compress_file(input, packed, options) == YURN_OK && !ferror(packed), "compress_file");
  }
  size_t packed_size = 0;
  unsigned char *streams = ReadAll(packed, &packed_size);
  yurn_archive_info info;
  yurn_archive_info_init(&info);
  Check(yurn_inspect(streams, packed_size, &info) == YURN_OK && info.kind == YURN_KIND_FRAMED &&
            info.stream_count == 2 && info.frame_count == 2 * ((size + kBlockSize - 1) / kBlockSize),
        "compress_file twice: two framed streams of 16 KiB frames");

  unsigned char *restored = NULL;
  size_t restored_size = 0;
  Check(RestoreFile(packed, options, &restored, &restored_size) == YURN_OK && restored_size == 2 * size &&
            memcmp(restored, data, size) == 0 && memcmp(restored + size, data, size) == 0,
        "restore_file: two streams restore to the file twice");
  free(restored);

  /* Cut inside the first stream's frames, and inside the second's end record (half the bytes
   * would be a whole stream). */
  const size_t cuts[] = {packed_size / 4, packed_size - 1};
  for (size_t i = 0; i < sizeof cuts / sizeof cuts[0]; ++i) {
    FILE *cut = TemporaryWith(streams, cuts[i]);
    Check(RestoreFile(cut, options, &restored, &restored_size) == YURN_TRUNCATED, "restore_file: a stream cut short");
    free(restored);
    fclose(cut);
  }
  free(streams);
  fclose(packed);
  fclose(input);
}

static void CheckSingleArchiveAndEmptyFile(const unsigned char *data, size_t size, const yurn_options *options) {
  const size_t bound = yurn_compress_bound(size);
  unsigned char *archive = malloc(bound);
  size_t archive_size = 0;
  Check(yurn_compress(data, size, archive, bound, &archive_size, options) == YURN_OK, "yurn_compress");
  FILE *single = TemporaryWith(archive, archive_size);
  unsigned char *restored = NULL;
  size_t restored_size = 0;
  Check(RestoreFile(single, options, &restored, &restored_size) == YURN_OK && restored_size == size &&
            memcmp(restored, data, size) == 0,
        "restore_file: a single archive");
  free(restored);
  fclose(single);
  free(archive);

  FILE *empty = Temporary(), *packed = Temporary();
  Check(compress_file(empty, packed, options) == YURN_OK, "compress_file: an empty file");
  Check(RestoreFile(packed, options, &restored, &restored_size) == YURN_OK && restored_size == 0,
        "restore_file: an empty file's stream");
  free(restored);
  fclose(packed);
  fclose(empty);
}

int main(int argc, char **argv) {
  FILE *file = argc == 2 ? fopen(argv[1], "rb") : NULL;
  if (file == NULL) {
    fprintf(stderr, "usage: readme_examples FILE (a readable file)\n");
    return 2;
  }
  size_t size = 0;
  unsigned char *data = ReadAll(file, &size);
  fclose(file);
  Check(size > 2 * kBlockSize, "the input spans several blocks");

  yurn_options options;
  yurn_options_init(&options);
  options.block_size = kBlockSize;
  options.threads = 4;
  CheckOneCall(data, size, &options);
  CheckStreams(data, size, &options);
  /* Stored frames, more at the end than one piece of output holds. */
  unsigned char *noise = malloc(kNoiseSize);
  uint32_t state = 2463534242u;
  for (size_t i = 0; i < kNoiseSize; ++i) {
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
    noise[i] = (unsigned char)(state >> 24);
  }
  CheckStreams(noise, kNoiseSize, &options);
  free(noise);
  CheckSingleArchiveAndEmptyFile(data, size, &options);
  free(data);
  if (failures == 0) printf("the README's C examples: every check holds\n");
  return failures == 0 ? 0 : 1;
}
