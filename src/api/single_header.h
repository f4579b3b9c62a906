// A single archive's header as yurn_inspect and yurn_restore read it: the checks that need
// nothing but the header and the archive's length, in the order the program reports them, and
// the fields of yurn_archive_info that the header gives.
#pragma once

#include <cstdint>

#include "driver/archive_header.h"
#include "yurn.h"

namespace yurn {

// YURN_OK or the header's first fault: YURN_NOT_AN_ARCHIVE, YURN_OTHER_VERSION,
// YURN_DAMAGED_ARCHIVE (with *problem set), YURN_UNKNOWN_CODER.
int SingleHeader_Check(const ArchiveHeader& header, uint64_t size, const char** problem);

// Fills info (its size member aside) from the header of an archive of size bytes.
void SingleHeader_Describe(const ArchiveHeader& header, uint64_t size, yurn_archive_info* info);

}  // namespace yurn
