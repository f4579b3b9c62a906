// yurn_restore_stream_*: a framed stream (or a single archive) restored from input in pieces,
// which stops exactly at the stream's end so that what follows can be read by the caller.
#include <memory>

#include "api/api_call.h"
#include "api/stream_accounting.h"
#include "frames/frame_reader.h"

struct yurn_restore_stream {
  // The stream's own copy, which the reader is built from and each step's call refers to, so the
  // caller's struct need not outlive create. Pointers in it are copied as pointers, not the data
  // behind them.
  yurn_options options;
  std::unique_ptr<yurn::FrameReader> reader;
  int status = YURN_OK;
};

// The peak belongs to the reader, so a reset, which builds a new one, starts it afresh.
uint64_t yurn::RestoreStream_PeakHeld(const yurn_restore_stream* stream) { return stream->reader->held().Peak(); }

int yurn_restore_stream_create(yurn_restore_stream** stream, const yurn_options* options) {
  if (stream == nullptr) return YURN_BAD_OPTIONS;
  *stream = nullptr;
  const yurn::ApiCall call(options);
  return yurn::GuardedCall(call, [&]() -> int {
    if (const int status = call.CheckOptions()) return status;
    auto created = std::make_unique<yurn_restore_stream>();
    created->options = call.options();
    created->reader = std::make_unique<yurn::FrameReader>(created->options);
    *stream = created.release();
    return YURN_OK;
  });
}

void yurn_restore_stream_free(yurn_restore_stream* stream) { delete stream; }

int yurn_restore_stream_step(yurn_restore_stream* stream, yurn_out_buffer* out, yurn_in_buffer* in, int input_ended,
                             int* ended) {
  if (stream == nullptr) return YURN_BAD_OPTIONS;
  // A failure sticks: later steps return the same status without touching the reader, until a
  // reset.
  if (stream->status != YURN_OK) return stream->status;
  const yurn::ApiCall call(&stream->options);
  const bool badBuffers = out == nullptr || in == nullptr || ended == nullptr || out->pos > out->size ||
                          in->pos > in->size || (out->dst == nullptr && out->size != 0) ||
                          (in->src == nullptr && in->size != 0);
  // Returned without being stored in status, so the caller can correct the buffers and step again.
  if (badBuffers) return call.Fail(YURN_BAD_OPTIONS, "null buffer");
  bool streamEnded = false;
  stream->status = yurn::GuardedCall(call, [&] { return stream->reader->Step(out, in, input_ended != 0, &streamEnded); });
  *ended = streamEnded ? 1 : 0;
  return stream->status;
}

void yurn_restore_stream_reset(yurn_restore_stream* stream) {
  if (stream == nullptr) return;
  // The old reader goes before the new one is built, so the two never hold memory together.
  stream->reader.reset();
  stream->status = YURN_OK;
  try {
    stream->reader = std::make_unique<yurn::FrameReader>(stream->options);
  } catch (const std::bad_alloc&) {
    // The reader is null here; the stored status makes each step return before using it.
    stream->status = YURN_OUT_OF_MEMORY;
  }
}
