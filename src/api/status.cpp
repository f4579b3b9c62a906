// The defaults of the options, the library's version and the one-line text of every status.
#include <algorithm>
#include <cstring>

#include "api/sized_struct.h"
#include "yurn.h"

void yurn_options_init_sized(yurn_options* options, size_t struct_size) {
  if (options == nullptr) return;
  // Built at full length, then cut or padded with zeros to struct_size, so a shorter struct is not
  // overrun and a longer one has a zero tail, as SizedStruct_Read requires.
  yurn_options defaults = {};
  // Only defaults other than zero need a line here. A block_size left at 0, for instance, is
  // resolved later by FramesOptions_BlockSize.
  defaults.coder = YURN_DEFAULT_CODER;
  defaults.run_transform = 1;
  yurn::SizedStruct_Write(options, struct_size, &defaults, sizeof defaults);
}

// The value compiled into the library, which a caller can compare with the macro in its own
// header.
unsigned yurn_version_number(void) { return YURN_VERSION_NUMBER; }

const char* yurn_version_string(void) { return YURN_VERSION_STRING; }

// The texts are string literals: they last as long as the program and must not be freed. An
// unlisted status gets a text too, so the result is never null.
const char* yurn_status_text(int status) {
  switch (status) {
    case YURN_OK: return "success";
    case YURN_BAD_OPTIONS: return "bad options or arguments";
    case YURN_INPUT_TOO_LARGE: return "input too large: 4294967295 bytes at most";
    case YURN_OUTPUT_TOO_SMALL: return "output buffer too small";
    case YURN_OUT_OF_MEMORY: return "out of memory";
    case YURN_NOT_AN_ARCHIVE: return "not an archive";
    case YURN_OTHER_VERSION: return "archive of another format version";
    case YURN_PRECONDITION_NEEDED: return "the archive needs its precondition data to restore";
    case YURN_DAMAGED_ARCHIVE: return "damaged archive";
    case YURN_CRC_MISMATCH: return "the restored data fails the CRC32 check";
    case YURN_INTERNAL_ERROR: return "internal error";
    case YURN_UNKNOWN_CODER: return "the archive names an unknown coder";
    case YURN_RUN_MODEL_FAULT: return "the run-length model cannot code a symbol";
    case YURN_MEMORY_BUDGET: return "the model would outgrow the memory budget";
    case YURN_CANCELLED: return "cancelled by the progress callback";
    case YURN_TRUNCATED: return "the input ends inside a framed stream";
    case YURN_PRECONDITION_UNEXPECTED: return "precondition data given for an archive made without it";
    default: return "unknown status";
  }
}
