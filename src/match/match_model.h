// Order-12 match model: every position is remembered under a hash of the twelve bytes before
// it. At a new position the earlier positions with the same twelve bytes are compared
// backwards with the current history; the longest eligible match (length >= its minLen)
// predicts the byte that followed it, and whether the prediction is right is coded through
// the model's own EscapeEstimator. A wrong prediction is excluded for the lower orders.
#pragma once

#include <cstdint>

#include "coding/fast_arith.h"
#include "ppm/escape_estimator.h"
#include "ppm/exclusion_set.h"

namespace yurn {

constexpr uint32_t kMatchMaxLen = 99999;
constexpr uint32_t kMatchWrongPenalty = 10;

struct MatchModelImpl;  // storage of the entries and the search structures

struct MatchModel {
  int32_t errorCode;          // 0; 9 once an allocation failed
  FastArith* coder;           // not owned
  EscapeEstimator* estimator; // owned
  const uint8_t* bufferStart; // first byte of the history pad: backward comparisons stop here
  MatchModelImpl* impl;       // owned
  bool codedLast;             // the last Encode or Decode coded its byte by a right prediction
};

// The result of a lookup: the chosen entry's predicted byte position, its match length, and
// the handle through which its minLen and hits are updated.
struct MatchChoice {
  uint32_t entry;             // 0 = none
  uint32_t length;
  const uint8_t* pos;         // the position of the chosen entry; *pos is the prediction
};

MatchModel* MatchModel_Create(FastArith* coder, const uint8_t* bufferStart);
void MatchModel_Free(MatchModel* model);
// Chooses an earlier entry for position p and inserts p.
MatchChoice MatchModel_Find(MatchModel* model, const uint8_t* p);
// -1 when the symbol was coded (prediction right); 0 otherwise.
int MatchModel_Encode(MatchModel* model, uint32_t symbol, const uint8_t* p, ExclusionSet* exclusion);
// 1 with *symbol set when decoded; 0 otherwise.
int MatchModel_Decode(MatchModel* model, uint32_t* symbol, const uint8_t* p, ExclusionSet* exclusion);
// Whether the last Encode or Decode coded its byte: inside a long match the next byte is
// likely coded by the prediction as well. Only a hint for the order in which work is done.
inline bool MatchModel_CodedLast(const MatchModel* model) { return model->codedLast; }

// Bytes held by the model's pools and tables, for memory reports and budgets.
uint64_t MatchModel_BytesReserved(const MatchModel* model);

// Inspection of an entry chosen by MatchModel_Find, for tests and reports.
uint32_t MatchModel_EntryMinLen(const MatchModel* model, uint32_t entry);
uint32_t MatchModel_EntryHits(const MatchModel* model, uint32_t entry);

}  // namespace yurn
