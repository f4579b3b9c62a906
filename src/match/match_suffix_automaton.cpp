#include "match/match_suffix_automaton.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "support/alloc.h"

namespace yurn {

namespace {

// Lists longer than this are searched by the library's byte search.
constexpr uint32_t kWordScanLabels = 32;

// A node's record and its shape.
struct NodeRef {
  SamNode* node;
  uint16_t* shape;
};

// Where a transition's target is kept: a word of a block or of the root's table, or the
// transitions word of a node record, which is only 2-byte aligned.
using TargetSlot = uint8_t*;

uint32_t LoadTarget(const uint8_t* slot) {
  uint32_t target;
  std::memcpy(&target, slot, 4);
  return target;
}
void StoreTarget(uint8_t* slot, uint32_t target) { std::memcpy(slot, &target, 4); }

// Shapes: 0 no transition; 1 + label for a single one; 255 + count for a list in a block.
uint32_t DegreeOf(uint16_t shape) { return shape <= 256 ? (shape != 0 ? 1u : 0u) : shape - 255u; }
uint32_t SingleLabelOf(uint16_t shape) { return shape - 1u; }
uint16_t ShapeOf(uint32_t degree, uint32_t label) {
  return static_cast<uint16_t>(degree == 0 ? 0 : degree == 1 ? label + 1 : degree + 255);
}

NodeRef RefOf(const SuffixAutomaton* sam, uint32_t index) {
  SamNode* node = ChunkedArray_At(&sam->nodes, index);
  return NodeRef{node, &node->shape};
}

SamHandle NewNode(SuffixAutomaton* sam, uint32_t len) {
  if (!ChunkedArray_Reserve(&sam->nodes, sam->nodeCount + 1)) {
    sam->failed = 1;
    return 0;
  }
  Sam_Node(sam, kSamNodeBase + sam->nodeCount)->len = len;  // the other fields are zero
  return kSamNodeBase + sam->nodeCount++;
}

uint32_t LeafHash(SamHandle leaf) { return HandleIndex_Hash(leaf, 0); }

// The node record of a leaf, made (with the leaf's search words moved into it) if needed.
bool NodeOfLeaf(SuffixAutomaton* sam, SamHandle state, NodeRef* ref) {
  uint32_t* link = Sam_LeafLink(sam, state);
  if ((*link & kSamLeafHasNode) != 0) {
    *ref = RefOf(sam, Sam_NodeIndexOfLeaf(sam, state));
    return true;
  }
  const auto hashOf = [sam](PoolHandle h) { return LeafHash(ChunkedArray_At(&sam->nodes, h - 1)->link); };
  if (!HandleIndex_Reserve(&sam->leafNodes, hashOf)) {
    sam->failed = 1;
    return false;
  }
  const uint32_t newest = Sam_Newest(sam, state);
  const SamHandle made = NewNode(sam, state - 1);
  if (made == 0) return false;
  if (!Sam_SetNodeNewest(sam, made - kSamNodeBase, newest)) {
    sam->failed = 1;
    return false;
  }
  SamNode* node = Sam_Node(sam, made);
  node->link = state;
  node->entries = Sam_Entries(sam, state);
  HandleIndex_Insert(&sam->leafNodes, LeafHash(state), made - kSamNodeBase + 1);
  *link |= kSamLeafHasNode;
  *ref = RefOf(sam, made - kSamNodeBase);
  return true;
}

// The node record of any state but the root, if it has one.
bool ExistingNode(const SuffixAutomaton* sam, SamHandle state, NodeRef* ref) {
  if (Sam_IsNode(state)) {
    *ref = RefOf(sam, state - kSamNodeBase);
    return true;
  }
  if ((*Sam_LeafLink(sam, state) & kSamLeafHasNode) == 0) return false;
  *ref = RefOf(sam, Sam_NodeIndexOfLeaf(sam, state));
  return true;
}

// Grows the leaves' own-entry bits to hold leaf `leaf`.
bool ReserveOwnWords(SuffixAutomaton* sam, SamHandle leaf) {
  return ChunkedArray_Reserve(&sam->ownWords, (leaf - 1) / 32 + 1);
}

// The index of the first of `count` labels equal to `byte`, or `count` if none. Short lists are
// scanned a word at a time, never past their block's labels, which fill whole 4-byte words.
uint32_t FindLabel(const uint8_t* labels, uint32_t count, uint32_t byte) {
  if (std::endian::native != std::endian::little || count > kWordScanLabels) {
    const void* hit = std::memchr(labels, static_cast<int>(byte), count);
    return hit == nullptr ? count : static_cast<uint32_t>(static_cast<const uint8_t*>(hit) - labels);
  }
  uint32_t i = 0;
  for (; i + 4 < count; i += 8) {
    uint64_t word;
    std::memcpy(&word, labels + i, 8);
    const uint64_t x = word ^ (byte * 0x0101010101010101u);
    const uint64_t zero = (x - 0x0101010101010101u) & ~x & 0x8080808080808080u;
    // The lowest flagged byte is the first equal one (flags above it may be false).
    if (zero != 0) return std::min(count, i + static_cast<uint32_t>(__builtin_ctzll(zero)) / 8);
  }
  if (i < count) {
    uint32_t word;
    std::memcpy(&word, labels + i, 4);
    const uint32_t x = word ^ (byte * 0x01010101u);
    const uint32_t zero = (x - 0x01010101u) & ~x & 0x80808080u;
    if (zero != 0) return std::min(count, i + static_cast<uint32_t>(__builtin_ctz(zero)) / 8);
  }
  return count;
}

// The slot of the node's transition by `byte`, or null.
[[gnu::always_inline]] inline TargetSlot NodeSlot(const SuffixAutomaton* sam, NodeRef ref, uint32_t byte) {
  const uint32_t degree = DegreeOf(*ref.shape);
  if (degree <= 1) {
    if (degree == 0 || SingleLabelOf(*ref.shape) != byte) return nullptr;
    return reinterpret_cast<uint8_t*>(ref.node) + offsetof(SamNode, transitions);
  }
  const uint32_t blockClass = SamBlocks_ClassOf(degree);
  uint32_t* targets = SamBlocks_Targets(&sam->blocks, blockClass, ref.node->transitions);
  const uint32_t at = FindLabel(SamBlocks_LabelsAfter(targets, blockClass), degree, byte);
  if (at == degree) return nullptr;
  return reinterpret_cast<uint8_t*>(targets + at);
}

// Adds a transition the node does not have yet.
void AddToNode(SuffixAutomaton* sam, NodeRef ref, uint32_t byte, SamHandle target) {
  SamNode* node = ref.node;
  const uint32_t degree = DegreeOf(*ref.shape);
  if (degree == 0) {
    node->transitions = target;
    *ref.shape = ShapeOf(1, byte);
    return;
  }
  const uint32_t blockClass = SamBlocks_ClassOf(degree < 2 ? 2 : degree);
  uint32_t* targets;
  uint32_t targetsClass = blockClass;
  if (degree == 1 || SamBlocks_ClassOf(degree + 1) != blockClass) {
    targetsClass = degree == 1 ? 0 : blockClass + 1;
    const PoolHandle grown = SamBlocks_Alloc(&sam->blocks, targetsClass);
    if (grown == kNoItem) {
      sam->failed = 1;
      return;
    }
    targets = SamBlocks_Targets(&sam->blocks, targetsClass, grown);
    uint8_t* labels = SamBlocks_LabelsAfter(targets, targetsClass);
    if (degree == 1) {
      targets[0] = node->transitions;
      labels[0] = static_cast<uint8_t>(SingleLabelOf(*ref.shape));
    } else {
      uint32_t* old = SamBlocks_Targets(&sam->blocks, blockClass, node->transitions);
      std::memcpy(targets, old, 4 * degree);
      std::memcpy(labels, SamBlocks_LabelsAfter(old, blockClass), degree);
      SamBlocks_Release(&sam->blocks, blockClass, node->transitions);
    }
    node->transitions = grown;
  } else {
    targets = SamBlocks_Targets(&sam->blocks, blockClass, node->transitions);
  }
  targets[degree] = target;
  SamBlocks_LabelsAfter(targets, targetsClass)[degree] = static_cast<uint8_t>(byte);
  *ref.shape = ShapeOf(degree + 1, 0);
}

// Adds a transition that `state` does not have yet (not the root's).
void AddNext(SuffixAutomaton* sam, SamHandle state, uint32_t byte, SamHandle target) {
  NodeRef ref;
  if (Sam_IsNode(state)) {
    ref = RefOf(sam, state - kSamNodeBase);
  } else if (!NodeOfLeaf(sam, state, &ref)) {
    return;
  }
  AddToNode(sam, ref, byte, target);
}

// A transition: its target (0 = none) and the slot that holds it, null for a leaf's implied
// transition, which is solid and never redirected. Only the construction, which holds the
// automaton to change it, writes through the slot.
struct Arc {
  SamHandle target;
  TargetSlot slot;
};

Arc ArcOf(const SuffixAutomaton* sam, SamHandle state, uint32_t byte) {
  TargetSlot slot = nullptr;
  if (Sam_IsNode(state)) {
    slot = NodeSlot(sam, RefOf(sam, state - kSamNodeBase), byte);
  } else if (state == sam->root) {
    slot = reinterpret_cast<uint8_t*>(const_cast<SamHandle*>(&sam->rootTrans[byte]));
  } else if (state < sam->leafCount && sam->text[state - 1] == byte) {
    return Arc{state + 1, nullptr};
  } else if ((*Sam_LeafLink(sam, state) & kSamLeafHasNode) != 0) {
    slot = NodeSlot(sam, RefOf(sam, Sam_NodeIndexOfLeaf(sam, state)), byte);
  }
  return Arc{slot == nullptr ? 0 : LoadTarget(slot), slot};
}

// Gives the new node `to` the transitions of `from`.
void CopyTransitions(SuffixAutomaton* sam, SamHandle from, NodeRef to) {
  if (!Sam_IsNode(from) && from < sam->leafCount) AddToNode(sam, to, sam->text[from - 1], from + 1);
  NodeRef source;
  if (!ExistingNode(sam, from, &source)) return;
  const uint32_t degree = DegreeOf(*source.shape);
  if (degree == 1) {
    AddToNode(sam, to, SingleLabelOf(*source.shape), source.node->transitions);
    return;
  }
  if (degree == 0) return;
  const uint32_t blockClass = SamBlocks_ClassOf(degree);
  uint32_t* targets = SamBlocks_Targets(&sam->blocks, blockClass, source.node->transitions);
  const uint8_t* labels = SamBlocks_LabelsAfter(targets, blockClass);
  if (*to.shape == 0) {
    const PoolHandle block = SamBlocks_Alloc(&sam->blocks, blockClass);
    if (block == kNoItem) {
      sam->failed = 1;
      return;
    }
    uint32_t* copy = SamBlocks_Targets(&sam->blocks, blockClass, block);
    std::memcpy(copy, targets, 4 * SamBlocks_Slots(blockClass));
    std::memcpy(SamBlocks_LabelsAfter(copy, blockClass), labels, degree);
    to.node->transitions = block;
    *to.shape = *source.shape;
    return;
  }
  for (uint32_t i = 0; i < degree && sam->failed == 0; ++i) AddToNode(sam, to, labels[i], targets[i]);
}

void SetLink(SuffixAutomaton* sam, SamHandle state, SamHandle link) {
  if (Sam_IsNode(state)) {
    Sam_Node(sam, state)->link = link;
  } else {
    uint32_t* word = Sam_LeafLink(sam, state);
    *word = (*word & kSamLeafHasNode) | link;
  }
}

// Asks for the record of `state`, whose len is read first. The helpers that only ask for lines
// are inlined by force: a call left standing is taken as free of effects and dropped.
[[gnu::always_inline]] inline void PrefetchRecord(const SuffixAutomaton* sam, SamHandle state) {
  if (!Sam_IsNode(state)) return;
  const auto* record = reinterpret_cast<const uint8_t*>(Sam_Node(sam, state));
  __builtin_prefetch(record);
  __builtin_prefetch(record + sizeof(SamNode) - 1);
}

// The next extension starts with the transition of `from` by the byte still to come. When
// `from` has a single transition its target is known: a node's record is read for its len; a
// leaf is split (the match continuing), and its link's len decides the redirection.
[[gnu::always_inline]] inline void PrefetchNextStep(const SuffixAutomaton* sam, SamHandle from) {
  if (!Sam_IsNode(from)) return;
  const SamNode* node = Sam_Node(sam, from);
  const uint32_t degree = DegreeOf(node->shape);
  if (degree > 1) {
    __builtin_prefetch(SamBlocks_Labels(&sam->blocks, SamBlocks_ClassOf(degree), node->transitions));
    return;
  }
  if (degree == 0) return;
  const SamHandle target = node->transitions;
  PrefetchRecord(sam, Sam_IsNode(target) ? target : Sam_Link(sam, target));
}

// A state met on the walk up from the last leaf, read once: its transition by the byte being
// added, its len and link, and its record when it is a node (null for a leaf).
struct StateArc {
  Arc arc;
  uint32_t len;
  SamHandle link;
  SamNode* node;
};

StateArc ReadState(const SuffixAutomaton* sam, SamHandle state, uint32_t byte) {
  if (!Sam_IsNode(state)) return StateArc{ArcOf(sam, state, byte), state - 1, Sam_Link(sam, state), nullptr};
  SamNode* node = Sam_Node(sam, state);
  // The walk reads the link's record next if this state lacks the transition.
  PrefetchRecord(sam, node->link);
  const TargetSlot slot = NodeSlot(sam, NodeRef{node, &node->shape}, byte);
  return StateArc{Arc{slot == nullptr ? 0 : LoadTarget(slot), slot}, node->len, node->link, node};
}

// Points the transitions by `byte` that led to the split state at its clone instead: those of
// the states from `state` up that are at least `belowLen` long (the split state's link's len),
// so the lengths end the redirection without a lookup in the first state beyond.
void RedirectFrom(SuffixAutomaton* sam, SamHandle state, uint32_t byte, uint32_t belowLen, SamHandle clone) {
  for (SamHandle p = state; p != 0;) {
    if (Sam_IsNode(p)) {
      SamNode* node = Sam_Node(sam, p);
      if (node->len < belowLen) return;
      StoreTarget(NodeSlot(sam, NodeRef{node, &node->shape}, byte), clone);
      p = node->link;
    } else {
      if (p - 1 < belowLen) return;
      StoreTarget(ArcOf(sam, p, byte).slot, clone);
      p = Sam_Link(sam, p);
    }
  }
}

}  // namespace

SuffixAutomaton* SuffixAutomaton_Create(const uint8_t* text) {
  auto* sam = static_cast<SuffixAutomaton*>(AllocClear(sizeof(SuffixAutomaton), kAllocClearFlag));
  if (sam == nullptr) return nullptr;
  sam->text = text;
  sam->leafLinks.shared = &sam->storage;
  sam->ownWords.shared = &sam->storage;
  sam->nodes.shared = &sam->storage;
  sam->nodeNewest.shared = &sam->storage;
  sam->blocks.source = &sam->storage;
  if (!ChunkedArray_Reserve(&sam->leafLinks, 1) || !ReserveOwnWords(sam, 1) ||
      !HandleIndex_Init(&sam->leafNodes, 64)) {
    SuffixAutomaton_Free(sam);
    return nullptr;
  }
  sam->leafCount = 1;
  sam->root = 1;
  sam->last = sam->root;
  return sam;
}

void SuffixAutomaton_Free(SuffixAutomaton* sam) {
  if (sam == nullptr) return;
  ChunkedArray_Free(&sam->leafLinks);
  ChunkedArray_Free(&sam->ownWords);
  HandleIndex_Free(&sam->leafNodes);
  ChunkedArray_Free(&sam->nodes);
  ChunkedArray_Free(&sam->nodeNewest);
  SamBlocks_Free(&sam->blocks);
  BlockSlabs_Release(&sam->storage);
  FreeMem(sam);
}

uint64_t SuffixAutomaton_BytesReserved(const SuffixAutomaton* sam) {
  return sizeof(SuffixAutomaton) + ChunkedArray_BytesReserved(&sam->leafLinks) +
         ChunkedArray_BytesReserved(&sam->ownWords) +
         HandleIndex_BytesReserved(&sam->leafNodes) + ChunkedArray_BytesReserved(&sam->nodes) +
         ChunkedArray_BytesReserved(&sam->nodeNewest) +
         SamBlocks_BytesReserved(&sam->blocks);
}

uint32_t Sam_NodeIndexOfLeaf(const SuffixAutomaton* sam, SamHandle leaf) {
  const PoolHandle h = HandleIndex_Find(&sam->leafNodes, LeafHash(leaf), [sam, leaf](PoolHandle found) {
    return ChunkedArray_At(&sam->nodes, found - 1)->link == leaf;
  });
  return h - 1;
}

bool Sam_SetLeafWordInNode(SuffixAutomaton* sam, SamHandle leaf, bool oldest, uint32_t word) {
  NodeRef ref;
  if (!NodeOfLeaf(sam, leaf, &ref)) return false;
  if (!oldest) return Sam_SetNodeNewest(sam, Sam_NodeIndexOfLeaf(sam, leaf), word);
  ref.node->entries = word;
  return true;
}

SamHandle SuffixAutomaton_Next(const SuffixAutomaton* sam, SamHandle state, uint32_t byte) {
  return ArcOf(sam, state, byte).target;
}

SamExtension SuffixAutomaton_Extend(SuffixAutomaton* sam) {
  SamExtension step = {0, 0, 0, 0};
  const uint32_t byte = sam->text[sam->length];
  if (!ChunkedArray_Reserve(&sam->leafLinks, sam->length + 2) || !ReserveOwnWords(sam, sam->length + 2)) {
    sam->failed = 1;
    return step;
  }
  const SamHandle cur = sam->length + 2;
  // From here the old last leaf's implied transition leads to cur: a clone may copy it.
  sam->leafCount = cur;
  step.leaf = cur;
  SamHandle p = 0;
  if (sam->last == sam->root) {
    sam->rootTrans[byte] = cur;
  } else {
    p = Sam_Link(sam, sam->last);
  }
  StateArc from = {};
  while (p != 0) {
    from = ReadState(sam, p, byte);
    if (from.arc.target != 0) break;
    if (p == sam->root) {
      sam->rootTrans[byte] = cur;
    } else if (from.node != nullptr) {
      AddToNode(sam, NodeRef{from.node, &from.node->shape}, byte, cur);
    } else {
      AddNext(sam, p, byte, cur);
    }
    p = from.link;
  }
  SamHandle link = sam->root;
  if (p != 0) {
    const SamHandle q = from.arc.target;
    SamNode* qNode = Sam_IsNode(q) ? Sam_Node(sam, q) : nullptr;
    const uint32_t qLen = qNode != nullptr ? qNode->len : q - 1;
    step.linkLen = from.len + 1;
    if (from.len + 1 == qLen) {
      link = q;
    } else {
      // A leaf's implied transition leads to a state just one longer: the ones redirected all have slots.
      const SamHandle clone = NewNode(sam, from.len + 1);
      if (clone == 0) return step;
      const SamHandle below = qNode != nullptr ? qNode->link : Sam_Link(sam, q);
      SamNode* cloneNode = Sam_Node(sam, clone);
      cloneNode->link = below;
      CopyTransitions(sam, q, NodeRef{cloneNode, &cloneNode->shape});
      StoreTarget(from.arc.slot, clone);
      RedirectFrom(sam, from.link, byte, Sam_Len(sam, below), clone);
      if (qNode != nullptr) {
        qNode->link = clone;
      } else {
        SetLink(sam, q, clone);
      }
      link = clone;
      step.clone = clone;
      step.split = q;
    }
  }
  SetLink(sam, cur, link);
  sam->last = cur;
  sam->lastLink = link;
  sam->length++;
  PrefetchNextStep(sam, link);
  return step;
}

SamHandle SamTracker_Follow(const SamTracker* tracker, const SuffixAutomaton* sam, uint32_t byte) {
  SamHandle t = SuffixAutomaton_Next(sam, tracker->state, byte);
  const SamHandle up = Sam_Link(sam, t);
  return Sam_Len(sam, up) >= tracker->depth ? up : t;
}

}  // namespace yurn
