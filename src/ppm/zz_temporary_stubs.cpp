// Temporary stand-ins for components still being written elsewhere: a plain match model and
// LOE entries that code nothing.
#include "loe/loe_coders.h"
#include "ppm/match_model.h"
#include "support/alloc.h"

#include <vector>

#include "support/history_pad.h"

// A plain reference version of the match model, until the real one lands.
struct MatchModelImpl {
  // One node per distinct hash, chained within its bucket. Links are index + 1, so 0 ends a chain
  // and links stay valid when the vector grows.
  struct Node {
    uint32_t entries;  // newest entry + 1, 0 = none
    uint32_t nextNode;
    uint32_t key;
  };
  // The context words are kept in full because different contexts can share a hash. pos points at
  // the byte that followed the context, so the data buffer must stay in place while the model is
  // used.
  struct Entry {
    uint32_t next;
    uint32_t ctx0, ctx1, ctx2;
    const uint8_t* pos;
    uint16_t minLen;
    uint32_t hits;
  };
  std::vector<uint32_t> buckets = std::vector<uint32_t>(65536, 0);
  std::vector<Node> nodes;
  std::vector<Entry> entries;
};

// The coder is borrowed; the estimator and impl belong to the model and go in MatchModel_Free.
MatchModel* MatchModel_Create(FastArith* coder, const uint8_t* bufferStart) {
  auto* model = static_cast<MatchModel*>(AllocClear(sizeof(MatchModel), kAllocClearFlag));
  if (model == nullptr) return nullptr;
  model->coder = coder;
  model->bufferStart = bufferStart;
  model->estimator = EscapeEstimator_Create(coder);
  model->impl = new MatchModelImpl;
  return model;
}

void MatchModel_Free(MatchModel* model) {
  if (model == nullptr) return;
  EscapeEstimator_Free(model->estimator);
  delete model->impl;
  FreeMem(model);
}

static uint32_t Rotl(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

// Looks up p and also records it, so encoder and decoder must call it for the same positions in
// the same order to keep equal models. The 12 context bytes hash to a node, whose entries are
// walked newest first.
MatchChoice MatchModel_Find(MatchModel* model, const uint8_t* p) {
  MatchModelImpl& m = *model->impl;
  const uint32_t w0 = Cntx1Of(p), w1 = Cntx2Of(p), w2 = ContextWord(p - 8);
  const uint32_t h = w0 ^ Rotl(w1, 17) ^ Rotl(w2, 7);
  const uint32_t bucket = (h ^ (h >> 16)) & 0xFFFF;
  uint32_t n = m.buckets[bucket];
  while (n != 0 && m.nodes[n - 1].key != h) n = m.nodes[n - 1].nextNode;
  if (n == 0) {
    // The new node goes to the head of its bucket's chain; the size after push_back is its index +
    // 1.
    m.nodes.push_back({0, m.buckets[bucket], h});
    n = static_cast<uint32_t>(m.nodes.size());
    m.buckets[bucket] = n;
  }
  MatchChoice choice{0, 0, nullptr};
  uint32_t maxLen = 0;
  for (uint32_t e = m.nodes[n - 1].entries; e != 0; e = m.entries[e - 1].next) {
    const MatchModelImpl::Entry& entry = m.entries[e - 1];
    if (entry.ctx0 != w0 || entry.ctx1 != w1 || entry.ctx2 != w2) continue;
    // Three equal context words already prove 12 bytes, so the first byte compared is the 13th
    // back.
    uint32_t len = 12;
    while (len < kMatchMaxLen) {
      const uint8_t* q = entry.pos - (len + 1);
      if (q < model->bufferStart || *q != *(p - (len + 1))) break;
      len++;
    }
    if (len > maxLen) maxLen = len;
    // The strict comparison lets the newest entry win among equal lengths.
    if (len >= entry.minLen && len > choice.length) choice = {e, len, entry.pos};
  }
  // Added after the walk, so p cannot match itself. Its minLen is one above the longest match
  // found now: after 20 it predicts only from 21; with none found it is 1, which any match passes.
  m.entries.push_back({m.nodes[n - 1].entries, w0, w1, w2, p, static_cast<uint16_t>(maxLen + 1), 1});
  m.nodes[n - 1].entries = static_cast<uint32_t>(m.entries.size());
  return choice;
}

// Returns -1 when the match coded the symbol, and 0 when the caller must still code it, possibly
// after an escape that excluded the wrong prediction.
int MatchModel_Encode(MatchModel* model, uint32_t symbol, const uint8_t* p, ExclusionSet* exclusion) {
  const MatchChoice choice = MatchModel_Find(model, p);
  if (choice.entry == 0) return 0;
  const uint32_t predicted = *choice.pos;
  // An excluded prediction codes nothing; the decoder makes the same test, so both stay in step.
  if (ExclusionSet_Contains(exclusion, predicted)) return 0;
  // Taken only after Find, whose push_back can move the entries.
  MatchModelImpl::Entry& entry = model->impl->entries[choice.entry - 1];
  const EscapeSituation situation{Cntx1Of(p), 1, entry.hits + 1, 1, 9};
  if (symbol == predicted) {
    EscapeEstimator_Encode(model->estimator, false, situation);
    entry.hits++;
    return -1;
  }
  EscapeEstimator_Encode(model->estimator, true, situation);
  // A miss at length 20 makes the entry wait for 20 + kMatchWrongPenalty before it predicts again.
  entry.minLen = static_cast<uint16_t>(choice.length + kMatchWrongPenalty);
  ExclusionSet_Add(exclusion, predicted);
  return 0;
}

// Follows MatchModel_Encode step by step, but reports a hit as 1, not -1. On 0 the symbol is left
// unset.
int MatchModel_Decode(MatchModel* model, uint32_t* symbol, const uint8_t* p, ExclusionSet* exclusion) {
  const MatchChoice choice = MatchModel_Find(model, p);
  if (choice.entry == 0) return 0;
  const uint32_t predicted = *choice.pos;
  if (ExclusionSet_Contains(exclusion, predicted)) return 0;
  MatchModelImpl::Entry& entry = model->impl->entries[choice.entry - 1];
  // Built before hits changes, as in the encoder; a different order would give the estimator
  // another situation.
  const EscapeSituation situation{Cntx1Of(p), 1, entry.hits + 1, 1, 9};
  if (EscapeEstimator_Decode(model->estimator, situation) == kNoEscape) {
    *symbol = predicted;
    entry.hits++;
    return 1;
  }
  ExclusionSet_Add(exclusion, predicted);
  entry.minLen = static_cast<uint16_t>(choice.length + kMatchWrongPenalty);
  return 0;
}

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
