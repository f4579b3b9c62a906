/* Compresses a buffer with yurn, restores it and checks that the copy is the original. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <yurn.h>

int main(void) {
  static const char text[] = "A buffer of text, compressed and restored; a buffer of text, compressed and restored.";
  /* Counts the terminating zero, so the restored copy is a complete string too. */
  const size_t size = sizeof text;
  size_t archive_size = 0, restored_size = 0;
  unsigned char *archive = malloc(yurn_compress_bound(size));
  char *restored = malloc(size);
  if (archive == NULL || restored == NULL) return 1;

  /* With the full bound as capacity, even data that does not shrink fits. NULL selects the default
     options. */
  int status = yurn_compress(text, size, archive, yurn_compress_bound(size), &archive_size, NULL);
  if (status == YURN_OK) status = yurn_restore(archive, archive_size, restored, size, &restored_size, NULL);
  if (status != YURN_OK) {
    fprintf(stderr, "yurn: %s\n", yurn_status_text(status));
    return 1;
  }
  /* The length is compared first, so memcmp reads the copy only when all of its bytes were
     restored. */
  const int same = restored_size == size && memcmp(restored, text, size) == 0;
  printf("%zu bytes -> %zu-byte archive -> %zu bytes, %s\n", size, archive_size, restored_size,
         same ? "the same" : "DIFFERENT");
  free(archive);
  free(restored);
  return same ? 0 : 1;
}
