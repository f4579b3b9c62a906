#include "match/match_common_length.h"

#include "match/match_model_impl.h"
#include "support/alloc.h"

namespace yurn {

namespace {

inline uint32_t SlotOf(uint32_t key) { return (key * 0x9E3779B1u) >> (32 - kMatchMemoBits); }

// min(common length, limit) of the histories before older and newer, `known` bytes agreeing.
// A pair at a distance met before is extended from the stored one: only the bytes between
// the two newer positions are compared, and those before the stored length when it was a
// lower bound.
uint32_t UpTo(MatchCommonLengths* lengths, uint32_t older, uint32_t newer, uint32_t known, uint32_t limit) {
  const uint8_t* start = lengths->bufferStart;
  const uint32_t distance = newer - older;
  MatchDiagonal* diagonal = &lengths->diagonals[SlotOf(distance)];
  uint32_t length;
  if (diagonal->distance == distance && newer >= diagonal->newer) {
    const uint32_t gap = newer - diagonal->newer;
    length = known >= gap ? gap : MatchCommonLengthFrom(start, start + older, start + newer, known, gap);
    if (length == gap) {
      length += diagonal->agreeing;
      if (diagonal->exact == 0 && length < limit)
        length = MatchCommonLengthFrom(start, start + older, start + newer, length, limit);
    }
    if (length > limit) length = limit;
  } else {
    length = MatchCommonLengthFrom(start, start + older, start + newer, known, limit);
  }
  // Below the limit the comparison ended at a difference or at the start of the history.
  const uint32_t exact = length < limit ? 1 : 0;
  if (exact != 0 || diagonal->distance != distance || diagonal->exact == 0 || newer != diagonal->newer)
    *diagonal = MatchDiagonal{distance, newer, length, exact};
  return length;
}

}  // namespace

bool MatchCommonLengths_Init(MatchCommonLengths* lengths, const uint8_t* bufferStart) {
  lengths->bufferStart = bufferStart;
  lengths->diagonals =
      static_cast<MatchDiagonal*>(AllocClear(sizeof(MatchDiagonal) << kMatchMemoBits, kAllocClearFlag));
  lengths->olderMemos =
      static_cast<MatchOlderMemo*>(AllocClear(sizeof(MatchOlderMemo) << kMatchMemoBits, kAllocClearFlag));
  return lengths->diagonals != nullptr && lengths->olderMemos != nullptr;
}

void MatchCommonLengths_Free(MatchCommonLengths* lengths) {
  FreeMem(lengths->diagonals);
  FreeMem(lengths->olderMemos);
  lengths->diagonals = nullptr;
  lengths->olderMemos = nullptr;
}

uint64_t MatchCommonLengths_BytesReserved() {
  return (sizeof(MatchDiagonal) + sizeof(MatchOlderMemo)) << kMatchMemoBits;
}

uint32_t MatchCommonLengths_Exact(MatchCommonLengths* lengths, uint32_t older, uint32_t newer, uint32_t known,
                                  uint32_t limit) {
  MatchOlderMemo* memo = &lengths->olderMemos[SlotOf(older)];
  uint32_t length;
  if (memo->older == older && memo->newer < newer) {
    // older agrees with memo->newer for exactly L bytes; memo->newer agrees with newer for K.
    // K < L: the difference at K + 1 separates older from newer too; K > L: older differs
    // from both at L + 1 (or its history ends there); K = L: at least L agree.
    const uint32_t agreed = memo->agreeing;
    const uint32_t between = UpTo(lengths, memo->newer, newer, 0, agreed + 1);
    if (between < agreed) {
      length = between;
    } else if (between > agreed) {
      length = agreed;
    } else {
      length = UpTo(lengths, older, newer, agreed > known ? agreed : known, limit);
    }
    if (length > limit) length = limit;
  } else {
    length = UpTo(lengths, older, newer, known, limit);
  }
  *memo = MatchOlderMemo{older, newer, length};
  return length;
}

uint32_t MatchCommonLengths_Capped(MatchCommonLengths* lengths, uint32_t older, uint32_t newer, uint32_t limit) {
  // The memory by older position holds exact lengths only; a capped one stays out of it.
  return UpTo(lengths, older, newer, 0, limit);
}

}  // namespace yurn
