/* Compresses one file through the C API alone, so that the Python module's bytes can be held
 * against a plain C caller's:
 *   api_compress single|framed CODER LZP RUN_TRANSFORM BLOCK_SIZE INPUT OUTPUT */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "yurn.h"

/* Returns a buffer the caller frees, or null when the file cannot be opened; *size is the count
   fread delivered. */
static unsigned char *read_file(const char *name, size_t *size) {
  FILE *file = fopen(name, "rb");
  if (file == NULL) return NULL;
  fseek(file, 0, SEEK_END);
  long length = ftell(file);
  fseek(file, 0, SEEK_SET);
  /* An empty file still gets one byte: malloc(0) may return null, which main would take for a
     failed open. */
  unsigned char *data = malloc(length > 0 ? (size_t)length : 1);
  *size = fread(data, 1, (size_t)length, file);
  fclose(file);
  return data;
}

int main(int argc, char **argv) {
  if (argc != 8) {
    fprintf(stderr, "usage: api_compress single|framed CODER LZP RUN_TRANSFORM BLOCK_SIZE INPUT OUTPUT\n");
    return 2;
  }
  /* Any word other than "single" selects the framed form. */
  int single = strcmp(argv[1], "single") == 0;
  yurn_options options;
  /* The defaults go in first, since a later call would overwrite the four values set from the
     arguments. */
  yurn_options_init(&options);
  options.coder = atoi(argv[2]);
  options.lzp = atoi(argv[3]);
  options.run_transform = atoi(argv[4]);
  options.block_size = strtoull(argv[5], NULL, 10);
  size_t size = 0;
  unsigned char *data = read_file(argv[6], &size);
  if (data == NULL) {
    perror(argv[6]);
    return 1;
  }
  /* The framed bound depends on the block size, so the options must be complete by now. */
  size_t bound = single ? yurn_compress_bound(size) : yurn_frames_bound(size, &options);
  unsigned char *packed = malloc(bound);
  size_t written = 0;
  int status = single ? yurn_compress(data, size, packed, bound, &written, &options)
                      : yurn_compress_frames(data, size, packed, bound, &written, &options);
  if (status != YURN_OK) {
    fprintf(stderr, "%s\n", yurn_status_text(status));
    return 1;
  }
  FILE *output = fopen(argv[7], "wb");
  /* fclose belongs to the check because buffered bytes may fail to reach the file only then. */
  if (output == NULL || fwrite(packed, 1, written, output) != written || fclose(output) != 0) {
    perror(argv[7]);
    return 1;
  }
  free(packed);
  free(data);
  return 0;
}
