#include "yrn/restore_input.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "yrn/stream_buffers.h"

namespace {

CodecResult Failed(std::string reason, bool outputFault = false) {
  CodecResult result;
  result.failure = std::move(reason);
  result.outputFault = outputFault;
  return result;
}

}  // namespace

// Each stream ends exactly where its last byte is; what follows is the next stream. Input is
// read only once the stream has taken all it was given, so a single archive (which takes the
// rest of the input) and framed streams alike see every byte once.
CodecResult RestoreInput(InputSource* input, ByteSink* sink, const CodingSetup& setup, ProgressMeter* meter) {
  CallState state;
  state.fileName = input->ShownName();
  const yurn_options options = setup.OptionsFor(&state, setup.StreamBufferBytes());
  yurn_restore_stream* stream = nullptr;
  if (const int status = yurn_restore_stream_create(&stream, &options)) return Failed(FailureReason(status, state));
  const std::unique_ptr<yurn_restore_stream, decltype(&yurn_restore_stream_free)> owner(stream,
                                                                                        yurn_restore_stream_free);
  StreamBuffers buffers;
  if (!buffers.Allocate()) return Failed(std::strerror(ENOMEM));
  CodecResult result;
  yurn_in_buffer in = {buffers.in(), 0, 0};
  bool inputEnded = false;
  bool betweenStreams = false;  // a stream has just ended: the input may end here
  uint64_t streams = 0;
  for (;;) {
    if (in.pos == in.size && !inputEnded) {
      size_t got = 0;
      if (const int error = input->Read(buffers.in(), StreamBuffers::kPieceSize, &got)) return Failed(std::strerror(error));
      in = {buffers.in(), got, 0};
      inputEnded = got < StreamBuffers::kPieceSize;
      result.bytesIn += got;
      meter->Update(result.bytesIn);
    }
    if (in.pos == in.size && inputEnded) {
      if (betweenStreams) break;
      if (result.bytesIn == 0) return Failed("empty: not a framed stream or an archive");
    }
    const size_t taken = in.pos;
    yurn_out_buffer out = {buffers.out(), StreamBuffers::kPieceSize, 0};
    int ended = 0;
    const int status = yurn_restore_stream_step(stream, &out, &in, inputEnded ? 1 : 0, &ended);
    if (const int error = sink->Write(out.dst, out.pos)) return Failed(std::strerror(error), true);
    if (status == YURN_NOT_AN_ARCHIVE && streams > 0) {
      return Failed("the bytes after stream " + std::to_string(streams) + " are not a framed stream or an archive");
    }
    if (status != YURN_OK) {
      // The library's offsets count from the start of the stream it is on.
      const std::string where = streams > 0 ? "stream " + std::to_string(streams + 1) + ": " : "";
      return Failed(where + FailureReason(status, state));
    }
    if (ended != 0) {
      ++streams;
      yurn_restore_stream_reset(stream);
      betweenStreams = true;
      continue;
    }
    betweenStreams = false;
    // All input given and taken, and the stream neither wrote nor ended: it never will.
    if (inputEnded && in.pos == in.size && in.pos == taken && out.pos == 0) return Failed(yurn_status_text(YURN_TRUNCATED));
  }
  result.bytesOut = sink->Written();
  return result;
}
