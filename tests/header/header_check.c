/* The public headers compile as strict C99 and as C++ (this file is built as both), without a
 * warning under -Wall -Wextra -Wshadow: their types, constants and functions in use. */
#include <string.h>
#include <yurn.h>
#include <yurn_trials.h>

int yurn_header_check(const unsigned char *data, size_t size) {
  yurn_options options;
  yurn_archive_info info;
  yurn_trial_hooks hooks;
  unsigned char archive[64];
  size_t archive_size = 0;
  yurn_options_init(&options);
  yurn_archive_info_init(&info);
  memset(&hooks, 0, sizeof hooks);
  options.coder = YURN_DEFAULT_CODER;
  if (yurn_compress(data, size, archive, sizeof archive, &archive_size, &options) != YURN_OK) return -1;
  if (yurn_trial_compress(data, size, archive, sizeof archive, &archive_size, &options, &hooks) != YURN_OK) return -1;
  if (yurn_inspect(archive, archive_size, &info) != YURN_OK || info.kind != YURN_KIND_SINGLE) return -1;
  if (yurn_version_number() != YURN_VERSION_NUMBER || yurn_version_string() == NULL) return -1;
  return (info.flags & YURN_FLAG_RUN_TRANSFORM) != 0 && yurn_status_text(YURN_OK) != NULL;
}
