#include "common/standard_streams.h"

#include <fcntl.h>

#include <cerrno>

void KeepStandardStreamsOpen() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    // open returns the lowest free number, which is this one. Read-only: writes to it fail as
    // they would on the closed descriptor, so data for standard output is never lost unseen.
    if (open("/dev/null", O_RDONLY) != descriptor) return;
  }
}
