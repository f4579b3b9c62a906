// The first stage of a compression or a trial: the input copied behind the history pad, a coded
// buffer, and the run transform that turns the data into literals and packed run data.
#pragma once

#include <cstdint>

#include "api/api_call.h"
#include "driver/trial_modes.h"
#include "support/byte_buffer.h"

namespace yurn {

struct LiteralStage {
  ByteBuffer data;           // history pad, data area (the literals after the transform), spare
  ByteBuffer coded;          // packed run data, then room for the coded stream
  uint64_t codedSize;        // bytes of coded
  uint32_t length;           // n
  uint32_t literalCount;
  uint32_t runCount;
  uint32_t packedSize;

  uint8_t* literals() const { return data.get() + kHistoryPad; }
};

// Allocates both buffers and copies the n bytes of src in; fails with "AllocMem failed!".
int LiteralStage_Load(const ApiCall& call, const void* src, uint32_t n, uint64_t codedSize, LiteralStage* stage);
// The trials over the stage's literals: each with an output area of outCapacity bytes, on as many
// threads as the options allow and the memory budget affords for count trials.
TrialInput LiteralStage_Trials(const ApiCall& call, const LiteralStage& stage, uint64_t outCapacity, int count);
// Runs the run transform over the data in place (the packed run data goes to the coded buffer's
// start); without it the literals are the data.
int LiteralStage_Transform(const ApiCall& call, bool runTransform, LiteralStage* stage);

}  // namespace yurn
