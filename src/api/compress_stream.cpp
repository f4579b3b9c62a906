// yurn_compress_stream_*: input in pieces into one framed stream after another, written as
// frames complete. A step takes all the input it can, waits for the workers only when the
// blocks in flight reach their bound or a flush or finish needs them, and writes what is ready.
#include <memory>

#include "api/api_call.h"
#include "api/stream_accounting.h"
#include "frames/buffer_compress.h"
#include "frames/end_record.h"
#include "frames/frame_writer.h"
#include "frames/thread_count.h"

struct yurn_compress_stream {
  yurn_options options;
  uint32_t blockSize = 0;
  int threads = 1;
  std::unique_ptr<yurn::FrameWriter> writer;  // the stream being written; null between streams
  uint64_t peakHeld = 0;                      // of the streams written before this one
  int status = YURN_OK;
};

uint64_t yurn::CompressStream_PeakHeld(const yurn_compress_stream* stream) {
  const uint64_t current = stream->writer != nullptr ? stream->writer->held().Peak() : 0;
  return current > stream->peakHeld ? current : stream->peakHeld;
}

namespace {

// Takes the input the writer can hold, handing in each block as it fills.
void TakeInput(yurn::FrameWriter* writer, yurn_in_buffer* in) {
  const auto* src = static_cast<const uint8_t*>(in->src);
  while (in->pos < in->size) {
    if (writer->BlockFull()) {
      if (writer->Full()) return;
      writer->EndBlock();
    }
    in->pos += writer->Take(src + in->pos, in->size - in->pos);
  }
}

void Drain(yurn::FrameWriter* writer, yurn_out_buffer* out) {
  out->pos += writer->Drain(static_cast<uint8_t*>(out->dst) + out->pos, out->size - out->pos);
}

int Step(yurn_compress_stream* stream, yurn_out_buffer* out, yurn_in_buffer* in, int op, size_t* pending) {
  if (stream->writer == nullptr) {
    stream->writer = std::make_unique<yurn::FrameWriter>(stream->options, stream->blockSize, stream->threads, 0);
  }
  yurn::FrameWriter* writer = stream->writer.get();
  for (;;) {
    if (const int status = writer->Collect()) return status;
    Drain(writer, out);
    // Once the end record is written, input waits for the next stream.
    if (!writer->Ended()) TakeInput(writer, in);
    const bool inputDone = in->pos == in->size;
    const bool wantsAll = inputDone && op != YURN_STREAM_CONTINUE;
    if (wantsAll && !writer->BlockEmpty() && !writer->Full()) writer->EndBlock();
    if (inputDone && op == YURN_STREAM_FINISH && writer->BlockEmpty() && !writer->Busy() && !writer->Ended()) {
      if (const int status = writer->EndStream()) return status;
    }
    Drain(writer, out);
    const bool outFull = out->pos == out->size;
    if (writer->Ready() && outFull) break;
    // Waits only where the stream cannot move on without the workers.
    if (writer->Busy() && !writer->Ready() && (!inputDone || wantsAll)) {
      if (const int status = writer->WaitOldest()) return status;
      continue;
    }
    break;
  }
  uint64_t held = writer->Pending();
  if (op != YURN_STREAM_CONTINUE) held += writer->BlockSizeFilled();
  if (op == YURN_STREAM_FINISH && !writer->Ended()) held += yurn::kEndRecordSize;
  *pending = static_cast<size_t>(held);
  if (writer->Ended() && held == 0) {
    stream->peakHeld = yurn::CompressStream_PeakHeld(stream);
    stream->writer.reset();  // the next call starts a new stream
  }
  return YURN_OK;
}

}  // namespace

int yurn_compress_stream_create(yurn_compress_stream** stream, const yurn_options* options) {
  if (stream == nullptr) return YURN_BAD_OPTIONS;
  *stream = nullptr;
  const yurn::ApiCall call(options);
  return yurn::GuardedCall(call, [&]() -> int {
    if (const int status = call.CheckOptions()) return status;
    const uint64_t blockSize = call.options().block_size == 0 ? YURN_DEFAULT_BLOCK_SIZE : call.options().block_size;
    auto created = std::make_unique<yurn_compress_stream>();
    created->options = call.options();
    created->blockSize = static_cast<uint32_t>(blockSize);
    created->threads = yurn::ThreadCount_For(call.options().threads, 0, blockSize, call.options().model_memory_budget,
                                             call.options().memory_budget);
    *stream = created.release();
    return YURN_OK;
  });
}

void yurn_compress_stream_free(yurn_compress_stream* stream) { delete stream; }

int yurn_compress_stream_step(yurn_compress_stream* stream, yurn_out_buffer* out, yurn_in_buffer* in, int op,
                              size_t* pending) {
  if (stream == nullptr) return YURN_BAD_OPTIONS;
  if (stream->status != YURN_OK) return stream->status;
  const yurn::ApiCall call(&stream->options);
  const bool badBuffers = out == nullptr || in == nullptr || pending == nullptr || out->pos > out->size ||
                          in->pos > in->size || (out->dst == nullptr && out->size != 0) ||
                          (in->src == nullptr && in->size != 0);
  if (badBuffers) return call.Fail(YURN_BAD_OPTIONS, "null buffer");
  if (op < YURN_STREAM_CONTINUE || op > YURN_STREAM_FINISH) return call.Fail(YURN_BAD_OPTIONS, "unknown stream operation");
  stream->status = yurn::GuardedCall(call, [&] { return Step(stream, out, in, op, pending); });
  if (stream->status != YURN_OK) stream->writer.reset();
  return stream->status;
}
