/*
 * Builds a suffix automaton one byte at a time: each extension adds a state for the new prefix,
 * follows suffix links to add the missing transitions, and clones a state where the one reached is
 * too long. The root keeps its transitions in a direct table; other states hold the first one
 * inline and the rest in linked records, which a shared hash table also indexes once a state has
 * more than four. A failed allocation sets failed, which nothing here clears.
 */
#include "helpers/plain_suffix_automaton.h"

#include "support/alloc.h"

namespace yurn {

namespace {

// A state's newest transitions are searched in its list; past this many, in the table too.
constexpr int kPlainSamListed = 4;

// Keeps the top wideBits bits of the product, so 12 bits give slots 0 to 4095. wideBits must not
// be 0, as shifting a 64-bit value by 64 is undefined.
uint32_t WideSlot(const PlainSam* sam, uint64_t key) {
  return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - sam->wideBits));
}

// State 3 with byte 65 gives 833. State handles start above 0, so no key is 0 and 0 can mark an
// empty slot.
uint64_t WideKey(PlainSamHandle state, uint32_t byte) { return (static_cast<uint64_t>(state) << 8) | byte; }

PoolHandle* WideFind(const PlainSam* sam, uint64_t key) {
  const uint32_t mask = (1u << sam->wideBits) - 1;
  for (uint32_t j = WideSlot(sam, key);; j = (j + 1) & mask) {
    if (sam->wideKeys[j] == key) return &sam->wideRecords[j];
    // Keys are never removed, so an empty slot proves the key absent; the load limit in WideAdd
    // keeps such slots available.
    if (sam->wideKeys[j] == 0) return nullptr;
  }
}

bool WideGrow(PlainSam* sam) {
  const uint32_t oldBits = sam->wideBits;
  uint64_t* oldKeys = sam->wideKeys;
  PoolHandle* oldTargets = sam->wideRecords;
  const uint32_t bits = oldBits == 0 ? 12 : oldBits + 1;
  auto* keys = static_cast<uint64_t*>(AllocClear(sizeof(uint64_t) << bits, kAllocClearFlag));
  auto* targets = static_cast<PoolHandle*>(AllocClear(sizeof(PoolHandle) << bits, kAllocClearFlag));
  // Both arrays must exist before the old ones are replaced, so a failure leaves the old table
  // usable.
  if (keys == nullptr || targets == nullptr) {
    FreeMem(keys);
    FreeMem(targets);
    return false;
  }
  sam->wideKeys = keys;
  sam->wideRecords = targets;
  // Set before the records are moved, because WideSlot reads it; with the old value they would
  // land where later lookups do not start.
  sam->wideBits = bits;
  const uint32_t mask = (1u << bits) - 1;
  for (uint32_t i = 0; oldBits != 0 && i < (1u << oldBits); ++i) {
    if (oldKeys[i] == 0) continue;
    uint32_t j = WideSlot(sam, oldKeys[i]);
    while (keys[j] != 0) j = (j + 1) & mask;
    keys[j] = oldKeys[i];
    targets[j] = oldTargets[i];
  }
  FreeMem(oldKeys);
  FreeMem(oldTargets);
  return true;
}

// The pair must not be in the table yet, as no duplicate is looked for. With 4096 slots the 3073rd
// record makes the table grow; with no table the limit is 0, so the first record creates one.
void WideAdd(PlainSam* sam, PlainSamHandle state, uint32_t byte, PoolHandle record) {
  // Grown past three quarters full: linear probing stays short at that load.
  if (4 * (static_cast<uint64_t>(sam->wideCount) + 1) > (sam->wideBits == 0 ? 0u : 3ull << sam->wideBits) && !WideGrow(sam)) {
    sam->failed = 1;
    return;
  }
  const uint64_t key = WideKey(state, byte);
  const uint32_t mask = (1u << sam->wideBits) - 1;
  uint32_t j = WideSlot(sam, key);
  while (sam->wideKeys[j] != 0) j = (j + 1) & mask;
  sam->wideKeys[j] = key;
  sam->wideRecords[j] = record;
  sam->wideCount++;
}

PlainSamHandle NewState(PlainSam* sam, uint32_t len) {
  const PlainSamHandle s = MemPool_Alloc(sam->states, true);
  if (s == 0) {
    sam->failed = 1;
    return 0;
  }
  PlainSamAt(sam, s)->len = len;  // the other fields are zero from the pool
  return s;
}

PlainSamTransition* TransAt(const PlainSam* sam, PoolHandle t) {
  return MemPool_Item<PlainSamTransition>(sam->transitions, t);
}

// The record of a transition of `state` by `byte` other than its first, or 0.
PoolHandle FindRecord(const PlainSam* sam, PlainSamHandle state, uint32_t byte) {
  PoolHandle t = PlainSamAt(sam, state)->trans;
  for (int listed = 0; t != 0 && listed < kPlainSamListed; ++listed) {
    const PlainSamTransition* tr = TransAt(sam, t);
    if (tr->byte == byte) return t;
    t = tr->next;
  }
  // A list that ended within four records has been searched completely; otherwise the table
  // decides.
  if (t == 0) return 0;
  const PoolHandle* wide = WideFind(sam, WideKey(state, byte));
  return wide == nullptr ? 0 : *wide;
}

// Adds a transition that `state` does not have yet (not the root's).
void AddNext(PlainSam* sam, PlainSamHandle state, uint32_t byte, PlainSamHandle target) {
  PlainSamState* s = PlainSamAt(sam, state);
  if (s->firstNext == 0) {
    s->firstNext = target;
    s->firstByte = byte;
    return;
  }
  const PoolHandle t = MemPool_Alloc(sam->transitions, true);
  if (t == 0) {
    sam->failed = 1;
    return;
  }
  s = PlainSamAt(sam, state);
  // The count stops at 5, enough to tell "more than four" without walking a long list. At exactly
  // 4 the new record is the fifth, so all five are indexed; beyond that only the new one is
  // missing from the table.
  int listed = 0;
  for (PoolHandle u = s->trans; u != 0 && listed <= kPlainSamListed; u = TransAt(sam, u)->next) ++listed;
  PlainSamTransition* tr = TransAt(sam, t);
  tr->target = target;
  tr->byte = byte;
  tr->next = s->trans;
  s->trans = t;
  if (listed == kPlainSamListed) {
    // The state just became wide: index all its listed transitions.
    for (PoolHandle u = t; u != 0; u = TransAt(sam, u)->next) WideAdd(sam, state, TransAt(sam, u)->byte, u);
  } else if (listed > kPlainSamListed) {
    WideAdd(sam, state, byte, t);
  }
}

// Redirects an existing transition.
void Redirect(PlainSam* sam, PlainSamHandle state, uint32_t byte, PlainSamHandle target) {
  if (state == sam->root) {
    sam->rootTrans[byte] = target;
    return;
  }
  PlainSamState* s = PlainSamAt(sam, state);
  // An unused first slot also has firstByte 0, so firstNext is tested to keep byte 0 from matching
  // it.
  if (s->firstNext != 0 && s->firstByte == byte) {
    s->firstNext = target;
    return;
  }
  // The table holds record handles rather than targets, so changing the record in place keeps the
  // index right.
  const PoolHandle t = FindRecord(sam, state, byte);
  if (t != 0) TransAt(sam, t)->target = target;
}

// Going through AddNext gives the copy its own records and table entries, so a later redirect of
// one state leaves the other alone. The copied list comes out in reverse order.
void CopyTransitions(PlainSam* sam, PlainSamHandle from, PlainSamHandle to) {
  const PlainSamState* f = PlainSamAt(sam, from);
  if (f->firstNext != 0) AddNext(sam, to, f->firstByte, f->firstNext);
  for (PoolHandle t = PlainSamAt(sam, from)->trans; t != 0;) {
    const PlainSamTransition tr = *TransAt(sam, t);
    AddNext(sam, to, tr.byte, tr.target);
    t = tr.next;
  }
}

}  // namespace

PlainSam* PlainSam_Create() {
  auto* sam = static_cast<PlainSam*>(AllocClear(sizeof(PlainSam), kAllocClearFlag));
  if (sam == nullptr) return nullptr;
  sam->states = MemPool_Create(sizeof(PlainSamState), kPoolBlockItems, kPoolBlockItems);
  sam->transitions = MemPool_Create(sizeof(PlainSamTransition), kPoolBlockItems, kPoolBlockItems);
  if (sam->states == nullptr || sam->transitions == nullptr) {
    PlainSam_Free(sam);
    return nullptr;
  }
  sam->root = NewState(sam, 0);
  sam->last = sam->root;
  return sam;
}

void PlainSam_Free(PlainSam* sam) {
  if (sam == nullptr) return;
  if (sam->states != nullptr) MemPool_Destroy(sam->states);
  if (sam->transitions != nullptr) MemPool_Destroy(sam->transitions);
  FreeMem(sam->wideKeys);
  FreeMem(sam->wideRecords);
  FreeMem(sam);
}

uint64_t PlainSam_BytesReserved(const PlainSam* sam) {
  // A slot takes 12 bytes, 8 for the key and 4 for the record handle: 49152 bytes at 4096 slots.
  const uint64_t wide = sam->wideBits == 0 ? 0 : (uint64_t{12} << sam->wideBits);
  return sizeof(PlainSam) + MemPool_BytesReserved(sam->states) + MemPool_BytesReserved(sam->transitions) + wide;
}

PlainSamHandle PlainSam_Next(const PlainSam* sam, PlainSamHandle state, uint32_t byte) {
  if (state == sam->root) return sam->rootTrans[byte];
  const PlainSamState* s = PlainSamAt(sam, state);
  if (s->firstByte == byte && s->firstNext != 0) return s->firstNext;
  if (s->trans == 0) return 0;
  const PoolHandle t = FindRecord(sam, state, byte);
  return t == 0 ? 0 : TransAt(sam, t)->target;
}

PlainSamExtension PlainSam_Extend(PlainSam* sam, uint32_t byte) {
  PlainSamExtension step = {0, 0, 0};
  const PlainSamHandle cur = NewState(sam, sam->length + 1);
  // An extension that fails here or at the clone leaves last and length as they were.
  if (cur == 0) return step;
  step.leaf = cur;
  PlainSamHandle p = sam->last;
  // The root's link is 0, so p becomes 0 only when not even the root had a transition by this
  // byte, that is, when the byte is new to the text.
  while (p != 0 && PlainSam_Next(sam, p, byte) == 0) {
    if (p == sam->root) {
      sam->rootTrans[byte] = cur;
    } else {
      AddNext(sam, p, byte, cur);
    }
    p = PlainSamAt(sam, p)->link;
  }
  if (p == 0) {
    PlainSamAt(sam, cur)->link = sam->root;
  } else {
    const PlainSamHandle q = PlainSam_Next(sam, p, byte);
    // When q is exactly one byte longer than p, its longest string is a suffix of the new prefix,
    // and q can serve as the link unchanged.
    if (PlainSamAt(sam, p)->len + 1 == PlainSamAt(sam, q)->len) {
      PlainSamAt(sam, cur)->link = q;
    } else {
      // For "abb", the last b leads from the root, length 0, to the state of "ab", length 2. A
      // clone of length 1 takes over "b", and the old state keeps "ab".
      const PlainSamHandle clone = NewState(sam, PlainSamAt(sam, p)->len + 1);
      if (clone == 0) return step;
      // The clone takes q's link before q is relinked below; in the other order it would link to
      // itself.
      PlainSamAt(sam, clone)->link = PlainSamAt(sam, q)->link;
      CopyTransitions(sam, q, clone);
      // The states leading to q by this byte lie in an unbroken run along the links, so the first
      // one that leads elsewhere ends the loop.
      while (p != 0 && PlainSam_Next(sam, p, byte) == q) {
        Redirect(sam, p, byte, clone);
        p = PlainSamAt(sam, p)->link;
      }
      PlainSamAt(sam, q)->link = clone;
      PlainSamAt(sam, cur)->link = clone;
      step.clone = clone;
      step.split = q;
    }
  }
  sam->last = cur;
  sam->length++;
  return step;
}

}  // namespace yurn
