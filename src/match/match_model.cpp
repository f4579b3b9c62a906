#include "match/match_model.h"

#include "match/match_model_fast.h"
#include "match/match_model_impl.h"
#include "support/alloc.h"
#include "support/history_pad.h"

namespace yurn {

namespace {

constexpr uint32_t kMatchOrder = 9;
// The plain walk may spend this much work per lookup on average (plus a start-up allowance),
// and over every window of lookups, before the run switches to the fast search; ordinary text
// stays far below it. The window catches inputs whose lists grow long only later on.
constexpr uint64_t kWorkPerLookup = 12;
constexpr uint64_t kWorkAllowance = uint64_t{1} << 20;
constexpr uint64_t kWindowLookups = uint64_t{1} << 16;
// A wrong prediction at this length or longer wraps minLen.
constexpr uint32_t kWrapsOnWrong = kMinLenRange - kMatchWrongPenalty;

MatchEntry* EntryOf(const MatchModel* model, uint32_t entry) { return MatchModel_EntryAt(model->impl, entry); }

// One right prediction more for an entry, whose record is `e`.
void NoteRightAt(MatchModel* model, uint32_t entry, MatchEntry* e) {
  const uint32_t hits = e->hits & kHitsCount;
  if (hits < kHitsInOverflow - 1) {
    e->hits++;  // below the flags: no carry reaches them
    return;
  }
  KeyedWords* overflow = &model->impl->hitOverflow;
  if (hits == kHitsInOverflow - 1) {
    uint32_t* count = KeyedWords_Make(overflow, entry);
    if (count == nullptr) {
      model->errorCode = kPoolErrorCode;
      return;
    }
    *count = kHitsInOverflow;
    e->hits |= kHitsInOverflow;
    return;
  }
  uint32_t* count = KeyedWords_Find(overflow, entry);
  if (*count < UINT32_MAX - 1) ++*count;  // hits + 1 stays a valid total
}

// The situation of a prediction: one candidate with escape count 1 and total hits + 1.
EscapeSituation PredictionSituation(const uint8_t* p, uint32_t hits) {
  return EscapeSituation{Cntx1Of(p), 1, hits + 1, 1, kMatchOrder};
}

// The work the plain walk may have done by the end of this lookup.
uint64_t PlainWalkLimit(MatchModelImpl* impl) {
  if (impl->forceFastAfter == kNeverSwitch) return UINT64_MAX;
  // The snapshot is taken only when lookups is an exact multiple of the window. With 500000 units
  // of work done at lookup 65536, the window allows 500000 + 12 * 65536 = 1286432, less than the
  // overall 1835008, so the window's limit applies until the next snapshot.
  if (impl->lookups % kWindowLookups == 0) impl->workAtWindow = impl->work;
  const uint64_t overall = kWorkPerLookup * impl->lookups + kWorkAllowance;
  const uint64_t inWindow = impl->workAtWindow + kWorkPerLookup * kWindowLookups;
  return overall < inWindow ? overall : inWindow;
}

bool SwitchToFastSearch(MatchModel* model) {
  MatchModelImpl* impl = model->impl;
  impl->fast = MatchFastSearch_Create(model->bufferStart);
  // Nothing of the plain walk has been released yet, so the caller can still go on with it.
  if (impl->fast == nullptr) return false;
  // The plain walk's lists end here; the fast search links irregular entries afresh.
  ChunkedArray_Free(&impl->entryNext);
  MatchFastSearch_Build(impl->fast, impl, impl->lastPos);
  MatchContextSlots_Free(&impl->contexts);
  return true;
}

MatchFound FindWithFastSearch(MatchModel* model, const uint8_t* p) {
  MatchModelImpl* impl = model->impl;
  const PoolHandle fresh = static_cast<uint32_t>(p - model->bufferStart);
  // Room for the new entry is secured before the search, which is handed its position. Without
  // that room the lookup gives no prediction.
  if (!MatchModel_ReserveEntry(impl, fresh)) {
    model->errorCode = kPoolErrorCode;
    return MatchFound{kNoItem, 0, 0};
  }
  const MatchFound found = MatchFastSearch_Find(impl->fast, impl, p, fresh);
  if (impl->fast->failed != 0) model->errorCode = kPoolErrorCode;
  return found;
}

}  // namespace

MatchModel* MatchModel_Create(FastArith* coder, const uint8_t* bufferStart) {
  auto* model = static_cast<MatchModel*>(AllocClear(sizeof(MatchModel), kAllocClearFlag));
  if (model == nullptr) return nullptr;
  model->coder = coder;
  model->bufferStart = bufferStart;
  auto* impl = static_cast<MatchModelImpl*>(AllocClear(sizeof(MatchModelImpl), kAllocClearFlag));
  model->impl = impl;
  model->estimator = EscapeEstimator_Create(coder);
  // The order matters: the slots are initialised only once impl is known to exist. Both owned
  // pointers are already in the model, so one MatchModel_Free releases whatever was made.
  if (impl == nullptr || !MatchContextSlots_Init(&impl->contexts) || model->estimator == nullptr) {
    MatchModel_Free(model);
    return nullptr;
  }
  return model;
}

void MatchModel_Free(MatchModel* model) {
  if (model == nullptr) return;
  EscapeEstimator_Free(model->estimator);
  MatchModelImpl* impl = model->impl;
  if (impl != nullptr) {
    ChunkedArray_Free(&impl->entries);
    KeyedWords_Free(&impl->hitOverflow);
    ChunkedArray_Free(&impl->entryNext);
    // After a switch the slots are already released; that release reset the struct, so only a null
    // block is left here.
    MatchContextSlots_Free(&impl->contexts);
    MatchFastSearch_Free(impl->fast);
    FreeMem(impl);
  }
  FreeMem(model);
}

MatchFound MatchModel_FindFull(MatchModel* model, const uint8_t* p) {
  MatchModelImpl* impl = model->impl;
  // Both searches read the histories of earlier entries through p's, and an entry is named by
  // its position: a lookup at or behind the latest one (no coder makes it) predicts nothing
  // and is not kept.
  const uint32_t pos = static_cast<uint32_t>(p - model->bufferStart);
  // lastPos starts at 0, so position 0 is refused too, which keeps entry 0 free to mean none.
  if (pos <= impl->lastPos) return MatchFound{kNoItem, 0, 0};
  impl->lastPos = pos;
  impl->lookups++;
  if (impl->fast == nullptr) {
    const bool forced = impl->forceFastAfter != 0 && impl->lookups >= impl->forceFastAfter;
    const uint64_t limit = PlainWalkLimit(impl);
    MatchFound found;
    // When the walk returns false, the same lookup is answered by the fast search, so the switch
    // costs no prediction. lookups and lastPos have already been advanced and are not touched
    // again.
    if (!forced && MatchPlainWalk_Find(impl, model->bufferStart, p, limit, &model->errorCode, &found)) return found;
    if (!SwitchToFastSearch(model)) {
      // No memory for the fast search: carry on with the plain walk, unbounded.
      model->errorCode = kPoolErrorCode;
      // fast is still null after this, so a later lookup that is forced or runs over its limit
      // tries the switch again.
      MatchPlainWalk_Find(impl, model->bufferStart, p, UINT64_MAX, &model->errorCode, &found);
      return found;
    }
  }
  return FindWithFastSearch(model, p);
}

MatchChoice MatchModel_Find(MatchModel* model, const uint8_t* p) {
  const MatchFound found = MatchModel_FindFull(model, p);
  if (found.entry == kNoItem) return MatchChoice{kNoItem, 0, nullptr};
  // The match covers the bytes before the entry's position, so the byte at that position is the
  // one that followed them, and thus the prediction.
  return MatchChoice{found.entry, found.length, model->bufferStart + found.entry};
}

void MatchModel_NoteRight(MatchModel* model, uint32_t entry) { NoteRightAt(model, entry, EntryOf(model, entry)); }


void MatchModel_NoteWrong(MatchModel* model, uint32_t entry, uint32_t length) {
  MatchEntry* e = EntryOf(model, entry);
  e->minLen = static_cast<uint16_t>(length + kMatchWrongPenalty);
  MatchFastSearch* fast = model->impl->fast;
  if (MatchEntry_Irregular(e)) {
    if (fast != nullptr) MatchFastSearch_NoteMinLen(fast, model->impl, entry, length >= kWrapsOnWrong);
  } else if (length >= kWrapsOnWrong) {
    e->hits |= kEntryIrregular;
    if (fast != nullptr) MatchFastSearch_NoteIrregular(fast, model->impl, entry);
  }
}

namespace {

int EncodeWithPrediction(MatchModel* model, uint32_t symbol, const uint8_t* p, ExclusionSet* exclusion) {
  const MatchChoice choice = MatchModel_Find(model, p);
  if (choice.entry == kNoItem) return 0;
  const uint32_t predicted = *choice.pos;
  if (ExclusionSet_Contains(exclusion, predicted)) return 0;
  MatchEntry* e = EntryOf(model, choice.entry);
  const EscapeSituation situation = PredictionSituation(p, MatchModel_HitsAt(model->impl, choice.entry, e));
  if (symbol == predicted) {
    EscapeEstimator_Encode(model->estimator, false, situation);
    NoteRightAt(model, choice.entry, e);
    return -1;
  }
  EscapeEstimator_Encode(model->estimator, true, situation);
  MatchModel_NoteWrong(model, choice.entry, choice.length);
  ExclusionSet_Add(exclusion, predicted);
  return 0;
}

int DecodeWithPrediction(MatchModel* model, uint32_t* symbol, const uint8_t* p, ExclusionSet* exclusion) {
  const MatchChoice choice = MatchModel_Find(model, p);
  if (choice.entry == kNoItem) return 0;
  const uint32_t predicted = *choice.pos;
  if (ExclusionSet_Contains(exclusion, predicted)) return 0;
  MatchEntry* e = EntryOf(model, choice.entry);
  const EscapeSituation situation = PredictionSituation(p, MatchModel_HitsAt(model->impl, choice.entry, e));
  if (EscapeEstimator_Decode(model->estimator, situation) == kNoEscape) {
    *symbol = predicted;
    NoteRightAt(model, choice.entry, e);
    return 1;
  }
  ExclusionSet_Add(exclusion, predicted);
  MatchModel_NoteWrong(model, choice.entry, choice.length);
  return 0;
}

}  // namespace

int MatchModel_Encode(MatchModel* model, uint32_t symbol, const uint8_t* p, ExclusionSet* exclusion) {
  const int coded = EncodeWithPrediction(model, symbol, p, exclusion);
  // The encoder reports success as -1 and the decoder as 1, hence the test against 0.
  model->codedLast = coded != 0;
  return coded;
}

int MatchModel_Decode(MatchModel* model, uint32_t* symbol, const uint8_t* p, ExclusionSet* exclusion) {
  const int decoded = DecodeWithPrediction(model, symbol, p, exclusion);
  model->codedLast = decoded != 0;
  return decoded;
}

uint32_t MatchModel_EntryMinLen(const MatchModel* model, uint32_t entry) { return EntryOf(model, entry)->minLen; }
uint32_t MatchModel_EntryHits(const MatchModel* model, uint32_t entry) { return MatchModel_Hits(model->impl, entry); }

void MatchModel_SwitchAfter(MatchModel* model, uint32_t lookups) {
  // The stored value is the number of the first forced lookup, as 0 there means no forced switch.
  // SwitchAfter(5) stores 6, so at most five lookups use the plain walk; SwitchAfter(0) switches
  // at the first.
  model->impl->forceFastAfter = lookups == UINT32_MAX ? kNeverSwitch : lookups + 1;
}
bool MatchModel_UsesFastSearch(const MatchModel* model) { return model->impl->fast != nullptr; }

uint64_t MatchModel_BytesReserved(const MatchModel* model) {
  const MatchModelImpl* impl = model->impl;
  // After the switch the context slots count as 0 because their block is null. The estimator's
  // memory is not part of the sum.
  uint64_t bytes = sizeof(MatchModel) + sizeof(MatchModelImpl) + ChunkedArray_BytesReserved(&impl->entries) +
                   KeyedWords_BytesReserved(&impl->hitOverflow) +
                   ChunkedArray_BytesReserved(&impl->entryNext) + MatchContextSlots_BytesReserved(&impl->contexts);
  if (impl->fast != nullptr) bytes += MatchFastSearch_BytesReserved(impl->fast);
  return bytes;
}

}  // namespace yurn
