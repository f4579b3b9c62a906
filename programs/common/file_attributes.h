// The attributes an output takes from its input: the permission bits and the access and
// modification times of a regular input file (a private file gives a private output). An input
// that is no regular file (a pipe, a terminal) gives the usual bits of a new file under the umask.
#pragma once

#include <sys/stat.h>

struct FileAttributes {
  bool fromInput = false;
  mode_t permissions = 0;
  struct timespec accessed = {};
  struct timespec modified = {};
};

FileAttributes AttributesOf(const struct stat& input);
// Sets them on an open file; false (with errno set) when the system refuses.
bool ApplyAttributes(int descriptor, const FileAttributes& attributes);
