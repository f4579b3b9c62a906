#include "match/match_window_index.h"

namespace yurn {


namespace {

constexpr uint32_t kShortestWindow = 12;
constexpr uint32_t kFirstDoubledWindowShift = 4;  // windows of 16, 32, ... bytes
constexpr uint64_t kHashBase = 0x100000001B3ull;
// Rolling costs a step per window and byte, making afresh a step per byte of all windows.
constexpr uint32_t kLongestRolledGap = 4096;

// The hash of a window is the sum of (byte + 1) * base^age over its bytes, age 0 for the most
// recent; bytes before the buffer count as 0 (no eligible entry's window reaches them).
uint64_t PowerOfBase(uint32_t exponent) {
  uint64_t result = 1;
  for (uint32_t i = 0; i < exponent; ++i) result *= kHashBase;
  return result;
}

// Horner's rule from the oldest byte to the newest, modulo 2^64. Near the buffer start only the
// `offset` bytes that exist take part.
uint64_t WindowHashFrom(const uint8_t* bufferStart, uint32_t offset, uint32_t length) {
  uint64_t hash = 0;
  const uint32_t available = offset < length ? offset : length;
  for (uint32_t age = available; age-- > 0;) hash = hash * kHashBase + bufferStart[offset - 1 - age] + 1u;
  return hash;
}

// Mixing in the class separates windows of different lengths, which share one table. A result of 0
// becomes 1, so no list has key 0.
uint64_t KeyOf(uint64_t windowHash, uint32_t windowClass) {
  const uint64_t key = windowHash ^ (static_cast<uint64_t>(windowClass + 1) * 0xD6E8FEB86659FD93ull);
  return key == 0 ? 1 : key;
}

WindowNode* NodeAt(MatchWindowIndex* index, PoolHandle node) { return MemPool_Item<WindowNode>(index->nodes, node); }

// Skew-binary jump pointers: the jump of a new node passes two equal spans below it when there
// are such, else just the node below, so any node is reached in logarithmically many steps.
void SetJump(MatchWindowIndex* index, WindowNode* node) {
  node->jump = node->next;
  node->spanMinLen = node->listedMinLen;
  node->spanShared = node->sharedWithNext;
  // A single shared length counts as falling. Joined spans must also fall across both seams: 9, 7,
  // 5 does, 9, 7, 7 does not.
  node->spanFalls = 1;
  if (node->next == 0) return;
  const WindowNode* below = NodeAt(index, node->next);
  if (below->jump == 0) return;
  const WindowNode* jumped = NodeAt(index, below->jump);
  // The end of the list counts as depth 0. At depth 6, the node below (5) jumps to 4 and that one
  // to 3: both spans are 1, so the new jump is 3. At depth 7 the spans are 3 and 3, and the jump
  // reaches the end.
  const uint32_t jumpedDepth = jumped->jump == 0 ? 0 : NodeAt(index, jumped->jump)->depth;
  if (below->depth - jumped->depth != jumped->depth - jumpedDepth) return;
  node->jump = jumped->jump;
  // The new span is this node, then the span of `below`, then that of `jumped`, so its least
  // values are the least of the three.
  uint16_t least = node->spanMinLen;
  if (below->spanMinLen < least) least = below->spanMinLen;
  if (jumped->spanMinLen < least) least = jumped->spanMinLen;
  node->spanMinLen = least;
  uint32_t shared = node->spanShared;
  if (below->spanShared < shared) shared = below->spanShared;
  if (jumped->spanShared < shared) shared = jumped->spanShared;
  node->spanShared = shared;
  // The last shared length of a falling span is its least.
  node->spanFalls = below->spanFalls != 0 && jumped->spanFalls != 0 && node->sharedWithNext > below->sharedWithNext &&
                    below->spanShared > jumped->sharedWithNext;
}

}  // namespace

// Lengths under 16 all give class 0. For 100 the top bit is 6, giving class 3 and a window of 64;
// from 65536 on the last class is kept.
uint32_t MatchWindow_Class(uint32_t minLen) {
  if (minLen < (1u << kFirstDoubledWindowShift)) return 0;
  const uint32_t topBit = 31u - static_cast<uint32_t>(__builtin_clz(minLen));
  const uint32_t windowClass = topBit - kFirstDoubledWindowShift + 1;
  return windowClass < kWindowClasses ? windowClass : kWindowClasses - 1;
}

uint32_t MatchWindow_Length(uint32_t windowClass) {
  return windowClass == 0 ? kShortestWindow : 1u << (windowClass + kFirstDoubledWindowShift - 1);
}

void MatchWindowIndex_Init(MatchWindowIndex* index, const uint8_t* bufferStart) {
  *index = MatchWindowIndex{};
  index->bufferStart = bufferStart;
  for (uint32_t c = 0; c < kWindowClasses; ++c) index->windowPower[c] = PowerOfBase(MatchWindow_Length(c));
}

void MatchWindowIndex_Free(MatchWindowIndex* index) {
  if (index->nodes != nullptr) MemPool_Destroy(index->nodes);
  index->nodes = nullptr;
  KeyedWords_Free(&index->lists);
}

uint64_t MatchWindowIndex_BytesReserved(const MatchWindowIndex* index) {
  return MemPool_BytesReserved(index->nodes) + KeyedWords_BytesReserved(&index->lists);
}

void MatchWindowIndex_Seek(MatchWindowIndex* index, uint32_t offset) {
  // Rolling 4096 bytes takes 4096 * 13 = 53248 steps, while hashing all windows afresh takes at
  // most 65532.
  if (!index->hashing || offset - index->hashedTo > kLongestRolledGap) {
    for (uint32_t c = 0; c < kWindowClasses; ++c)
      index->windowHash[c] = WindowHashFrom(index->bufferStart, offset, MatchWindow_Length(c));
    index->hashing = true;
    index->hashedTo = offset;
    return;
  }
  for (; index->hashedTo < offset; ++index->hashedTo) {
    const uint32_t at = index->hashedTo;
    const uint64_t incoming = index->bufferStart[at] + 1u;
    for (uint32_t c = 0; c < kWindowClasses; ++c) {
      const uint32_t length = MatchWindow_Length(c);
      uint64_t hash = index->windowHash[c] * kHashBase + incoming;
      // The leaving byte had age length - 1, and the multiplication above made that length, hence
      // windowPower. While fewer than `length` bytes precede `at`, none leaves.
      if (at >= length) hash -= (index->bufferStart[at - length] + 1u) * index->windowPower[c];
      index->windowHash[c] = hash;
    }
  }
}

PoolHandle* MatchWindowIndex_ListFor(MatchWindowIndex* index, uint32_t minLen) {
  const uint32_t windowClass = MatchWindow_Class(minLen);
  PoolHandle* list = KeyedWords_Make(&index->lists, KeyOf(index->windowHash[windowClass], windowClass));
  if (list == nullptr) index->failed = 1;
  index->listedClasses |= 1u << windowClass;
  return list;
}

void MatchWindowIndex_Push(MatchWindowIndex* index, PoolHandle* list, PoolHandle entry, uint32_t minLen,
                           uint32_t shared) {
  if (index->nodes == nullptr) index->nodes = MemPool_Create(sizeof(WindowNode), kPoolBlockItems, kPoolBlockItems);
  const PoolHandle node = index->nodes == nullptr ? kNoItem : MemPool_Alloc(index->nodes, true);
  // On failure the list keeps its old head and stays walkable, only without this entry.
  if (node == kNoItem) {
    index->failed = 1;
    return;
  }
  WindowNode* n = NodeAt(index, node);
  n->entry = entry;
  n->next = *list;
  n->depth = *list == 0 ? 1 : NodeAt(index, *list)->depth + 1;
  n->sharedWithNext = *list == 0 ? kSharedWithNone : shared;
  n->listedMinLen = static_cast<uint16_t>(minLen);
  // SetJump reads next, sharedWithNext and listedMinLen, so it runs after they are set.
  SetJump(index, n);
  *list = node;
}

PoolHandle MatchWindowIndex_Head(const MatchWindowIndex* index, uint32_t windowClass) {
  // A class nothing was listed under has no lists to look up.
  if ((index->listedClasses >> windowClass & 1) == 0) return 0;
  const PoolHandle* head = KeyedWords_Find(&index->lists, KeyOf(index->windowHash[windowClass], windowClass));
  return head == nullptr ? 0 : *head;
}

}  // namespace yurn
