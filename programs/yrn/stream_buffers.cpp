/*
 * Allocates both buffers without throwing, so that a lack of memory comes back as false for the
 * caller to report.
 */
#include "yrn/stream_buffers.h"

#include <new>

bool StreamBuffers::Allocate() {
  in_.reset(new (std::nothrow) uint8_t[kPieceSize]);
  out_.reset(new (std::nothrow) uint8_t[kPieceSize]);
  return in_ != nullptr && out_ != nullptr;
}
