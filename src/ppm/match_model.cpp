/*
 * Predicts the next byte from an earlier place in the history and codes only whether the
 * prediction holds. MatchModel_Find asks the search for an entry and turns it into a history
 * pointer; the escape estimator then codes a yes or no, and the outcome changes the entry's hits
 * or minLen. Encoder and decoder must make the same tests and updates, or their later predictions
 * part ways.
 */
#include "ppm/match_model.h"

#include "ppm/match_model_reference.h"
#include "support/alloc.h"
#include "support/history_pad.h"

struct MatchModelImpl {
  MatchModelReference* search;
};

namespace {

constexpr uint32_t kMatchOrder = 9;

MatchEntry* EntryOf(const MatchModel* model, uint32_t entry) {
  return MatchModelReference_Entry(model->impl->search, entry);
}

// The situation of a prediction: one candidate with escape count 1 and total hits + 1.
EscapeSituation PredictionSituation(const uint8_t* p, const MatchEntry* entry) {
  return EscapeSituation{Cntx1Of(p), 1, entry->hits + 1, 1, kMatchOrder};
}

// The length that failed plus the penalty becomes minLen, replacing the old value; hits stay as
// they are.
void RecordWrong(MatchEntry* entry, uint32_t length) {
  entry->minLen = static_cast<uint16_t>(length + kMatchWrongPenalty);
}

}  // namespace

MatchModel* MatchModel_Create(FastArith* coder, const uint8_t* bufferStart) {
  auto* model = static_cast<MatchModel*>(AllocClear(sizeof(MatchModel), kAllocClearFlag));
  if (model == nullptr) return nullptr;
  model->coder = coder;
  model->bufferStart = bufferStart;
  model->impl = static_cast<MatchModelImpl*>(AllocClear(sizeof(MatchModelImpl), kAllocClearFlag));
  if (model->impl != nullptr) model->impl->search = MatchModelReference_Create(bufferStart);
  model->estimator = EscapeEstimator_Create(coder);
  // Any of the parts may be missing here; MatchModel_Free checks impl before it reaches for the
  // search inside.
  if (model->impl == nullptr || model->impl->search == nullptr || model->estimator == nullptr) {
    MatchModel_Free(model);
    return nullptr;
  }
  return model;
}

void MatchModel_Free(MatchModel* model) {
  if (model == nullptr) return;
  EscapeEstimator_Free(model->estimator);
  if (model->impl != nullptr) MatchModelReference_Free(model->impl->search);
  FreeMem(model->impl);
  FreeMem(model);
}

MatchChoice MatchModel_Find(MatchModel* model, const uint8_t* p) {
  MatchModelReference* search = model->impl->search;
  const MatchLookup found = MatchModelReference_Find(search, p);
  // Copied only when set, so a later search without an error does not wipe an earlier one.
  if (search->errorCode != 0) model->errorCode = search->errorCode;
  if (found.entry == kNoItem) return MatchChoice{kNoItem, 0, nullptr};
  return MatchChoice{found.entry, found.length, model->bufferStart + EntryOf(model, found.entry)->pos};
}

int MatchModel_Encode(MatchModel* model, uint32_t symbol, const uint8_t* p, ExclusionSet* exclusion) {
  const MatchChoice choice = MatchModel_Find(model, p);
  if (choice.entry == kNoItem) return 0;
  const uint32_t predicted = *choice.pos;
  // Returning 0 here codes nothing at all, so the decoder has to make the same test at the same
  // point.
  if (ExclusionSet_Contains(exclusion, predicted)) return 0;
  MatchEntry* entry = EntryOf(model, choice.entry);
  // Taken before hits changes: an entry with 3 hits is estimated with escape count 1 and total 4.
  const EscapeSituation situation = PredictionSituation(p, entry);
  if (symbol == predicted) {
    EscapeEstimator_Encode(model->estimator, false, situation);
    entry->hits++;
    return -1;
  }
  EscapeEstimator_Encode(model->estimator, true, situation);
  RecordWrong(entry, choice.length);
  ExclusionSet_Add(exclusion, predicted);
  return 0;
}

int MatchModel_Decode(MatchModel* model, uint32_t* symbol, const uint8_t* p, ExclusionSet* exclusion) {
  const MatchChoice choice = MatchModel_Find(model, p);
  if (choice.entry == kNoItem) return 0;
  const uint32_t predicted = *choice.pos;
  if (ExclusionSet_Contains(exclusion, predicted)) return 0;
  MatchEntry* entry = EntryOf(model, choice.entry);
  // The decision must be decoded under the counts the encoder used, so hits grows only afterwards.
  if (EscapeEstimator_Decode(model->estimator, PredictionSituation(p, entry)) == kNoEscape) {
    *symbol = predicted;
    entry->hits++;
    return 1;
  }
  ExclusionSet_Add(exclusion, predicted);
  RecordWrong(entry, choice.length);
  return 0;
}

uint32_t MatchModel_EntryMinLen(const MatchModel* model, uint32_t entry) { return EntryOf(model, entry)->minLen; }
uint32_t MatchModel_EntryHits(const MatchModel* model, uint32_t entry) { return EntryOf(model, entry)->hits; }
