/* The public header compiles as strict C99 and as C++ (this file is built as both): its types,
 * constants and functions in use. */
#include <yurn.h>

int yurn_header_check(const unsigned char *data, size_t size) {
  yurn_options options;
  struct yurn_archive_info info;
  unsigned char archive[64];
  size_t archive_size = 0;
  yurn_options_init(&options);
  options.coder = YURN_DEFAULT_CODER;
  if (yurn_compress(data, size, archive, sizeof archive, &archive_size, &options) != YURN_OK) return -1;
  if (yurn_archive_info(archive, archive_size, &info) != YURN_OK) return -1;
  return (info.flags & YURN_FLAG_RUN_TRANSFORM) != 0 && yurn_status_text(YURN_OK) != NULL;
}
