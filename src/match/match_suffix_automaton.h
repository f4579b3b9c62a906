// Online suffix automaton of the data buffer, read from the first byte of the history pad.
// Its suffix links form the tree of reversed prefixes: the state of prefix S[0..i) is a
// leaf, and the longest common suffix of two prefixes is the len of their lowest common
// ancestor. Extending by one byte adds one leaf and sometimes one clone that splits a link.
// The search words of a state (oldest and newest entry) belong to the match search.
#pragma once

#include <cstdint>

#include "match/match_transition_blocks.h"
#include "support/chunked_array.h"

// 0 = none; the leaf of prefix i is i + 1 (the root is 1); node k is kSamNodeBase + k.
using SamHandle = uint32_t;
constexpr SamHandle kSamNodeBase = 1u << 30;
// In a leaf's link word: the leaf has a node record for its transitions and search words.
constexpr uint32_t kSamLeafHasNode = 1u << 31;

// A leaf's len is its prefix length, and its first transition (by the next byte, to the next
// leaf) is implied: the construction never redirects it. Its newest entry is none or its
// oldest one (a bit in `sameNewest`). A leaf that gains other transitions, another newest
// entry or a skip mark moves its search words to a node record, whose number then takes the
// place of `entries`.
struct SamLeaf {
  uint32_t link;        // suffix link, plus kSamLeafHasNode
  uint32_t entries;     // match search: oldest entry below (changed only from 0 while no node)
};

// A clone, or the extra part of a leaf that gained transitions beyond its implied one.
struct SamNode {
  uint32_t len;
  SamHandle link;
  uint32_t entries;
  uint32_t newest;      // match search: newest entry below, kept where a 65535- or 99999-byte suffix lies
  uint32_t transitions; // the target of a single transition, or the block of a list
  uint8_t singleLabel;  // the label of a single transition
  uint8_t unused;
  uint16_t degree;      // transitions held here (a leaf's implied one not counted)
};

struct SamExtension {
  SamHandle leaf;     // the state of the new prefix
  SamHandle clone;    // 0, or a clone split off from `split`
  SamHandle split;
};

struct SuffixAutomaton {
  const uint8_t* text;        // the bytes read, from the first on
  ChunkedArray<SamLeaf> leaves;
  ChunkedArray<uint32_t> sameNewest;  // a bit per leaf without a node: its newest entry is its oldest
  ChunkedArray<SamNode> nodes;
  uint32_t leafCount;   // leaves 1 .. leafCount exist
  uint32_t nodeCount;
  SamTransitionBlocks blocks;
  SamHandle root;
  SamHandle last;     // state of the whole prefix read so far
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
inline SamLeaf* Sam_Leaf(const SuffixAutomaton* sam, SamHandle leaf) {
  return ChunkedArray_At(&sam->leaves, leaf - 1);
}
inline SamNode* Sam_Node(const SuffixAutomaton* sam, SamHandle node) {
  return ChunkedArray_At(&sam->nodes, node - kSamNodeBase);
}
// The node record holding a leaf's search words, or null.
inline SamNode* Sam_NodeOfLeaf(const SuffixAutomaton* sam, const SamLeaf* leaf) {
  return (leaf->link & kSamLeafHasNode) == 0 ? nullptr : ChunkedArray_At(&sam->nodes, leaf->entries);
}

inline uint32_t Sam_Len(const SuffixAutomaton* sam, SamHandle state) {
  return Sam_IsNode(state) ? Sam_Node(sam, state)->len : state - 1;
}
inline SamHandle Sam_Link(const SuffixAutomaton* sam, SamHandle state) {
  return Sam_IsNode(state) ? Sam_Node(sam, state)->link : Sam_Leaf(sam, state)->link & ~kSamLeafHasNode;
}
// The search words of a state, to read and write.
inline uint32_t& Sam_Entries(const SuffixAutomaton* sam, SamHandle state) {
  if (Sam_IsNode(state)) return Sam_Node(sam, state)->entries;
  SamLeaf* leaf = Sam_Leaf(sam, state);
  SamNode* node = Sam_NodeOfLeaf(sam, leaf);
  return node == nullptr ? leaf->entries : node->entries;
}
inline uint32_t Sam_Newest(const SuffixAutomaton* sam, SamHandle state) {
  if (Sam_IsNode(state)) return Sam_Node(sam, state)->newest;
  const SamLeaf* leaf = Sam_Leaf(sam, state);
  const SamNode* node = Sam_NodeOfLeaf(sam, leaf);
  if (node != nullptr) return node->newest;
  const uint32_t index = state - 1;
  return (*ChunkedArray_At(&sam->sameNewest, index >> 5) >> (index & 31) & 1) != 0 ? leaf->entries : 0;
}
// Writes a newest entry, or an oldest-entry word other than by Sam_Entries from 0 (a skip
// mark); false when memory ran out for the node record this may need.
bool Sam_SetNewest(SuffixAutomaton* sam, SamHandle state, uint32_t newest);
bool Sam_SetEntries(SuffixAutomaton* sam, SamHandle state, uint32_t entries);

// Follows the state holding the suffix of a fixed length D of the prefix read so far, one
// byte at a time. A clone can take that string over from the state it splits.
struct SamTracker {
  uint32_t depth;
  SamHandle state;    // 0 while fewer than depth bytes were read
};

inline void SamTracker_NoteClone(SamTracker* tracker, const SuffixAutomaton* sam, const SamExtension& step) {
  if (step.clone != 0 && tracker->state == step.split && Sam_Len(sam, step.clone) >= tracker->depth)
    tracker->state = step.clone;
}
// After the extension by `byte` (and SamTracker_NoteClone).
void SamTracker_Advance(SamTracker* tracker, const SuffixAutomaton* sam, uint32_t byte);
