// yurn_inspect: what a single archive's header, or the headers of framed streams, say about
// them, checked, nothing decoded.
#include "api/api_call.h"
#include "frames/buffer_restore.h"
#include "frames/stream_header.h"
#include "api/single_header.h"
#include "api/sized_struct.h"

void yurn_archive_info_init_sized(yurn_archive_info* info, size_t struct_size) {
  yurn::SizedStruct_Clear(info, struct_size);
}

int yurn_inspect(const void* data, size_t size, yurn_archive_info* info) {
  // The size member is checked before anything is written, so a struct with an implausible size,
  // such as one never initialized, is refused and left untouched.
  if (info == nullptr || info->size < yurn::kFirstArchiveInfoSize || info->size > yurn::kSizedStructLimit ||
      (data == nullptr && size != 0)) {
    return YURN_BAD_OPTIONS;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  // The answer is built in a full-size local, so the branches can fill every member whatever
  // length the caller's struct has.
  yurn_archive_info known = {};
  known.size = sizeof known;
  int status;
  if (yurn::StreamHeader_Recognised(bytes, size)) {
    yurn::FramesSummary summary;
    status = yurn::BufferRestore_Inspect(bytes, size, &summary);
    known.kind = YURN_KIND_FRAMED;
    known.original_size = summary.originalSize;
    known.archive_size = summary.consumed;
    known.frame_count = summary.frameCount;
    known.stream_count = summary.streamCount;
    known.block_size = summary.blockSize;
    known.version = summary.version;
    known.coder = summary.coder;
    known.flags = summary.flags;
    known.problem = summary.problem;
  } else {
    yurn::ArchiveHeader header;
    yurn::ArchiveHeader_Parse(bytes, size, &header);
    // Must come before the check: it clears known apart from its size, and would wipe the problem
    // that the check stores.
    yurn::SingleHeader_Describe(header, size, &known);
    status = yurn::SingleHeader_Check(header, size, &known.problem);
  }
  // Runs on failure too, so the caller gets the fields and the problem along with an error status.
  yurn::SizedStruct_Write(info, info->size, &known, sizeof known);
  return status;
}
