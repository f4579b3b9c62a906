// Entries whose minLen wrapped when they were made. Such an entry, of minLen m, is eligible only
// where the m bytes before it agree with those before the lookup, so it is listed under a hash
// of the W bytes before it, W the longest window not above m (12, 16, 32, ..., 32768); a lookup
// whose deepest match is D probes the windows not above D. A list holds its entries newest
// first. Each node knows how long its entry's history agrees with the next one's, so a walk
// knows every entry's match from the first one's (two histories that agree with a third for
// different lengths agree with each other for the shorter one); jump pointers carry the least
// of those lengths and of the minLens over the span they pass, and whether the lengths fall
// over it, so runs of entries that match alike, or ever less, and cannot win are passed in
// logarithmic time.
#pragma once

#include <cstdint>

#include "support/keyed_words.h"
#include "support/mem_pool.h"

namespace yurn {

constexpr uint32_t kWindowClasses = 13;

struct WindowNode {
  PoolHandle entry;
  PoolHandle next;        // older node of the list
  PoolHandle jump;        // an older node further down, 0 for the end of the list
  uint32_t depth;         // nodes from this one to the end of the list
  uint32_t sharedWithNext;  // common length of the entry's history and the next entry's (capped)
  uint32_t spanShared;    // least sharedWithNext from this node down to jump (not included)
  uint16_t listedMinLen;  // the entry's minLen when listed; it only grows while the entry stays here
  uint16_t spanMinLen;    // least listedMinLen from this node down to jump (not included)
  uint32_t spanFalls;     // 1: sharedWithNext falls strictly from this node down to jump
};

// sharedWithNext of the oldest node: longer than any match.
constexpr uint32_t kSharedWithNone = UINT32_MAX;

struct MatchWindowIndex {
  const uint8_t* bufferStart;
  MemPool* nodes;
  KeyedWords lists;       // by window hash and class
  uint32_t listedClasses; // a bit per window class that any entry was listed under
  bool hashing;           // the window hashes were made
  uint32_t hashedTo;      // offset the window hashes end at
  int32_t failed;
  uint64_t windowHash[kWindowClasses];
  uint64_t windowPower[kWindowClasses];  // base to the power of the window's length
};

// The longest window not above minLen.
uint32_t MatchWindow_Class(uint32_t minLen);
uint32_t MatchWindow_Length(uint32_t windowClass);

void MatchWindowIndex_Init(MatchWindowIndex* index, const uint8_t* bufferStart);
void MatchWindowIndex_Free(MatchWindowIndex* index);
uint64_t MatchWindowIndex_BytesReserved(const MatchWindowIndex* index);
// Puts the window hashes at the bytes before `offset` (offsets only grow): rolled forward over
// a short gap, made afresh over a long one.
void MatchWindowIndex_Seek(MatchWindowIndex* index, uint32_t offset);
// The list an entry made at the offset the hashes are at belongs in by its minLen (entries are
// listed oldest first); null when memory ran out (`failed` is set).
PoolHandle* MatchWindowIndex_ListFor(MatchWindowIndex* index, uint32_t minLen);
// Puts the entry at the head of that list; `shared` is the common length of its history with
// the head entry's (ignored for an empty list).
void MatchWindowIndex_Push(MatchWindowIndex* index, PoolHandle* list, PoolHandle entry, uint32_t minLen,
                           uint32_t shared);
// The newest node listed under the current window of the class, 0 if none.
PoolHandle MatchWindowIndex_Head(const MatchWindowIndex* index, uint32_t windowClass);

inline const WindowNode* MatchWindowIndex_Node(const MatchWindowIndex* index, PoolHandle node) {
  return MemPool_Item<WindowNode>(index->nodes, node);
}

// Walks a list newest first, knowing every entry's match from the first one's: the next
// entry's follows from the current one's and their shared length unless the two are equal
// (then it is measured). A span over which every shared length exceeds the current match
// matches alike; it is passed when no entry in it is eligible at that length or could win.
// Over a span whose shared lengths fall, starting below the current match, the matches fall
// with them; it is passed when its first shared length could not win.
// The visitor gives:
//   bool Done(entry)              no entry from this one on (older) can win;
//   uint32_t Measure(entry)       the entry's exact match;
//   void Try(entry, length)       the entry matches `length` bytes;
//   uint32_t ToBeatOlder(entry)   the length an entry older than this one needs to win.
template <class Visitor>
void MatchWindowIndex_Walk(const MatchWindowIndex* index, PoolHandle head, Visitor& visitor) {
  uint32_t length = 0;
  bool known = false;
  for (PoolHandle node = head; node != 0;) {
    const WindowNode* n = MatchWindowIndex_Node(index, node);
    if (visitor.Done(n->entry)) return;
    if (!known) length = visitor.Measure(n->entry);
    visitor.Try(n->entry, length);
    if (n->spanShared > length && (n->spanMinLen > length || length < visitor.ToBeatOlder(n->entry))) {
      node = n->jump;
      known = true;
    } else if (n->spanFalls != 0 && n->sharedWithNext < length && n->sharedWithNext < visitor.ToBeatOlder(n->entry)) {
      length = n->spanShared;
      node = n->jump;
      known = true;
    } else if (n->sharedWithNext != length) {
      if (n->sharedWithNext < length) length = n->sharedWithNext;
      node = n->next;
      known = true;
    } else {
      node = n->next;
      known = false;
    }
  }
}

}  // namespace yurn
