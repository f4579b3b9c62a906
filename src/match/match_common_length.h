// Exact common lengths of two histories (how many bytes agree going backwards from two
// positions), remembered so that the fast search never compares the same bytes twice in a row.
// Two memories: by distance (a later pair at the same distance extends a stored one) and by
// the older position (its length against an earlier newer position bounds the new one).
#pragma once

#include <cstdint>

namespace yurn {

// The histories before newer - distance and newer agree for `agreeing` bytes; `exact` when
// that is their whole common length (otherwise at least that much).
struct MatchDiagonal {
  uint32_t distance;  // 0 = unused
  uint32_t newer;
  uint32_t agreeing;
  uint32_t exact;
};

// The history before `older` agrees with the one before `newer` for exactly `agreeing` bytes.
struct MatchOlderMemo {
  uint32_t older;     // 0 = unused
  uint32_t newer;
  uint32_t agreeing;
};

constexpr uint32_t kMatchMemoBits = 12;

struct MatchCommonLengths {
  const uint8_t* bufferStart;
  MatchDiagonal* diagonals;    // 1 << kMatchMemoBits slots
  MatchOlderMemo* olderMemos;  // 1 << kMatchMemoBits slots
};

bool MatchCommonLengths_Init(MatchCommonLengths* lengths, const uint8_t* bufferStart);
void MatchCommonLengths_Free(MatchCommonLengths* lengths);
uint64_t MatchCommonLengths_BytesReserved();
// The common length of the histories before the offsets older < newer, of which `known`
// bytes are known to agree; `limit` must be at least the true length, which is returned.
uint32_t MatchCommonLengths_Exact(MatchCommonLengths* lengths, uint32_t older, uint32_t newer, uint32_t known,
                                  uint32_t limit);
// min(common length, limit) of the histories before the offsets older < newer, for any limit.
uint32_t MatchCommonLengths_Capped(MatchCommonLengths* lengths, uint32_t older, uint32_t newer, uint32_t limit);

}  // namespace yurn
