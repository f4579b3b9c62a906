#include "yrn/restore_input.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "yrn/stream_buffers.h"

namespace {

using RestoreStreamOwner = std::unique_ptr<yurn_restore_stream, decltype(&yurn_restore_stream_free)>;

// The input side of a restore: pieces of the file, each read only once the stream has taken all
// of the one before, so a single archive (which takes the rest of the input) and framed streams
// alike see every byte once.
class PieceReader {
 public:
  PieceReader(InputSource* input, uint8_t* piece, ProgressMeter* meter) : input_(input), piece_(piece), meter_(meter) {}

  // 0, or the errno of a failed read.
  int RefillWhenTaken() {
    if (in.pos < in.size || ended_) return 0;
    size_t got = 0;
    if (const int error = input_->Read(piece_, StreamBuffers::kPieceSize, &got)) return error;
    in = {piece_, got, 0};
    ended_ = got < StreamBuffers::kPieceSize;  // a read fills its piece unless the input ends
    bytesRead_ += got;
    meter_->Update(bytesRead_);
    return 0;
  }
  // Every byte of the input given to the stream and taken by it.
  bool Exhausted() const { return ended_ && in.pos == in.size; }
  bool InputEnded() const { return ended_; }
  uint64_t BytesRead() const { return bytesRead_; }

  yurn_in_buffer in = {nullptr, 0, 0};

 private:
  InputSource* input_;
  uint8_t* piece_;
  ProgressMeter* meter_;
  bool ended_ = false;
  uint64_t bytesRead_ = 0;
};

// The reason for the file's line: the library's offsets count from the start of the stream it
// is on, so a later one of concatenated streams is named.
std::string StreamFailure(int status, const CallState& state, uint64_t streamsEnded) {
  if (streamsEnded == 0) return FailureReason(status, state);
  if (status == YURN_NOT_AN_ARCHIVE) {
    return "the bytes after stream " + std::to_string(streamsEnded) + " are not a framed stream or an archive";
  }
  return "stream " + std::to_string(streamsEnded + 1) + ": " + FailureReason(status, state);
}

}  // namespace

// Each stream ends exactly where its last byte is; what follows is the next stream.
CodecResult RestoreInput(InputSource* input, ByteSink* sink, const CodingSetup& setup, ProgressMeter* meter) {
  CallState state;
  state.fileName = input->ShownName();
  const yurn_options options = setup.OptionsFor(&state, setup.StreamBufferBytes());
  yurn_restore_stream* stream = nullptr;
  if (const int status = yurn_restore_stream_create(&stream, &options)) return CodecFailure(FailureReason(status, state));
  const RestoreStreamOwner owner(stream, yurn_restore_stream_free);
  StreamBuffers buffers;
  if (!buffers.Allocate()) return CodecFailure(std::strerror(ENOMEM));
  PieceReader reader(input, buffers.in(), meter);
  uint64_t streamsEnded = 0;
  bool betweenStreams = false;  // a stream has just ended: the input may end here
  for (;;) {
    if (const int error = reader.RefillWhenTaken()) return CodecFailure(std::strerror(error));
    if (reader.Exhausted() && betweenStreams) break;
    if (reader.Exhausted() && reader.BytesRead() == 0) return CodecFailure("empty: not a framed stream or an archive");
    const size_t taken = reader.in.pos;
    yurn_out_buffer out = {buffers.out(), StreamBuffers::kPieceSize, 0};
    int ended = 0;
    const int status = yurn_restore_stream_step(stream, &out, &reader.in, reader.InputEnded() ? 1 : 0, &ended);
    if (const int error = sink->Write(out.dst, out.pos)) return CodecFailure(std::strerror(error), true);
    if (status != YURN_OK) return CodecFailure(StreamFailure(status, state, streamsEnded));
    betweenStreams = ended != 0;
    if (betweenStreams) {
      ++streamsEnded;
      yurn_restore_stream_reset(stream);
    } else if (reader.Exhausted() && reader.in.pos == taken && out.pos == 0) {
      // All input given and taken, and the stream neither wrote nor ended: it never will.
      return CodecFailure(yurn_status_text(YURN_TRUNCATED));
    }
  }
  CodecResult result;
  result.bytesIn = reader.BytesRead();
  result.bytesOut = sink->Written();
  return result;
}
