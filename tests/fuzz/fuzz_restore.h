// What the restore targets share: an archive restored through the public API with a memory
// budget, into a buffer of the size its header claims (archives claiming more than a target
// is willing to hand out are skipped, as any caller may). Any status is fine; a restore that
// reports success must hand back exactly the length the header gave. Framed streams are also
// restored through the restore stream, in small pieces, which must agree with the one call.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "yurn.h"

namespace fuzz {

// Restores take time in proportion to the length; longer ones would only slow the search.
constexpr uint64_t kLargestOutput = 1u << 20;
constexpr uint64_t kModelBudget = 512u << 20;

// The restore stream over the streams one after another, in pieces of 7 bytes in and 64 out:
// true when every stream ended and the input ended with the last one.
inline bool StreamRestore(const uint8_t* data, size_t size, const yurn_options& options,
                          std::vector<unsigned char>* restored) {
  yurn_restore_stream* stream = nullptr;
  if (yurn_restore_stream_create(&stream, &options) != YURN_OK) return false;
  yurn_in_buffer in = {data, 0, 0};
  unsigned char room[64];
  int ended = 0, status = YURN_OK;
  while (status == YURN_OK && (in.pos < size || !ended)) {
    in.size = in.pos + 7 < size ? in.pos + 7 : size;
    yurn_out_buffer out = {room, sizeof room, 0};
    status = yurn_restore_stream_step(stream, &out, &in, in.size == size, &ended);
    restored->insert(restored->end(), room, room + out.pos);
    if (status == YURN_OK && ended && in.pos < size) yurn_restore_stream_reset(stream);
  }
  yurn_restore_stream_free(stream);
  return status == YURN_OK;
}

inline void Restore(const uint8_t* archive, size_t size, const unsigned char* precondition, size_t preconditionSize) {
  yurn_archive_info info;
  yurn_archive_info_init(&info);
  if (yurn_inspect(archive, size, &info) == YURN_NOT_AN_ARCHIVE) return;
  if (info.original_size > kLargestOutput) return;
  yurn_options options;
  yurn_options_init(&options);
  options.model_memory_budget = kModelBudget;
  options.precondition = precondition;
  options.precondition_size = preconditionSize;
  const size_t capacity = static_cast<size_t>(info.original_size);
  std::unique_ptr<unsigned char[]> restored(new unsigned char[capacity + 1]);
  size_t restoredSize = 0;
  const int status = yurn_restore(archive, size, restored.get(), capacity, &restoredSize, &options);
  if (status == YURN_OK && restoredSize != capacity) std::abort();
  if (info.kind != YURN_KIND_FRAMED) return;
  std::vector<unsigned char> streamed;
  const bool streamOk = StreamRestore(archive, size, options, &streamed);
  if (streamOk != (status == YURN_OK)) std::abort();
  if (streamOk && (streamed.size() != restoredSize ||
                   (restoredSize != 0 && std::memcmp(streamed.data(), restored.get(), restoredSize) != 0))) {
    std::abort();
  }
}

}  // namespace fuzz
