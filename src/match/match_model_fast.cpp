#include "match/match_model_fast.h"

#include <cstring>

#include "support/alloc.h"

namespace yurn {

namespace {

constexpr uint32_t kSkipMark = 0x80000000u;  // in a state's oldest-entry word: failed, skip to the state below the mark
constexpr uint32_t kCappedDepth = kMatchMaxLen;
constexpr uint32_t kClusterDepth = kAllEligibleLen;

// --- entries relisted after a wrong prediction wrapped their minLen -----------------------

// Relisted entries are listed per context and per class of their minLen (4096 lengths a
// class), so a lookup visits only the classes its deepest match can reach. The class each
// is listed under is kept in a table by entry.
constexpr uint32_t kMinLenClassShift = 12;

uint32_t MinLenClass(uint32_t minLen) { return minLen >> kMinLenClassShift; }
uint32_t ListedClass(const MatchFastSearch* fast, PoolHandle entry) {
  return *KeyedWords_Find(&fast->relistedClasses, entry);
}
uint64_t RelistedKey(uint32_t hash, uint32_t minLenClass) {
  return (static_cast<uint64_t>(minLenClass + 1) << 32) | hash;
}

// Links a relisted entry into the list of its context and minLen class (newest first).
void LinkRelisted(MatchFastSearch* fast, MatchModelImpl* impl, PoolHandle entry) {
  MatchEntry* e = MatchModel_EntryAt(impl, entry);
  if (!MatchModel_ReserveNext(impl, entry)) {
    fast->failed = 1;
    return;
  }
  const uint32_t minLenClass = MinLenClass(e->minLen);
  uint32_t* listedClass = KeyedWords_Make(&fast->relistedClasses, entry);
  PoolHandle* link = KeyedWords_Make(&fast->relisted, RelistedKey(MatchHash(fast->bufferStart + entry), minLenClass));
  if (listedClass == nullptr || link == nullptr) {
    fast->failed = 1;
    return;
  }
  while (*link > entry) link = &MatchModel_EntryNext(impl, *link);
  MatchModel_EntryNext(impl, entry) = *link;
  *link = entry;
  *listedClass = minLenClass;
  fast->relistedClassMask |= 1u << minLenClass;
  e->hits |= kEntryIrregular | kEntryRelisted;
}

void UnlinkRelisted(MatchFastSearch* fast, MatchModelImpl* impl, PoolHandle entry) {
  const uint64_t key = RelistedKey(MatchHash(fast->bufferStart + entry), ListedClass(fast, entry));
  PoolHandle* link = KeyedWords_Find(&fast->relisted, key);
  while (link != nullptr && *link != 0 && *link != entry) link = &MatchModel_EntryNext(impl, *link);
  if (link != nullptr && *link == entry) *link = MatchModel_EntryNext(impl, entry);
}

// --- the automaton, with the search's fields kept right across clones -------------------

[[gnu::always_inline]] inline void ReadUpTo(MatchFastSearch* fast, uint32_t offset) {
  SuffixAutomaton* sam = fast->sam;
  while (sam->length < offset && sam->failed == 0) {
    const uint32_t byte = fast->bufferStart[sam->length];
    const SamExtension step = SuffixAutomaton_Extend(sam);
    if (step.clone != 0) {
      // The clone's subtree is the split state's plus the new (empty) leaf: same oldest entry,
      // and a failed split state means a failed clone (shorter, same oldest entry).
      // Same for the newest entry, which the clone needs if one of the two depths lies in it:
      // only if it is at least 65535 long.
      SamNode* clone = Sam_Node(sam, step.clone);
      clone->entries = Sam_Entries(sam, step.split);
      if (step.linkLen >= kClusterDepth && !Sam_SetNewest(sam, step.clone, Sam_Newest(sam, step.split)))
        sam->failed = 1;
      SamTracker_NoteClone(&fast->cluster, step);
      SamTracker_NoteClone(&fast->capped, step);
    }
    if (sam->failed != 0) break;
    if (step.linkLen < kClusterDepth && sam->length >= kCappedDepth) {
      // No earlier repeat of 65535 bytes: both suffixes lie in the new leaf.
      fast->cluster.state = sam->last;
      fast->capped.state = sam->last;
    } else {
      SamTracker_Advance(&fast->cluster, sam, step, byte);
      SamTracker_Advance(&fast->capped, sam, step, byte);
    }
  }
  if (sam->failed != 0) fast->failed = 1;
}

// Marks the empty states above the new leaf as holding `entry`, and returns the first state
// that already held an entry (0 if none): the deepest common suffix with any earlier entry.
[[gnu::always_inline]] inline SamHandle TakeInLeaf(MatchFastSearch* fast, PoolHandle entry) {
  SuffixAutomaton* sam = fast->sam;
  SamHandle v = sam->last;
  if (v == entry + 1) {
    // The leaf of the prefix just read: nothing has written its words, and its oldest entry is
    // the one its prefix length names, a bit of its own. So is its newest while the 65535 bytes
    // before it never occurred before (the cluster state is the leaf); the search then stays
    // below 65535 bytes, where nothing reads newest entries, and it may be set now.
    Sam_SetLeafBits(sam, v, fast->cluster.state == v);
    v = sam->lastLink;
  }
  while (v != 0) {
    if (Sam_Entries(sam, v) != 0) return v;
    if (!Sam_SetEntries(sam, v, entry)) {
      fast->failed = 1;
      return 0;
    }
    v = Sam_Link(sam, v);
  }
  return 0;
}

// Stores an entry's cluster link, carving links up to it; false when memory ran out.
bool SetClusterLink(MatchFastSearch* fast, PoolHandle entry, PoolHandle older) {
  if (fast->clusterLinks == nullptr) {
    if (older == 0) return true;
    fast->clusterLinks = MemPool_Create(sizeof(PoolHandle), kPoolBlockItems, kPoolBlockItems);
    if (fast->clusterLinks == nullptr) return false;
    fast->clusterBase = entry - 1;
  }
  while (fast->clusterLinks->carved < entry - fast->clusterBase) {
    if (MemPool_Alloc(fast->clusterLinks, true) == kNoItem) return false;
  }
  *MemPool_Item<PoolHandle>(fast->clusterLinks, entry - fast->clusterBase) = older;
  return true;
}

PoolHandle ClusterLinkOf(const MatchFastSearch* fast, PoolHandle entry) {
  if (fast->clusterLinks == nullptr || entry <= fast->clusterBase) return 0;
  return *MemPool_Item<PoolHandle>(fast->clusterLinks, entry - fast->clusterBase);
}

uint32_t ExactCommonLength(MatchFastSearch* fast, uint32_t older, uint32_t newer, uint32_t known, uint32_t limit) {
  return MatchCommonLengths_Exact(&fast->lengths, older, newer, known, limit);
}

void ListByWindow(MatchFastSearch* fast, MatchModelImpl* impl, PoolHandle entry) {
  const MatchEntry* e = MatchModel_EntryAt(impl, entry);
  PoolHandle* list = MatchWindowIndex_ListFor(&fast->windows, e->minLen);
  if (list != nullptr) {
    // Lengths from 65535 on all compare alike with the matches a listed entry can win with.
    const uint32_t shared =
        *list == 0 ? 0
                   : MatchCommonLengths_Capped(
                         &fast->lengths, MatchWindowIndex_Node(&fast->windows, *list)->entry, entry, kAllEligibleLen);
    MatchWindowIndex_Push(&fast->windows, list, entry, e->minLen, shared);
  }
  if (fast->windows.failed != 0) fast->failed = 1;
}

[[gnu::always_inline]] inline void FileEntry(MatchFastSearch* fast, MatchModelImpl* impl, PoolHandle entry) {
  MatchEntry* e = MatchModel_EntryAt(impl, entry);
  SuffixAutomaton* sam = fast->sam;
  const SamHandle cluster = fast->cluster.state;
  if (cluster == sam->last && cluster == entry + 1) {
    // The 65535 bytes before the entry never occurred before: it is the first entry of its
    // leaf, whose newest entry it names by a bit (set as the leaf was taken in).
    if (!SetClusterLink(fast, entry, 0)) {
      fast->failed = 1;
      return;
    }
  } else if (cluster != 0) {
    if (!SetClusterLink(fast, entry, Sam_Newest(sam, cluster)) || !Sam_SetNewest(sam, cluster, entry)) {
      fast->failed = 1;
      return;
    }
  }
  // Without repeats of 65535 bytes both states are the new leaf: one write does.
  if (fast->capped.state != 0 && fast->capped.state != cluster && !Sam_SetNewest(sam, fast->capped.state, entry)) {
    fast->failed = 1;
    return;
  }
  if (MatchEntry_Irregular(e) && fast->unlistedFrom == 0) fast->unlistedFrom = entry;
}

// Entries irregular from the start are listed by window only when a lookup first needs them,
// oldest first: inputs whose long repeats never meet a shorter match make no lists at all.
void ListPendingByWindow(MatchFastSearch* fast, MatchModelImpl* impl, uint32_t before) {
  if (fast->unlistedFrom == 0) return;
  for (PoolHandle h = fast->unlistedFrom; h < before && fast->failed == 0; ++h) {
    const MatchEntry* e = MatchModel_EntryAt(impl, h);
    // An entry relisted meanwhile is found through its other list.
    if (!MatchEntry_Exists(e) || (e->hits & (kEntryIrregular | kEntryRelisted)) != kEntryIrregular) continue;
    MatchWindowIndex_Seek(&fast->windows, h);
    ListByWindow(fast, impl, h);
  }
  fast->unlistedFrom = 0;
}

// --- the three kinds of candidates -------------------------------------------------------

// Deepest state at or above `from` (below kAllEligibleLen) whose oldest entry is eligible
// there; that entry matches exactly the state's len.
MatchFound RegularCandidate(MatchFastSearch* fast, MatchModelImpl* impl, SamHandle from) {
  SuffixAutomaton* sam = fast->sam;
  SamHandle v = from;
  for (;;) {
    // Skip failed states, halving the skip paths as they are walked.
    // (A marked state already holds its words in a node: rewriting its mark cannot fail.)
    uint32_t entries = Sam_Entries(sam, v);
    while ((entries & kSkipMark) != 0) {
      const SamHandle up = entries & ~kSkipMark;
      const uint32_t above = Sam_Entries(sam, up);
      if ((above & kSkipMark) != 0) Sam_SetEntries(sam, v, above);
      v = up;
      entries = above;
    }
    const uint32_t len = Sam_Len(sam, v);
    if (len < kMatchContextBytes) return MatchFound{0, 0, 0};
    const MatchEntry* oldest = MatchModel_EntryAt(impl, entries);
    if (!MatchEntry_Irregular(oldest) && oldest->minLen <= len) return MatchFound{entries, len, 0};
    const SamHandle failed = v;
    v = Sam_Link(sam, v);
    if (!Sam_SetEntries(sam, failed, kSkipMark | v)) {
      fast->failed = 1;
      return MatchFound{0, 0, 0};
    }
  }
}

// False when the histories before the positions a (older) and b certainly agree for fewer
// than `need` bytes (need >= 8): a is too near the start, or the eight bytes ending `need`
// bytes back differ.
bool MaySharePastLength(const uint8_t* bufferStart, const uint8_t* a, const uint8_t* b, uint32_t need) {
  if (static_cast<uint32_t>(a - bufferStart) < need) return false;
  uint64_t x;
  uint64_t y;
  std::memcpy(&x, a - need, 8);
  std::memcpy(&y, b - need, 8);
  return x == y;
}

// The length an entry needs to beat the best so far: longer wins, the newer of equal lengths.
uint32_t LengthToBeat(const MatchFound* best, PoolHandle entry) {
  return best->entry > entry ? best->length + 1 : best->length;
}

// An irregular entry that matches `length` bytes becomes the best if it is eligible and beats it.
void TryIrregular(const MatchEntry* e, PoolHandle w, uint32_t length, MatchFound* best) {
  const uint32_t need = e->minLen < kMatchContextBytes ? kMatchContextBytes : e->minLen;
  if (length >= need && length >= LengthToBeat(best, w)) {
    best->entry = w;
    best->length = length;
  }
}

// The visitor of a window list: entries listed there and not relisted, against the best so far.
struct WindowVisitor {
  MatchFastSearch* fast;
  MatchModelImpl* impl;
  uint32_t offset;
  uint32_t deepest;
  MatchFound* best;

  bool Done(PoolHandle entry) const { return best->length == deepest && best->entry > entry; }
  uint32_t Measure(PoolHandle entry) const {
    return ExactCommonLength(fast, entry, offset, 0, deepest);
  }
  void Try(PoolHandle entry, uint32_t length) const {
    const MatchEntry* e = MatchModel_EntryAt(impl, entry);
    // A relisted entry is tried from its other list.
    if ((e->hits & kEntryRelisted) == 0) TryIrregular(e, entry, length, best);
  }
  uint32_t ToBeatOlder(PoolHandle entry) const { return best->entry >= entry ? best->length + 1 : best->length; }
};

// Entries whose minLen wrapped can be eligible below the match they had: those listed by
// window, then those relisted by context, each list newest first. In a list only entries newer
// than a best of length `deepest` can win.
void IrregularCandidates(MatchFastSearch* fast, MatchModelImpl* impl, const uint8_t* p, uint32_t deepest,
                         MatchFound* best) {
  const uint32_t offset = static_cast<uint32_t>(p - fast->bufferStart);
  ListPendingByWindow(fast, impl, offset);
  if (fast->windows.hashing) {
    MatchWindowIndex_Seek(&fast->windows, offset);
    WindowVisitor visitor{fast, impl, offset, deepest, best};
    for (uint32_t windowClass = 0; windowClass < kWindowClasses && MatchWindow_Length(windowClass) <= deepest;
         ++windowClass)
      MatchWindowIndex_Walk(&fast->windows, MatchWindowIndex_Head(&fast->windows, windowClass), visitor);
  }
  if (fast->relisted.count == 0) return;
  const uint32_t hash = MatchHash(p);
  for (uint32_t minLenClass = 0; minLenClass <= MinLenClass(deepest); ++minLenClass) {
    if ((fast->relistedClassMask >> minLenClass & 1) == 0) continue;  // no lists of the class
    const PoolHandle* head = KeyedWords_Find(&fast->relisted, RelistedKey(hash, minLenClass));
    if (head == nullptr) continue;
    for (PoolHandle w = *head; w != 0; w = MatchModel_EntryNext(impl, w)) {
      if (best->length == deepest && best->entry > w) break;
      const MatchEntry* e = MatchModel_EntryAt(impl, w);
      const uint32_t need = e->minLen < kMatchContextBytes ? kMatchContextBytes : e->minLen;
      const uint32_t toBeat = LengthToBeat(best, w);
      const uint32_t least = need > toBeat ? need : toBeat;
      if (least > deepest || !MaySharePastLength(fast->bufferStart, fast->bufferStart + w, p, least)) continue;
      TryIrregular(e, w, ExactCommonLength(fast, w, offset, 0, deepest), best);
    }
  }
}

// The entries matching `deepest` bytes at the previous offset, newest first, are the chain
// from the entry chosen there; the entry after the first of them whose next byte is this
// offset's previous byte matches deepest + 1 here, and is the newest to do so when every
// offset since that entry has an entry of its own. 0 when that does not apply.
PoolHandle ExtendedNewestOfDeepest(MatchFastSearch* fast, MatchModelImpl* impl, uint32_t offset, uint32_t deepest) {
  if (fast->lastNewestOfDeepest == 0 || fast->lastOffset + 1 != offset || fast->lastDeepest + 1 != deepest) return 0;
  const uint32_t previous = fast->lastOffset;
  const uint8_t byte = fast->bufferStart[previous];
  for (PoolHandle i = fast->lastNewestOfDeepest; i != 0; i = ClusterLinkOf(fast, i)) {
    if (i + 1 < fast->consecutiveFrom) return 0;
    if (i < fast->lastDeepest ||
        ExactCommonLength(fast, i, previous, kClusterDepth, fast->lastDeepest) != fast->lastDeepest)
      continue;
    if (fast->bufferStart[i] != byte) continue;
    return MatchEntry_Exists(MatchModel_EntryAt(impl, i + 1)) ? i + 1 : 0;
  }
  return 0;
}

// Every entry matching at least 65535 bytes is eligible: the newest of those matching
// `deepest` bytes, among the entries sharing the 65535 bytes before p.
MatchFound NewestOfDeepest(MatchFastSearch* fast, MatchModelImpl* impl, const uint8_t* p, uint32_t deepest) {
  const uint32_t offset = static_cast<uint32_t>(p - fast->bufferStart);
  const PoolHandle extended = ExtendedNewestOfDeepest(fast, impl, offset, deepest);
  if (extended != 0) return MatchFound{extended, deepest, 0};
  for (PoolHandle i = Sam_Newest(fast->sam, fast->cluster.state); i != 0;) {
    if (i >= deepest && ExactCommonLength(fast, i, offset, kClusterDepth, deepest) == deepest)
      return MatchFound{i, deepest, 0};
    i = ClusterLinkOf(fast, i);
  }
  return MatchFound{0, 0, 0};
}

void NoteLookup(MatchFastSearch* fast, uint32_t offset, uint32_t deepest, PoolHandle newestOfDeepest) {
  if (fast->lastOffset + 1 != offset || fast->consecutiveFrom == 0) fast->consecutiveFrom = offset;
  fast->lastOffset = offset;
  fast->lastDeepest = deepest;
  fast->lastNewestOfDeepest = newestOfDeepest;
}

}  // namespace

MatchFastSearch* MatchFastSearch_Create(const uint8_t* bufferStart) {
  auto* fast = static_cast<MatchFastSearch*>(AllocClear(sizeof(MatchFastSearch), kAllocClearFlag));
  if (fast == nullptr) return nullptr;
  fast->bufferStart = bufferStart;
  fast->cluster.depth = kClusterDepth;
  fast->capped.depth = kCappedDepth;
  MatchWindowIndex_Init(&fast->windows, bufferStart);
  fast->sam = SuffixAutomaton_Create(bufferStart);
  if (!MatchCommonLengths_Init(&fast->lengths, bufferStart) || fast->sam == nullptr) {
    MatchFastSearch_Free(fast);
    return nullptr;
  }
  return fast;
}

void MatchFastSearch_Free(MatchFastSearch* fast) {
  if (fast == nullptr) return;
  SuffixAutomaton_Free(fast->sam);
  if (fast->clusterLinks != nullptr) MemPool_Destroy(fast->clusterLinks);
  KeyedWords_Free(&fast->relisted);
  KeyedWords_Free(&fast->relistedClasses);
  MatchCommonLengths_Free(&fast->lengths);
  MatchWindowIndex_Free(&fast->windows);
  FreeMem(fast);
}

uint64_t MatchFastSearch_BytesReserved(const MatchFastSearch* fast) {
  return sizeof(MatchFastSearch) + MatchCommonLengths_BytesReserved() + MemPool_BytesReserved(fast->clusterLinks) +
         SuffixAutomaton_BytesReserved(fast->sam) +
         KeyedWords_BytesReserved(&fast->relisted) + KeyedWords_BytesReserved(&fast->relistedClasses) +
         MatchWindowIndex_BytesReserved(&fast->windows);
}

void MatchFastSearch_Build(MatchFastSearch* fast, MatchModelImpl* impl, uint32_t endPos) {
  const uint64_t reserved = static_cast<uint64_t>(impl->entries.chunkCount) << kChunkShift;
  for (PoolHandle h = 1; h < endPos && h < reserved && fast->failed == 0; ++h) {
    if (!MatchEntry_Exists(MatchModel_EntryAt(impl, h))) continue;
    ReadUpTo(fast, h);
    if (fast->failed != 0) break;
    TakeInLeaf(fast, h);
    FileEntry(fast, impl, h);
  }
}

MatchFound MatchFastSearch_Find(MatchFastSearch* fast, MatchModelImpl* impl, const uint8_t* p, PoolHandle fresh) {
  MatchFound found = {0, 0, 0};
  ReadUpTo(fast, static_cast<uint32_t>(p - fast->bufferStart));
  if (fast->failed != 0) return found;
  const SamHandle deepestState = TakeInLeaf(fast, fresh);
  const uint32_t deepest = deepestState == 0 ? 0 : Sam_Len(fast->sam, deepestState);
  PoolHandle newestOfDeepest = 0;
  if (deepest >= kMatchContextBytes) {
    if (deepest >= kMatchMaxLen) {
      found = MatchFound{Sam_Newest(fast->sam, fast->capped.state), kMatchMaxLen, 0};
    } else if (deepest >= kAllEligibleLen) {
      found = NewestOfDeepest(fast, impl, p, deepest);
      newestOfDeepest = found.entry;
    } else {
      found = RegularCandidate(fast, impl, deepestState);
      IrregularCandidates(fast, impl, p, deepest, &found);
    }
    found.maxLen = deepest < kMatchMaxLen ? deepest : kMatchMaxLen;
  }
  MatchEntry* e = MatchModel_EntryAt(impl, fresh);
  e->hits = MatchEntry_FirstHits(found.maxLen);
  e->minLen = static_cast<uint16_t>(found.maxLen + 1);
  FileEntry(fast, impl, fresh);
  NoteLookup(fast, fresh, deepest, newestOfDeepest);
  return found;
}

void MatchFastSearch_NoteIrregular(MatchFastSearch* fast, MatchModelImpl* impl, PoolHandle entry) {
  LinkRelisted(fast, impl, entry);
}

void MatchFastSearch_NoteMinLen(MatchFastSearch* fast, MatchModelImpl* impl, PoolHandle entry, bool wrapped) {
  const MatchEntry* e = MatchModel_EntryAt(impl, entry);
  if ((e->hits & kEntryRelisted) == 0) {
    // Listed by window: a minLen that grew leaves the entry findable there; one that wrapped
    // may need fewer bytes than its window.
    if (wrapped) LinkRelisted(fast, impl, entry);
    return;
  }
  if (MinLenClass(e->minLen) == ListedClass(fast, entry)) return;
  UnlinkRelisted(fast, impl, entry);
  LinkRelisted(fast, impl, entry);
}

}  // namespace yurn
