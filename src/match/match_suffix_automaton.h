// Online suffix automaton of the data buffer, read from the first byte of the history pad.
// Its suffix links form the tree of reversed prefixes: the state of prefix S[0..i) is a
// leaf, and the longest common suffix of two prefixes is the len of their lowest common
// ancestor. Extending by one byte adds one leaf and sometimes one clone that splits a link.
// The search words of a state (oldest and newest entry) belong to the match search.
#pragma once

#include <cstdint>

#include "match/match_transition_blocks.h"
#include "support/chunked_array.h"
#include "support/handle_index.h"

namespace yurn {

// 0 = none; the leaf of prefix i is i + 1 (the root is 1); node k is kSamNodeBase + k.
using SamHandle = uint32_t;
constexpr SamHandle kSamNodeBase = 1u << 30;
// In a leaf's link word: the leaf has a node record for its transitions and search words.
constexpr uint32_t kSamLeafHasNode = 1u << 31;

// A leaf stores only its link word. Its len is its prefix length, and its first transition
// (by the next byte, to the next leaf) is implied: the construction never redirects it. Its
// search words are none or the entry named by its prefix length (a bit each). A leaf that
// gains other transitions or other search words moves them to a node record, found by the
// leaf in a small index.
//
// A clone, or the extra part of a leaf that gained transitions beyond its implied one. Its
// shape is the count of the transitions it holds (a leaf's implied one not counted) and the
// label of a single one. Packed to 18 bytes: a lookup reads the shape and the transitions
// word from the record's cache line. Its newest-entry word is kept apart (nodeNewest), since
// only states at least 65535 long are ever asked for it.
#pragma pack(push, 2)
struct SamNode {
  uint32_t len;
  SamHandle link;       // for a leaf's node: the leaf
  uint32_t entries;     // match search: oldest entry below, or a skip mark
  uint32_t transitions; // the target of a single transition, or the block of a list
  uint16_t shape;
};
#pragma pack(pop)
static_assert(sizeof(SamNode) == 18, "node records are packed");

struct SamOwnWords {
  uint32_t oldest;
  uint32_t newest;
};

struct SamExtension {
  SamHandle leaf;     // the state of the new prefix
  SamHandle clone;    // 0, or a clone split off from `split`
  SamHandle split;
  uint32_t linkLen;   // len of the new leaf's link: the longest suffix read before
};

struct SuffixAutomaton {
  const uint8_t* text;        // the bytes read, from the first on
  ChunkedArray<uint32_t> leafLinks;
  // Per 32 leaves, a bit per leaf without a node: its oldest (newest) entry is the one its
  // prefix length names. The two words of a leaf share a cache line.
  ChunkedArray<SamOwnWords> ownWords;
  HandleIndex leafNodes;      // node number + 1 of each leaf with a node
  ChunkedArray<SamNode> nodes;
  // By node number, the newest entry below the node, kept where a 65535- or 99999-byte suffix
  // lies (all such nodes are at least 65535 long); items exist only up to the last one written,
  // so data without repeats of 65535 bytes has none.
  ChunkedArray<uint32_t> nodeNewest;
  uint32_t leafCount;   // leaves 1 .. leafCount exist
  uint32_t nodeCount;
  SamTransitionBlocks blocks;
  BlockSlabs storage;   // of the arrays above and the transition blocks
  SamHandle root;
  SamHandle last;     // state of the whole prefix read so far
  SamHandle lastLink; // its link
  uint32_t length;    // bytes read so far
  int32_t failed;     // 1 once memory ran out
  SamHandle rootTrans[256];
};

SuffixAutomaton* SuffixAutomaton_Create(const uint8_t* text);
void SuffixAutomaton_Free(SuffixAutomaton* sam);
// Reads text[length]; on running out of memory sets `failed` and may return a null leaf.
SamExtension SuffixAutomaton_Extend(SuffixAutomaton* sam);
SamHandle SuffixAutomaton_Next(const SuffixAutomaton* sam, SamHandle state, uint32_t byte);
uint64_t SuffixAutomaton_BytesReserved(const SuffixAutomaton* sam);

inline bool Sam_IsNode(SamHandle state) { return state >= kSamNodeBase; }
inline uint32_t* Sam_LeafLink(const SuffixAutomaton* sam, SamHandle leaf) {
  return ChunkedArray_At(&sam->leafLinks, leaf - 1);
}
inline SamNode* Sam_Node(const SuffixAutomaton* sam, SamHandle node) {
  return ChunkedArray_At(&sam->nodes, node - kSamNodeBase);
}
inline uint32_t* Sam_OwnWord(const SuffixAutomaton* sam, SamHandle leaf, bool oldest) {
  SamOwnWords* words = ChunkedArray_At(&sam->ownWords, (leaf - 1) >> 5);
  return oldest ? &words->oldest : &words->newest;
}
inline bool Sam_LeafBit(const SuffixAutomaton* sam, SamHandle leaf, bool oldest) {
  return (*Sam_OwnWord(sam, leaf, oldest) >> ((leaf - 1) & 31) & 1) != 0;
}
// The node record of a leaf with kSamLeafHasNode, and its number.
uint32_t Sam_NodeIndexOfLeaf(const SuffixAutomaton* sam, SamHandle leaf);
inline SamNode* Sam_NodeOfLeaf(const SuffixAutomaton* sam, SamHandle leaf) {
  return ChunkedArray_At(&sam->nodes, Sam_NodeIndexOfLeaf(sam, leaf));
}

inline uint32_t Sam_Len(const SuffixAutomaton* sam, SamHandle state) {
  return Sam_IsNode(state) ? Sam_Node(sam, state)->len : state - 1;
}
inline SamHandle Sam_Link(const SuffixAutomaton* sam, SamHandle state) {
  return Sam_IsNode(state) ? Sam_Node(sam, state)->link : *Sam_LeafLink(sam, state) & ~kSamLeafHasNode;
}

// The search words of a state: its oldest entry (or a skip mark) and its newest entry.
inline uint32_t Sam_Entries(const SuffixAutomaton* sam, SamHandle state) {
  if (Sam_IsNode(state)) return Sam_Node(sam, state)->entries;
  if ((*Sam_LeafLink(sam, state) & kSamLeafHasNode) != 0) return Sam_NodeOfLeaf(sam, state)->entries;
  return Sam_LeafBit(sam, state, true) ? state - 1 : 0;
}
// The newest-entry word of node number `index`.
inline uint32_t Sam_NodeNewest(const SuffixAutomaton* sam, uint32_t index) {
  return index < static_cast<uint64_t>(sam->nodeNewest.chunkCount) << kChunkShift
             ? *ChunkedArray_At(&sam->nodeNewest, index)
             : 0;
}
// Writes it; false when memory ran out.
inline bool Sam_SetNodeNewest(SuffixAutomaton* sam, uint32_t index, uint32_t newest) {
  if (newest == 0 && Sam_NodeNewest(sam, index) == 0) return true;
  if (!ChunkedArray_Reserve(&sam->nodeNewest, index + 1)) return false;
  *ChunkedArray_At(&sam->nodeNewest, index) = newest;
  return true;
}
inline uint32_t Sam_Newest(const SuffixAutomaton* sam, SamHandle state) {
  if (Sam_IsNode(state)) return Sam_NodeNewest(sam, state - kSamNodeBase);
  if ((*Sam_LeafLink(sam, state) & kSamLeafHasNode) != 0) return Sam_NodeNewest(sam, Sam_NodeIndexOfLeaf(sam, state));
  return Sam_LeafBit(sam, state, false) ? state - 1 : 0;
}
// Sets both own-entry bits of a leaf (its oldest and newest entry are the one its prefix
// length names), or only the oldest one's.
inline void Sam_SetLeafBits(SuffixAutomaton* sam, SamHandle leaf, bool newestToo) {
  SamOwnWords* words = ChunkedArray_At(&sam->ownWords, (leaf - 1) >> 5);
  const uint32_t bit = 1u << ((leaf - 1) & 31);
  words->oldest |= bit;
  if (newestToo) words->newest |= bit;
}
inline void Sam_SetLeafBit(SuffixAutomaton* sam, SamHandle leaf, bool oldest) {
  *Sam_OwnWord(sam, leaf, oldest) |= 1u << ((leaf - 1) & 31);
}
// Writes a leaf's search word in its node record, made if needed; false when memory ran out.
bool Sam_SetLeafWordInNode(SuffixAutomaton* sam, SamHandle leaf, bool oldest, uint32_t word);
// Writes a search word; false when memory ran out for the node record a leaf may need.
inline bool Sam_SetLeafWord(SuffixAutomaton* sam, SamHandle leaf, bool oldest, uint32_t word) {
  if ((*Sam_LeafLink(sam, leaf) & kSamLeafHasNode) != 0 || word != leaf - 1)
    return Sam_SetLeafWordInNode(sam, leaf, oldest, word);
  Sam_SetLeafBit(sam, leaf, oldest);
  return true;
}
inline bool Sam_SetEntries(SuffixAutomaton* sam, SamHandle state, uint32_t entries) {
  if (!Sam_IsNode(state)) return Sam_SetLeafWord(sam, state, true, entries);
  Sam_Node(sam, state)->entries = entries;
  return true;
}
inline bool Sam_SetNewest(SuffixAutomaton* sam, SamHandle state, uint32_t newest) {
  if (!Sam_IsNode(state)) return Sam_SetLeafWord(sam, state, false, newest);
  return Sam_SetNodeNewest(sam, state - kSamNodeBase, newest);
}

// Follows the state holding the suffix of a fixed length D of the prefix read so far, one
// byte at a time. A clone can take that string over from the state it splits.
struct SamTracker {
  uint32_t depth;
  SamHandle state;    // 0 while fewer than depth bytes were read
};

inline void SamTracker_NoteClone(SamTracker* tracker, const SamExtension& step) {
  // A clone is the new leaf's link.
  if (step.clone != 0 && tracker->state == step.split && step.linkLen >= tracker->depth) tracker->state = step.clone;
}
// The tracker's next state when the prefix read so far has an earlier repeat of its last depth bytes.
SamHandle SamTracker_Follow(const SamTracker* tracker, const SuffixAutomaton* sam, uint32_t byte);
// After the extension `step` by `byte` (and SamTracker_NoteClone).
inline void SamTracker_Advance(SamTracker* tracker, const SuffixAutomaton* sam, const SamExtension& step,
                               uint32_t byte) {
  if (sam->length < tracker->depth) return;
  // A suffix longer than any earlier repeat lies in the state of the whole prefix.
  if (sam->length == tracker->depth || step.linkLen < tracker->depth) {
    tracker->state = sam->last;
    return;
  }
  tracker->state = SamTracker_Follow(tracker, sam, byte);
}

}  // namespace yurn
