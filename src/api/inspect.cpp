// yurn_inspect: what a single archive's header says about it, checked, nothing decoded.
#include "api/api_call.h"
#include "api/single_header.h"
#include "api/sized_struct.h"

void yurn_archive_info_init_sized(yurn_archive_info* info, size_t struct_size) {
  yurn::SizedStruct_Clear(info, struct_size);
}

int yurn_inspect(const void* data, size_t size, yurn_archive_info* info) {
  if (info == nullptr || info->size < yurn::kFirstArchiveInfoSize || info->size > yurn::kSizedStructLimit ||
      (data == nullptr && size != 0)) {
    return YURN_BAD_OPTIONS;
  }
  yurn::ArchiveHeader header;
  yurn::ArchiveHeader_Parse(static_cast<const uint8_t*>(data), size, &header);
  yurn_archive_info known;
  known.size = sizeof known;
  yurn::SingleHeader_Describe(header, size, &known);
  const int status = yurn::SingleHeader_Check(header, size, &known.problem);
  yurn::SizedStruct_Write(info, info->size, &known, sizeof known);
  return status;
}
