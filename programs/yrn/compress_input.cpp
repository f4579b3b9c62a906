/*
 * Turns one input into compressed bytes on a sink, either in one library call or through a
 * streaming loop. Each way fills a CallState before asking the setup for options, because the
 * callbacks report into it, and keeps it alive until the last library call has returned. Failed
 * sink writes pass true to CodecFailure, which sets them apart from read and library failures.
 * Bytes already written are not taken back here after a failure; the caller has to discard them.
 */
#include "yrn/compress_input.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "yrn/stream_buffers.h"
#include "yrn/whole_input.h"

namespace {

constexpr uint64_t kSingleArchiveLimit = UINT32_MAX;  // its lengths are 32-bit fields

// The input whole, one call, one single archive.
CodecResult CompressSingle(InputSource* input, ByteSink* sink, const CodingSetup& setup, ProgressMeter* meter) {
  std::vector<uint8_t> data;
  bool tooLarge = false;
  if (const int error = ReadWholeInput(input, kSingleArchiveLimit, &data, &tooLarge)) return CodecFailure(std::strerror(error));
  if (tooLarge) return CodecFailure("too large for a single archive (4 GiB or more); without --single it makes a framed stream");
  std::vector<uint8_t> archive;
  try {
    archive.resize(yurn_compress_bound(data.size()));
  } catch (const std::bad_alloc&) {
    return CodecFailure(std::strerror(ENOMEM));
  }
  CallState state;
  state.fileName = input->ShownName();
  state.meter = meter;
  // Input and output buffers both have their full size by now, so their sum is what the default
  // budget must leave aside.
  const yurn_options options = setup.OptionsFor(&state, data.size() + archive.size());
  size_t archiveSize = 0;
  const int status = yurn_compress(data.data(), data.size(), archive.data(), archive.size(), &archiveSize, &options);
  if (status != YURN_OK) return CodecFailure(FailureReason(status, state));
  // The vector is as long as the worst-case bound; only the first archiveSize bytes are the
  // archive.
  if (const int error = sink->Write(archive.data(), archiveSize)) return CodecFailure(std::strerror(error), true);
  CodecResult result;
  result.bytesIn = data.size();
  result.bytesOut = archiveSize;
  return result;
}

// The input in pieces through the compression stream, the frames written as they complete.
CodecResult CompressFramed(InputSource* input, ByteSink* sink, const CodingSetup& setup, ProgressMeter* meter) {
  CallState state;
  state.fileName = input->ShownName();
  state.meter = meter;  // the bytes coded, not those read ahead into the blocks in flight
  const yurn_options options = setup.OptionsFor(&state, setup.StreamBufferBytes());
  yurn_compress_stream* stream = nullptr;
  if (const int status = yurn_compress_stream_create(&stream, &options)) return CodecFailure(FailureReason(status, state));
  // Declared after state, so every return frees the stream while the CallState behind its
  // callbacks still exists.
  const std::unique_ptr<yurn_compress_stream, decltype(&yurn_compress_stream_free)> owner(stream,
                                                                                          yurn_compress_stream_free);
  StreamBuffers buffers;
  if (!buffers.Allocate()) return CodecFailure(std::strerror(ENOMEM));
  CodecResult result;
  // An input of exactly two pieces takes three reads: the third gets 0 bytes and brings the
  // FINISH.
  for (int op = YURN_STREAM_CONTINUE; op != YURN_STREAM_FINISH;) {
    size_t got = 0;
    if (const int error = input->Read(buffers.in(), StreamBuffers::kPieceSize, &got)) return CodecFailure(std::strerror(error));
    result.bytesIn += got;
    // A read fills its piece unless the input has ended.
    op = got < StreamBuffers::kPieceSize ? YURN_STREAM_FINISH : YURN_STREAM_CONTINUE;
    yurn_in_buffer in = {buffers.in(), got, 0};
    size_t pending = 0;
    // The body runs at least once, so an empty input still gets its FINISH step. A full output
    // piece is written before the next step reuses the buffer, and on FINISH the steps go on until
    // pending is 0.
    do {
      yurn_out_buffer out = {buffers.out(), StreamBuffers::kPieceSize, 0};
      const int status = yurn_compress_stream_step(stream, &out, &in, op, &pending);
      if (status != YURN_OK) return CodecFailure(FailureReason(status, state));
      if (const int error = sink->Write(out.dst, out.pos)) return CodecFailure(std::strerror(error), true);
    } while (in.pos < in.size || (op == YURN_STREAM_FINISH && pending > 0));
  }
  result.bytesOut = sink->Written();
  return result;
}

}  // namespace

CodecResult CompressInput(InputSource* input, ByteSink* sink, const CodingSetup& setup, ProgressMeter* meter) {
  return setup.Single() ? CompressSingle(input, sink, setup, meter) : CompressFramed(input, sink, setup, meter);
}
