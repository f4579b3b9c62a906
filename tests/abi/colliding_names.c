/* A C program whose own globals have the names the library's internals once had as C symbols:
 * linked with the static and with the shared library, it compresses and restores a buffer, and
 * neither the library nor the program sees the other's objects. */
#include <stdio.h>
#include <string.h>

#include <yurn.h>

int CoderTable[64];
void *LOE_EncodeEntries[11];
void *LOE_DecodeEntries[11];
unsigned Crc[256];
int MemPool_Alloc;
int FastArithEncode;

unsigned Crc32(const unsigned char *data, unsigned length) {
  (void)data;
  return length;
}

int PPMcoder_EncodeArray(void) { return 0; }

int main(void) {
  static const char text[] = "colliding names, colliding names, colliding names, and a few more names";
  unsigned char archive[256];
  char restored[sizeof text];
  size_t archive_size = 0, restored_size = 0;
  memset(CoderTable, 0xFF, sizeof CoderTable);
  memset(Crc, 0xEE, sizeof Crc);
  int status = yurn_compress(text, sizeof text, archive, sizeof archive, &archive_size, NULL);
  if (status == YURN_OK) status = yurn_restore(archive, archive_size, restored, sizeof restored, &restored_size, NULL);
  if (status != YURN_OK) {
    printf("yurn: %s\n", yurn_status_text(status));
    return 1;
  }
  if (restored_size != sizeof text || memcmp(restored, text, sizeof text) != 0) {
    printf("the restored buffer differs\n");
    return 1;
  }
  if (CoderTable[0] != -1 || Crc[255] != 0xEEEEEEEEu || MemPool_Alloc != 0 || FastArithEncode != 0) {
    printf("the library wrote to the program's globals\n");
    return 1;
  }
  printf("%zu bytes -> %zu -> %zu, the same\n", sizeof text, archive_size, restored_size);
  return Crc32(archive, 1) == 1 && PPMcoder_EncodeArray() == 0 ? 0 : 1;
}
