#include "yrn/restore_input.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "yrn/whole_input.h"

namespace {

CodecResult Failed(std::string reason, bool outputFault = false) {
  CodecResult result;
  result.failure = std::move(reason);
  result.outputFault = outputFault;
  return result;
}

CodecResult RestoreWhole(InputSource* input, ByteSink* sink, const CodingSetup& setup, ProgressMeter* meter) {
  std::vector<uint8_t> archive;
  bool tooLarge = false;
  if (const int error = ReadWholeInput(input, UINT64_MAX, &archive, &tooLarge)) return Failed(std::strerror(error));
  yurn_archive_info info;
  yurn_archive_info_init(&info);
  const int headerStatus = yurn_inspect(archive.data(), archive.size(), &info);
  if (headerStatus != YURN_OK) {
    CallState header;
    if (info.problem != nullptr) header.failure = std::string("Damaged archive: ") + info.problem;
    return Failed(FailureReason(headerStatus, header));
  }
  std::unique_ptr<uint8_t[]> restored;
  try {
    restored = std::make_unique_for_overwrite<uint8_t[]>(info.original_size == 0 ? 1 : info.original_size);
  } catch (const std::bad_alloc&) {
    return Failed(std::strerror(ENOMEM));
  }
  CallState state;
  state.fileName = input->ShownName();
  state.meter = meter;
  const yurn_options options = setup.OptionsFor(&state);
  size_t restoredSize = 0;
  const int status = yurn_restore(archive.data(), archive.size(), restored.get(), info.original_size, &restoredSize, &options);
  if (status != YURN_OK) return Failed(FailureReason(status, state));
  if (const int error = sink->Write(restored.get(), restoredSize)) return Failed(std::strerror(error), true);
  CodecResult result;
  result.bytesIn = archive.size();
  result.bytesOut = restoredSize;
  return result;
}

}  // namespace

CodecResult RestoreInput(InputSource* input, ByteSink* sink, const CodingSetup& setup, ProgressMeter* meter) {
  return RestoreWhole(input, sink, setup, meter);
}
