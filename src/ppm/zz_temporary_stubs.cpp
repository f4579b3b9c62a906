// Temporary stand-ins for components still being written elsewhere: a match model that never
// predicts, and LOE entries that code nothing.
#include "loe/loe_coders.h"
#include "ppm/match_model.h"
#include "support/alloc.h"

MatchModel* MatchModel_Create(FastArith* coder, const uint8_t* bufferStart) {
  auto* model = static_cast<MatchModel*>(AllocClear(sizeof(MatchModel), kAllocClearFlag));
  if (model == nullptr) return nullptr;
  model->coder = coder;
  model->bufferStart = bufferStart;
  return model;
}

void MatchModel_Free(MatchModel* model) { FreeMem(model); }

MatchChoice MatchModel_Find(MatchModel*, const uint8_t*) { return {0, 0, nullptr}; }

int MatchModel_Encode(MatchModel*, uint32_t, const uint8_t*, ExclusionSet*) { return 0; }

int MatchModel_Decode(MatchModel*, uint32_t*, const uint8_t*, ExclusionSet*) { return 0; }

namespace {
void StubLoeEncode(PPMcoder*, uint32_t, uint32_t, uint32_t, const uint8_t*) {}
uint32_t StubLoeDecode(PPMcoder*, uint32_t, uint32_t, const uint8_t*) { return 0; }
}  // namespace

const CoderEncode LOE_EncodeEntries[11] = {StubLoeEncode, StubLoeEncode, StubLoeEncode, StubLoeEncode,
                                           StubLoeEncode, StubLoeEncode, StubLoeEncode, StubLoeEncode,
                                           StubLoeEncode, StubLoeEncode, StubLoeEncode};
const CoderDecode LOE_DecodeEntries[11] = {StubLoeDecode, StubLoeDecode, StubLoeDecode, StubLoeDecode,
                                           StubLoeDecode, StubLoeDecode, StubLoeDecode, StubLoeDecode,
                                           StubLoeDecode, StubLoeDecode, StubLoeDecode};
