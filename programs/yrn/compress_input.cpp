#include "yrn/compress_input.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "yrn/whole_input.h"

namespace {

constexpr uint64_t kSingleArchiveLimit = UINT32_MAX;  // its lengths are 32-bit fields

CodecResult Failed(std::string reason, bool outputFault = false) {
  CodecResult result;
  result.failure = std::move(reason);
  result.outputFault = outputFault;
  return result;
}

CodecResult CompressSingle(InputSource* input, ByteSink* sink, const CodingSetup& setup, ProgressMeter* meter) {
  std::vector<uint8_t> data;
  bool tooLarge = false;
  if (const int error = ReadWholeInput(input, kSingleArchiveLimit, &data, &tooLarge)) return Failed(std::strerror(error));
  if (tooLarge) return Failed("too large for a single archive (4 GiB or more); without --single it makes a framed stream");
  std::vector<uint8_t> archive;
  try {
    archive.resize(yurn_compress_bound(data.size()));
  } catch (const std::bad_alloc&) {
    return Failed(std::strerror(ENOMEM));
  }
  CallState state;
  state.fileName = input->ShownName();
  state.meter = meter;
  const yurn_options options = setup.OptionsFor(&state);
  size_t archiveSize = 0;
  const int status = yurn_compress(data.data(), data.size(), archive.data(), archive.size(), &archiveSize, &options);
  if (status != YURN_OK) return Failed(FailureReason(status, state));
  if (const int error = sink->Write(archive.data(), archiveSize)) return Failed(std::strerror(error), true);
  CodecResult result;
  result.bytesIn = data.size();
  result.bytesOut = archiveSize;
  return result;
}

}  // namespace

CodecResult CompressInput(InputSource* input, ByteSink* sink, const CodingSetup& setup, ProgressMeter* meter) {
  return CompressSingle(input, sink, setup, meter);
}
