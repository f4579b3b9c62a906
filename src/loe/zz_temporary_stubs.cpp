// Temporary stand-ins for components written elsewhere, so that the LOE coders and the trial
// modes can be built and checked before those land: exclusion set, escape estimator, context
// tables, order-0 model, match model, PPM coder object, fixed-order coders, array drivers and
// coder table. Each section is removed once the real component is in main.
#include <cstdio>
#include <cstring>
#include <vector>

#include "coding/bit_io.h"
#include "coding/fast_arith.h"
#include "driver/array_coder.h"
#include "driver/coder_table.h"
#include "loe/loe_coders.h"
#include "ppm/context_table.h"
#include "ppm/escape_estimator.h"
#include "ppm/exclusion_set.h"
#include "ppm/fixed_order_coders.h"
#include "ppm/match_model.h"
#include "ppm/order0_model.h"
#include "ppm/ppm_coder.h"
#include "support/alloc.h"
#include "support/history_pad.h"
#include "support/ilog2.h"
#include "support/mem_pool.h"

// ---------------------------------------------------------------- exclusion set

ExclusionSet* ExclusionSet_Create(int32_t alphabetSize) {
  // The set and its per-symbol byte array are two allocations; if the second fails the first is
  // given back, so the caller gets a complete set or null.
  auto* set = static_cast<ExclusionSet*>(AllocClear(sizeof(ExclusionSet), kAllocClearFlag));
  if (set == nullptr) return nullptr;
  set->entries = static_cast<uint8_t*>(AllocClear(static_cast<size_t>(alphabetSize), kAllocClearFlag));
  if (set->entries == nullptr) {
    FreeMem(set);
    return nullptr;
  }
  set->size = alphabetSize;
  // Entries start at 0 and the stamp at 1, so in a fresh set no entry equals the stamp.
  // ExclusionSet_Reset restores exactly this state, which is why it sets both together.
  set->stamp = 1;
  return set;
}

void ExclusionSet_Free(ExclusionSet* set) {
  if (set == nullptr) return;
  FreeMem(set->entries);
  FreeMem(set);
}

void ExclusionSet_Reset(ExclusionSet* set) {
  std::memset(set->entries, 0, static_cast<size_t>(set->size));
  set->stamp = 1;
}

// ---------------------------------------------------------------- escape estimator

namespace {

// Index widths of the three tables. Five bits hold the escape and total classes and two the order
// class, giving 7. The second table adds two bits from each of four context bytes (15); the third
// adds seven bits of one byte and two of another (16). SeeIndices must stay within these widths.
constexpr uint32_t kSeeBits[kSeeTables] = {7, 15, 16};

// Keeps bits 5 and 6 of a context byte, a coarse character class: 'a' (0x61) gives 3, 'A' (0x41)
// gives 2 and '0' (0x30) gives 1.
uint32_t Top2(uint32_t c) { return (c >> 5) & 3; }

// Maps a situation to one cell in each table. It returns false for escape counts outside 1 to 4;
// the estimate then falls back to the raw counts and no cell is updated. For escape count 2, total
// 5 and order 3, d is 1, e is 3 and o is 1, so low is 13 and idx[0] is 45.
bool SeeIndices(const EscapeSituation& s, uint32_t idx[kSeeTables]) {
  if (s.escCount < 1 || s.escCount > 4) return false;
  const uint32_t d = s.escCount - 1;
  uint32_t e;
  const uint32_t t = s.total;
  // Totals are grouped more coarsely as they grow, so that rarely seen large totals share
  // statistics; from 15 upwards they all fall in class 7.
  if (t == 2) e = 0;
  else if (t == 3) e = 1;
  else if (t == 4) e = 2;
  else if (t == 5 || t == 6) e = 3;
  else if (t == 7 || t == 8) e = 4;
  else if (t >= 9 && t <= 11) e = 5;
  else if (t >= 12 && t <= 14) e = 6;
  else e = 7;
  const uint32_t o = s.order < 2 ? 0 : s.order < 4 ? 1 : s.order < 6 ? 2 : 3;
  const uint32_t low = d + 4 * e;
  const uint32_t c0 = s.cntx & 0xFF, c1 = (s.cntx >> 8) & 0xFF, c2 = (s.cntx >> 16) & 0xFF, c3 = s.cntx >> 24;
  idx[0] = low + 32 * o;
  idx[1] = low + 32 * (Top2(c0) + 4 * Top2(c1) + 16 * Top2(c2) + 64 * Top2(c3) + 256 * o);
  idx[2] = low + 32 * ((c0 & 127) + 128 * Top2(c1) + 512 * o);
  return true;
}

// Moves each cell towards the observed outcome. An escape adds 17 to the escape count and 18 to
// the total, anything else adds 17 to the total alone, so the gap between total and escape count
// widens in both cases.
void SeeUpdate(EscapeEstimator* est, const uint32_t idx[kSeeTables], bool escape) {
  for (int k = 2; k >= 0; --k) {
    uint16_t& e = est->seeEscape[k][idx[k]];
    uint16_t& t = est->seeTotal[k][idx[k]];
    uint32_t ev = e, tv = t;
    if (escape) {
      ev += 17;
      tv += 18;
    } else {
      tv += 17;
    }
    // Halving keeps the counts within 16 bits and lets recent outcomes weigh more. The escape
    // count is held at 1 or above, because the estimate takes its logarithm.
    if (tv > 16000) {
      tv >>= 1;
      ev >>= 1;
      if (ev == 0) ev = 1;
    }
    e = static_cast<uint16_t>(ev);
    t = static_cast<uint16_t>(tv);
  }
}

}  // namespace

EscapeEstimator* EscapeEstimator_Create(FastArith* coder) {
  auto* est = static_cast<EscapeEstimator*>(AllocClear(sizeof(EscapeEstimator), kAllocClearFlag));
  if (est == nullptr) return nullptr;
  // The arithmetic coder is borrowed: EscapeEstimator_Free releases the tables and the estimator
  // but leaves the coder to its owner.
  est->coder = coder;
  for (int k = 0; k < kSeeTables; ++k) {
    const uint32_t n = 1u << kSeeBits[k];
    est->seeEscape[k] = static_cast<uint16_t*>(AllocClear(n * 2, kAllocClearFlag));
    est->seeTotal[k] = static_cast<uint16_t*>(AllocClear(n * 2, kAllocClearFlag));
    if (est->seeEscape[k] == nullptr || est->seeTotal[k] == nullptr) {
      EscapeEstimator_Free(est);
      return nullptr;
    }
    // Seeds each cell from the low five bits of its index, which hold the same classes in all
    // three tables. Escape count 1 with total 2 therefore starts at 9/22 everywhere, about 0.41,
    // and a larger total class starts with a lower escape probability.
    for (uint32_t j = 0; j < n; ++j) {
      est->seeEscape[k][j] = static_cast<uint16_t>(9 + 7 * (j % 4));
      est->seeTotal[k][j] = static_cast<uint16_t>(22 + 7 * ((j / 4) % 8));
    }
  }
  return est;
}

void EscapeEstimator_Free(EscapeEstimator* est) {
  if (est == nullptr) return;
  for (int k = 0; k < kSeeTables; ++k) {
    FreeMem(est->seeEscape[k]);
    FreeMem(est->seeTotal[k]);
  }
  FreeMem(est);
}

// Blends the three cells into one escape probability P/T. It changes nothing, so the encoder and
// decoder can both call it before they learn from the outcome.
EscapeEstimate EscapeEstimator_Estimate(const EscapeEstimator* est, const EscapeSituation& s) {
  uint32_t idx[kSeeTables];
  if (!SeeIndices(s, idx)) return {s.escCount, s.total};
  int32_t T = 0, P = 0;
  for (int k = 0; k < kSeeTables; ++k) {
    const int32_t e = est->seeEscape[k][idx[k]];
    const int32_t t = est->seeTotal[k][idx[k]];
    // H is the entropy of the cell's history, scaled by its total: small when outcomes are
    // lopsided, large when they are evenly mixed. The added 1 keeps the division below away from
    // zero when the logarithm terms cancel.
    const int32_t H = t * static_cast<int32_t>(ILog2Round(t)) - e * static_cast<int32_t>(ILog2Round(e)) -
                      (t - e) * static_cast<int32_t>(ILog2Round(t - e)) + 1;
    // A cell with a predictable history gets a larger weight. P gathers weight times e/t, so P/T
    // is the weighted mean of the cells' escape probabilities.
    const int32_t w = 4096 * t / H;
    T += w;
    P += e * w / t;
  }
  // Scaling both sums together keeps their ratio while bringing the total below 16000 for the
  // arithmetic coder.
  while (T >= 16000) {
    T /= 2;
    P /= 2;
  }
  // Both outcomes must keep a non-empty interval, or the one with zero width could not be coded. P
  // is therefore held between 1 and T - 1.
  if (P < 1) P = 1;
  if (P >= T) P = T - 1;
  return {static_cast<uint32_t>(P), static_cast<uint32_t>(T)};
}

void EscapeEstimator_Encode(EscapeEstimator* est, bool escape, const EscapeSituation& s) {
  // Nothing is written when the outcome is certain: no candidates or only escape weight means an
  // escape, and zero escape weight means none. EscapeEstimator_Decode tests the same conditions
  // and reads nothing, which keeps the two streams aligned.
  if (s.numCandidates == 0 || s.escCount == 0 || s.escCount == s.total) return;
  // The estimate is taken before SeeUpdate because the decoder needs it to learn the outcome.
  // Updating first would give the two sides different intervals.
  const EscapeEstimate pt = EscapeEstimator_Estimate(est, s);
  uint32_t idx[kSeeTables];
  if (SeeIndices(s, idx)) SeeUpdate(est, idx, escape);
  // Escape occupies [0, escape) and no escape [escape, total); the decoder's comparison against
  // pt.escape depends on this layout.
  if (escape) FastArithEncode(est->coder, 0, pt.escape, pt.total);
  else FastArithEncode(est->coder, pt.escape, pt.total, pt.total);
}

int EscapeEstimator_Decode(EscapeEstimator* est, const EscapeSituation& s) {
  if (s.numCandidates == 0 || s.escCount == s.total) return kEscape;
  if (s.escCount == 0) return kNoEscape;
  const EscapeEstimate pt = EscapeEstimator_Estimate(est, s);
  // FastArithGetTarget only locates the value; the FastArithDecode call that follows must name the
  // interval containing it to consume the code.
  const bool escape = FastArithGetTarget(est->coder, pt.total) < pt.escape;
  if (escape) FastArithDecode(est->coder, 0, pt.escape, pt.total);
  else FastArithDecode(est->coder, pt.escape, pt.total, pt.total);
  uint32_t idx[kSeeTables];
  if (SeeIndices(s, idx)) SeeUpdate(est, idx, escape);
  return escape ? kEscape : kNoEscape;
}

// ---------------------------------------------------------------- context tables

ContextPools* ContextPools_Create() {
  auto* pools = static_cast<ContextPools*>(AllocClear(sizeof(ContextPools), kAllocClearFlag));
  if (pools == nullptr) return nullptr;
  // One set of pools serves the context tables of all orders in a coder object, so the nodes live
  // until ContextPools_Free, not until a single table is freed.
  pools->symbolPool = MemPool_Create(sizeof(SymbolNode), kPoolBlockItems, kPoolBlockItems);
  pools->contextPool = MemPool_Create(sizeof(ContextNode), kPoolBlockItems, kPoolBlockItems);
  pools->keyPool = MemPool_Create(sizeof(KeyNode), kPoolBlockItems, kPoolBlockItems);
  if (!pools->symbolPool || !pools->contextPool || !pools->keyPool) {
    ContextPools_Free(pools);
    return nullptr;
  }
  return pools;
}

void ContextPools_Free(ContextPools* pools) {
  if (pools == nullptr) return;
  MemPool_Destroy(pools->symbolPool);
  MemPool_Destroy(pools->contextPool);
  MemPool_Destroy(pools->keyPool);
  FreeMem(pools);
}

ContextTable* ContextTable_Create(FastArith* coder, int32_t limit, ContextPools* pools, int32_t order,
                                  EscapeEstimator* estimator) {
  auto* t = static_cast<ContextTable*>(AllocClear(sizeof(ContextTable), kAllocClearFlag));
  if (t == nullptr) return nullptr;
  t->order = order;
  // The limit is capped at the arithmetic coder's largest total, so that a context's counts remain
  // codable even when the configured limit is higher.
  t->limit = limit < static_cast<int32_t>(coder->maxTotal) ? limit : static_cast<int32_t>(coder->maxTotal);
  t->coder = coder;
  t->pools = pools;
  t->estimator = estimator;
  return t;
}

// Only the table itself is released. Its nodes belong to the shared pools, and the coder and
// estimator are borrowed.
void ContextTable_Free(ContextTable* table) { FreeMem(table); }

namespace {

// Nodes refer to one another by pool handle. Locate and AddSymbol turn handles into pointers only
// after their allocations, so they hold no node pointer while a pool may grow; keep that order
// when adding allocations.
SymbolNode* Sym(const ContextTable* t, PoolHandle h) { return MemPool_Item<SymbolNode>(t->pools->symbolPool, h); }
ContextNode* Ctx(const ContextTable* t, PoolHandle h) {
  return MemPool_Item<ContextNode>(t->pools->contextPool, h);
}
KeyNode* Key(const ContextTable* t, PoolHandle h) { return MemPool_Item<KeyNode>(t->pools->keyPool, h); }

// Folds the bits from 9 upwards into the low 14, giving 16384 buckets. Keys that collide share a
// chain and are told apart by firstKey.
uint32_t Bucket(uint32_t k) { return (k ^ (k >> 9)) & 0x3FFF; }

// The lookup has two levels: a bucket chain finds the first key, then that key's own list finds
// the second. keyOut reports the key even when the context is absent, so Locate can attach a new
// context to it.
PoolHandle FindContext(const ContextTable* t, uint32_t k1, uint32_t k2, PoolHandle* keyOut) {
  PoolHandle kh = t->buckets[Bucket(k1)];
  while (kh != kNoItem && Key(t, kh)->firstKey != k1) kh = Key(t, kh)->next;
  if (keyOut) *keyOut = kh;
  if (kh == kNoItem) return kNoItem;
  PoolHandle ch = Key(t, kh)->contexts;
  while (ch != kNoItem && Ctx(t, ch)->secondKey != k2) ch = Ctx(t, ch)->next;
  return ch;
}

// Finds or creates; *created tells a new context (holding symbol, or pending when decoding).
PoolHandle Locate(ContextTable* t, uint32_t k1, uint32_t k2, uint32_t symbol, bool pending, bool* created) {
  *created = false;
  PoolHandle kh;
  PoolHandle ch = FindContext(t, k1, k2, &kh);
  // An existing context is returned unchanged with created false; its caller then does the
  // counting. On an allocation failure created is true and the handle is kNoItem, so callers treat
  // it as an escape and the error code carries the failure.
  if (ch != kNoItem) return ch;
  *created = true;
  if (kh == kNoItem) {
    kh = MemPool_Alloc(t->pools->keyPool, true);
    if (kh == kNoItem) {
      t->errorCode = 9;
      return kNoItem;
    }
    KeyNode* key = Key(t, kh);
    key->firstKey = k1;
    key->contexts = kNoItem;
    key->next = t->buckets[Bucket(k1)];
    t->buckets[Bucket(k1)] = kh;
  }
  // The context is linked to its key only after both nodes have been allocated and filled. If the
  // symbol allocation fails the context node goes back to its pool, and no half-built context can
  // be reached.
  ch = MemPool_Alloc(t->pools->contextPool, true);
  if (ch == kNoItem) {
    t->errorCode = 9;
    return kNoItem;
  }
  PoolHandle sh = MemPool_Alloc(t->pools->symbolPool, true);
  if (sh == kNoItem) {
    MemPool_Free(t->pools->contextPool, ch);
    t->errorCode = 9;
    return kNoItem;
  }
  SymbolNode* s = Sym(t, sh);
  s->next = kNoItem;
  s->count = 1;
  // A decoder reaches this point before it knows the symbol, so it stores 0 and remembers the
  // node. ContextTable_SetPending writes the real symbol once a lower order has found it.
  s->symbol = static_cast<uint16_t>(pending ? 0 : symbol);
  if (pending) t->pendingSymbol = sh;
  ContextNode* c = Ctx(t, ch);
  c->symbols = sh;
  c->secondKey = k2;
  // A context's total is its escape count plus the sum of its symbol counts, here 1 + 1. The
  // update paths keep this equality, since the coding intervals are built from it.
  c->total = 2;
  c->escapeCount = 1;
  KeyNode* key = Key(t, kh);
  c->next = key->contexts;
  key->contexts = ch;
  return ch;
}

// Adds a symbol with count 1 at the head of the list and raises the total by that 1 only; callers
// raise the escape count separately through Bump. A second symbol in a new context thus takes
// escape count 1, total 2 to escape count 2, total 4.
void AddSymbol(ContextTable* t, PoolHandle ch, uint32_t symbol, bool pending) {
  PoolHandle sh = MemPool_Alloc(t->pools->symbolPool, true);
  if (sh == kNoItem) {
    t->errorCode = 9;
    return;
  }
  ContextNode* c = Ctx(t, ch);
  SymbolNode* s = Sym(t, sh);
  s->count = 1;
  s->symbol = static_cast<uint16_t>(pending ? 0 : symbol);
  s->next = c->symbols;
  c->symbols = sh;
  c->total = static_cast<uint16_t>(c->total + 1);
  if (pending) t->pendingSymbol = sh;
}

// Ages a context: counts are halved, symbols seen once are dropped, and the total is rebuilt from
// what remains. Escape count 5 with counts 6, 3 and 1 becomes escape count 3 with counts 3 and 1,
// so the total falls from 15 to 7.
void Halve(ContextTable* t, ContextNode* c) {
  c->escapeCount = static_cast<uint16_t>((c->escapeCount >> 1) + 1);
  uint32_t sum = 0;
  // link points at the field that leads to the current node, either the list head or the previous
  // node's next, so a node can be unlinked without a special case for the first one.
  PoolHandle* link = &c->symbols;
  while (*link != kNoItem) {
    const PoolHandle h = *link;
    SymbolNode* s = Sym(t, h);
    if (s->count > 1) {
      s->count = static_cast<uint16_t>(s->count >> 1);
      sum += s->count;
      link = &s->next;
    } else {
      *link = s->next;
      if (MemPool_Free(t->pools->symbolPool, h) == 0) t->errorCode = 9;
    }
  }
  c->total = static_cast<uint16_t>(c->escapeCount + sum);
}

void HalveIfFull(ContextTable* t, ContextNode* c) {
  if (c->total >= t->limit) Halve(t, c);
}

// Callers pass -1 as an unsigned value to subtract: the addition wraps, and the cast to 16 bits
// leaves the count one lower. Escape count and total move together so that the total stays
// consistent.
void Bump(ContextNode* c, uint32_t esc, uint32_t tot) {
  c->escapeCount = static_cast<uint16_t>(c->escapeCount + esc);
  c->total = static_cast<uint16_t>(c->total + tot);
}

}  // namespace

// A pure lookup: unlike the coding calls, it creates no context when the keys are unknown and
// returns null instead.
const ContextNode* ContextTable_Find(const ContextTable* table, uint32_t firstKey, uint32_t secondKey) {
  const PoolHandle ch = FindContext(table, firstKey, secondKey, nullptr);
  return ch == kNoItem ? nullptr : Ctx(table, ch);
}

// Returns 1 when the symbol was coded here and 0 when the caller must go on to a lower order.
// Either way the context has already learned the symbol, so it must be called once per symbol and
// in the same order of tables as the decoder.
int ContextTable_Encode(ContextTable* t, uint32_t symbol, uint32_t k1, uint32_t k2, ExclusionSet* x) {
  bool created;
  const PoolHandle ch = Locate(t, k1, k2, symbol, false, &created);
  // A context created just now has nothing to predict with. The decoder finds it missing too, so
  // this escape costs no code.
  if (created || ch == kNoItem) return 0;
  ContextNode* c = Ctx(t, ch);
  if (c->escapeCount == 0 || c->total - c->escapeCount < 1) std::fprintf(stderr, "%s\n", "\n\nbad 1");
  const uint32_t esc = c->escapeCount;
  // With a single symbol the only question is whether it occurs, so one escape decision is enough
  // and no symbol interval is coded. The situation uses escape weight 1 whatever the context's own
  // escape count is.
  if (c->symbols != kNoItem && Sym(t, c->symbols)->next == kNoItem) {
    SymbolNode* only = Sym(t, c->symbols);
    const EscapeSituation sit = {k1, 1, static_cast<uint32_t>(only->count) + 1, 1, static_cast<uint32_t>(t->order)};
    if (only->symbol == symbol) {
      EscapeEstimator_Encode(t->estimator, false, sit);
      only->count++;
      c->total++;
      HalveIfFull(t, c);
      return 1;
    }
    // If a higher order has already ruled this symbol out, the escape is certain and is not
    // written. The decoder makes the same test before it reads.
    if (!ExclusionSet_Contains(x, only->symbol)) {
      EscapeEstimator_Encode(t->estimator, true, sit);
      ExclusionSet_Add(x, only->symbol);
    }
    Bump(c, 1, 1);
    AddSymbol(t, ch, symbol, false);
    return 0;
  }
  // Sums the counts of symbols not yet excluded, starting from the escape weight; below records
  // where the wanted symbol's interval starts. With escape 2 and counts 3, 2, 1 in list order,
  // coding the second symbol gives total 8 and below 5.
  uint32_t total = esc, k = 0, below = esc;
  SymbolNode* found = nullptr;
  for (PoolHandle h = c->symbols; h != kNoItem; h = Sym(t, h)->next) {
    SymbolNode* s = Sym(t, h);
    if (ExclusionSet_Contains(x, s->symbol)) continue;
    if (s->symbol == symbol) {
      found = s;
      below = total;
    }
    total += s->count;
    ++k;
  }
  const EscapeSituation sit = {k1, esc, total, k, static_cast<uint32_t>(t->order)};
  if (found != nullptr) {
    EscapeEstimator_Encode(t->estimator, false, sit);
    // The escape weight is taken off again because the escape decision has been coded separately.
    // In the example above this codes [3, 5) out of 6.
    FastArithEncode(t->coder, below - esc, below - esc + found->count, total - esc);
    // A symbol seen for the second time is no longer a novelty, so one escape count is withdrawn,
    // though never below 1. The increment that follows puts the total back where it was.
    if (found->count == 1 && c->escapeCount > 1) Bump(c, static_cast<uint32_t>(-1), static_cast<uint32_t>(-1));
    found->count++;
    c->total++;
    HalveIfFull(t, c);
    return 1;
  }
  // Symbols of this context are excluded below because the escape tells the decoder that none of
  // them is the one being coded. sit was filled beforehand, so its totals do not feel these
  // additions.
  for (PoolHandle h = c->symbols; h != kNoItem; h = Sym(t, h)->next) ExclusionSet_Add(x, Sym(t, h)->symbol);
  EscapeEstimator_Encode(t->estimator, true, sit);
  Bump(c, 1, 1);
  // Halving has to come before AddSymbol: it drops symbols with count 1, so the other order would
  // lose the one just added. It can also empty the list, which AddSymbol then refills.
  if (c->escapeCount >= 20) Halve(t, c);
  AddSymbol(t, ch, symbol, false);
  return 0;
}

// Mirrors ContextTable_Encode step by step, with the same situations, updates and thresholds; a
// change to one must be made in both. A result of 0 leaves a placeholder that needs
// ContextTable_SetPending before the next symbol is decoded.
int ContextTable_Decode(ContextTable* t, uint32_t* out, uint32_t k1, uint32_t k2, ExclusionSet* x) {
  bool created;
  const PoolHandle ch = Locate(t, k1, k2, 0, true, &created);
  if (created || ch == kNoItem) return 0;
  ContextNode* c = Ctx(t, ch);
  const uint32_t esc = c->escapeCount;
  if (c->symbols != kNoItem && Sym(t, c->symbols)->next == kNoItem) {
    SymbolNode* only = Sym(t, c->symbols);
    if (ExclusionSet_Contains(x, only->symbol)) {
      Bump(c, 1, 1);
      AddSymbol(t, ch, 0, true);
      return 0;
    }
    const EscapeSituation sit = {k1, 1, static_cast<uint32_t>(only->count) + 1, 1, static_cast<uint32_t>(t->order)};
    if (EscapeEstimator_Decode(t->estimator, sit) == kNoEscape) {
      only->count++;
      c->total++;
      *out = only->symbol;
      HalveIfFull(t, c);
      return 1;
    }
    ExclusionSet_Add(x, only->symbol);
    Bump(c, 1, 1);
    AddSymbol(t, ch, 0, true);
    return 0;
  }
  uint32_t total = esc, k = 0;
  for (PoolHandle h = c->symbols; h != kNoItem; h = Sym(t, h)->next) {
    SymbolNode* s = Sym(t, h);
    if (ExclusionSet_Contains(x, s->symbol)) continue;
    total += s->count;
    ++k;
  }
  const EscapeSituation sit = {k1, esc, total, k, static_cast<uint32_t>(t->order)};
  if (EscapeEstimator_Decode(t->estimator, sit) == kEscape) {
    for (PoolHandle h = c->symbols; h != kNoItem; h = Sym(t, h)->next) ExclusionSet_Add(x, Sym(t, h)->symbol);
    Bump(c, 1, 1);
    // As in the encoder, halving comes first. Here it also protects pendingSymbol, which would
    // otherwise refer to a node already returned to the pool.
    if (c->escapeCount >= 20) Halve(t, c);
    AddSymbol(t, ch, 0, true);
    return 0;
  }
  // Walks the unexcluded symbols in list order until the target falls inside a count. With counts
  // 3, 2, 1 the targets 3 and 4 select the second symbol. List order therefore has to match the
  // encoder's, including where new symbols are inserted.
  const uint32_t v = FastArithGetTarget(t->coder, total - esc);
  uint32_t L = 0;
  for (PoolHandle h = c->symbols; h != kNoItem; h = Sym(t, h)->next) {
    SymbolNode* s = Sym(t, h);
    if (ExclusionSet_Contains(x, s->symbol)) continue;
    if (v < L + s->count) {
      // The interval must be consumed with the old count; the increments below would otherwise
      // widen it beyond what the encoder used.
      FastArithDecode(t->coder, L, L + s->count, total - esc);
      if (s->count == 1 && c->escapeCount > 1) Bump(c, static_cast<uint32_t>(-1), static_cast<uint32_t>(-1));
      s->count++;
      c->total++;
      *out = s->symbol;
      HalveIfFull(t, c);
      return 1;
    }
    L += s->count;
  }
  *out = 0x10000;
  // Reached when the target lies beyond the listed counts. The output is a value that no 16-bit
  // symbol can have, the error is recorded for PPMcoder_CheckErrors, and returning 1 stops the
  // descent through lower orders.
  t->errorCode = 3;
  return 1;
}

// Completes the placeholder left by an escaped decode. Clearing the handle makes a second call
// without a new escape record error 4 instead of overwriting a finished symbol.
void ContextTable_SetPending(ContextTable* t, uint32_t symbol) {
  if (t->pendingSymbol == kNoItem) {
    t->errorCode = 4;
    return;
  }
  Sym(t, t->pendingSymbol)->symbol = static_cast<uint16_t>(symbol);
  t->pendingSymbol = kNoItem;
}

// Learns a symbol without coding anything, so it needs no exclusion set. It returns 1 if the
// context already knew the symbol, which PPMcoder_Precondition uses to stop descending.
int ContextTable_Update(ContextTable* t, uint32_t symbol, uint32_t k1, uint32_t k2) {
  bool created;
  const PoolHandle ch = Locate(t, k1, k2, symbol, false, &created);
  if (created || ch == kNoItem) return 0;
  ContextNode* c = Ctx(t, ch);
  if (c->symbols != kNoItem && Sym(t, c->symbols)->next == kNoItem) {
    SymbolNode* only = Sym(t, c->symbols);
    if (only->symbol == symbol) {
      only->count++;
      c->total++;
      HalveIfFull(t, c);
      return 1;
    }
    Bump(c, 1, 1);
    // Runs before the new symbol is added, since a halving afterwards would drop its count of 1.
    HalveIfFull(t, c);
    AddSymbol(t, ch, symbol, false);
    return 0;
  }
  for (PoolHandle h = c->symbols; h != kNoItem; h = Sym(t, h)->next) {
    SymbolNode* s = Sym(t, h);
    if (s->symbol != symbol) continue;
    if (s->count == 1 && c->escapeCount > 1) Bump(c, static_cast<uint32_t>(-1), static_cast<uint32_t>(-1));
    s->count++;
    c->total++;
    HalveIfFull(t, c);
    return 1;
  }
  Bump(c, 1, 1);
  // The threshold here is 11, against 20 in the coding paths, so contexts trained this way are
  // aged sooner. Encoder and decoder both train through this function and so stay in step.
  if (c->escapeCount >= 11) Halve(t, c);
  AddSymbol(t, ch, symbol, false);
  return 0;
}

// ---------------------------------------------------------------- order-0 model

Order0Model* Order0Model_Create(FastArith* coder, int32_t numSymbols) {
  auto* m = static_cast<Order0Model*>(AllocClear(sizeof(Order0Model), kAllocClearFlag));
  if (m == nullptr) return nullptr;
  m->counts = static_cast<int32_t*>(AllocClear(sizeof(int32_t) * static_cast<size_t>(numSymbols), kAllocClearFlag));
  if (m->counts == nullptr) {
    FreeMem(m);
    return nullptr;
  }
  m->coder = coder;
  m->numSymbols = numSymbols;
  // Counts are halved once their sum passes 8000 or the arithmetic coder's largest total,
  // whichever is smaller.
  m->countLimit = 8000 < static_cast<int32_t>(coder->maxTotal) ? 8000 : static_cast<int32_t>(coder->maxTotal);
  // The escape weight starts at 1 because the first symbol is always new to the model, and an
  // escape with no weight could not be coded.
  m->escapeCount = 1;
  return m;
}

void Order0Model_Free(Order0Model* m) {
  if (m == nullptr) return;
  FreeMem(m->counts);
  FreeMem(m);
}

namespace {

// The escape weight follows the number of symbols seen once: it rises when a symbol first appears
// and falls when it appears again, but stays at 1 or more. Later occurrences leave it alone.
void Order0Count(Order0Model* m, uint32_t s) {
  int32_t& c = m->counts[s];
  if (c == 0) {
    c = 1;
    m->escapeCount++;
  } else if (c == 1) {
    c = 2;
    if (m->escapeCount > 1) m->escapeCount--;
  } else {
    c++;
  }
}

// Counts one coded symbol and ages the model when the limit is passed. A count of 1 halves to 0,
// so that symbol becomes unseen again and its next use is coded through the escape.
void Order0Tally(Order0Model* m) {
  if (++m->countSum <= m->countLimit) return;
  int32_t sum = 0;
  for (int32_t i = 0; i < m->numSymbols; ++i) {
    m->counts[i] >>= 1;
    sum += m->counts[i];
  }
  m->countSum = sum;
  m->escapeCount /= 2;
  if (m->escapeCount == 0) m->escapeCount = 1;
}

}  // namespace

// Codes a symbol in one step if it has a count, otherwise as an escape followed by its rank among
// the symbols left. The escape occupies the bottom of the range and the counted symbols follow in
// ascending order.
void Order0Model_Encode(Order0Model* m, uint32_t s, ExclusionSet* x) {
  uint32_t lo = static_cast<uint32_t>(m->escapeCount);
  for (uint32_t i = 0; i < s; ++i)
    if (!ExclusionSet_Contains(x, i) && m->counts[i] > 0) {
      // Counted symbols are excluded while they are summed. After an escape, the symbols left
      // outside the set are just those the second step may have to choose from.
      ExclusionSet_Add(x, i);
      lo += static_cast<uint32_t>(m->counts[i]);
    }
  const bool found = m->counts[s] > 0;
  uint32_t a, b, run;
  // With counts {3, 0, 2, 0}, escape weight 1 and nothing excluded, symbol 2 gets [4, 6) of 6.
  // Symbol 3 has no count, so it first codes the escape as [0, 1) of 6.
  if (found) {
    a = lo;
    b = lo + static_cast<uint32_t>(m->counts[s]);
    run = b;
  } else {
    a = 0;
    b = static_cast<uint32_t>(m->escapeCount);
    run = lo;
  }
  for (uint32_t i = s + 1; i < static_cast<uint32_t>(m->numSymbols); ++i)
    if (!ExclusionSet_Contains(x, i) && m->counts[i] > 0) {
      ExclusionSet_Add(x, i);
      run += static_cast<uint32_t>(m->counts[i]);
    }
  FastArithEncode(m->coder, a, b, run);
  Order0Count(m, s);
  if (!found) {
    // The remaining symbols are equally likely, so the rank alone is coded. In the example symbols
    // 1 and 3 remain, and symbol 3 is coded as [1, 2) of 2. Order0Count has already run, but this
    // step looks only at the exclusion set.
    uint32_t below = 0, all = 0;
    for (uint32_t i = 0; i < static_cast<uint32_t>(m->numSymbols); ++i)
      if (!ExclusionSet_Contains(x, i)) {
        if (i < s) ++below;
        ++all;
      }
    FastArithEncode(m->coder, below, below + 1, all);
  }
  Order0Tally(m);
}

uint32_t Order0Model_Decode(Order0Model* m, ExclusionSet* x) {
  const uint32_t n = static_cast<uint32_t>(m->numSymbols);
  uint32_t total = static_cast<uint32_t>(m->escapeCount);
  for (uint32_t i = 0; i < n; ++i)
    if (!ExclusionSet_Contains(x, i) && m->counts[i] > 0) total += static_cast<uint32_t>(m->counts[i]);
  // A target below the escape weight means a new symbol; anything higher falls among the counted
  // symbols. Unlike the context tables, a single draw settles both the escape and the symbol.
  const uint32_t t = FastArithGetTarget(m->coder, total);
  uint32_t s = 0;
  if (t < static_cast<uint32_t>(m->escapeCount)) {
    FastArithDecode(m->coder, 0, static_cast<uint32_t>(m->escapeCount), total);
    // Rebuilds the set the encoder had at this point, so that both sides count the same remaining
    // symbols.
    for (uint32_t i = 0; i < n; ++i)
      if (m->counts[i] > 0) ExclusionSet_Add(x, i);
    uint32_t all = 0;
    for (uint32_t i = 0; i < n; ++i) all += ExclusionSet_Contains(x, i) ? 0 : 1;
    // The encoder always has its own symbol left here, so an empty remainder means the streams
    // disagree. Error 3 is recorded, and the 0 returned is no real symbol.
    if (all == 0) {
      m->errorCode = 3;
      return 0;
    }
    const uint32_t t2 = FastArithGetTarget(m->coder, all);
    uint32_t seen = 0;
    // Finds the unexcluded symbol of rank t2. With symbols 1 and 3 left, rank 1 passes over symbol
    // 1 and stops at 3.
    for (s = 0; s < n; ++s) {
      if (ExclusionSet_Contains(x, s)) continue;
      if (seen == t2) break;
      ++seen;
    }
    if (s >= n) {
      m->errorCode = 3;
      return 0;
    }
    FastArithDecode(m->coder, t2, t2 + 1, all);
    // The same update Order0Count makes for a count of zero, which keeps the decoder's weights
    // equal to the encoder's.
    m->counts[s] = 1;
    m->escapeCount++;
  } else {
    uint32_t cum = static_cast<uint32_t>(m->escapeCount);
    for (s = 0; s < n; ++s) {
      if (ExclusionSet_Contains(x, s) || m->counts[s] <= 0) continue;
      if (t < cum + static_cast<uint32_t>(m->counts[s])) break;
      cum += static_cast<uint32_t>(m->counts[s]);
    }
    if (s >= n) {
      m->errorCode = 3;
      return 0;
    }
    FastArithDecode(m->coder, cum, cum + static_cast<uint32_t>(m->counts[s]), total);
    Order0Count(m, s);
  }
  Order0Tally(m);
  return s;
}

// ---------------------------------------------------------------- match model

struct MatchEntryRec {
  // Links between entries and nodes are vector indices, not pointers, because the vectors move
  // when they grow. Index 0 ends a chain.
  uint32_t next;
  uint32_t ctx0, ctx1, ctx2;
  // Points into the caller's buffer at the byte this entry predicts, so that buffer has to outlive
  // the model.
  const uint8_t* pos;
  // The shortest match length at which this entry may predict. It starts one above the longest
  // match known when the entry was made and is raised after a wrong prediction.
  uint16_t minLen;
  uint16_t hits;
};
struct MatchNodeRec {
  uint32_t entries;
  uint32_t nextNode;
  uint32_t key;
};
struct MatchModelImpl {
  // Slot 0 of both vectors is a dummy that reserves index 0 for "none"; the zeroed buckets rely on
  // it.
  std::vector<MatchEntryRec> entries{MatchEntryRec{}};
  std::vector<MatchNodeRec> nodes{MatchNodeRec{}};
  std::vector<uint32_t> buckets = std::vector<uint32_t>(65536, 0);
};

MatchModel* MatchModel_Create(FastArith* coder, const uint8_t* bufferStart) {
  auto* m = static_cast<MatchModel*>(AllocClear(sizeof(MatchModel), kAllocClearFlag));
  if (m == nullptr) return nullptr;
  m->coder = coder;
  m->bufferStart = bufferStart;
  m->impl = new MatchModelImpl;
  // The match model has an estimator of its own, so its outcomes do not disturb the one shared by
  // the context tables.
  m->estimator = EscapeEstimator_Create(coder);
  if (m->estimator == nullptr) {
    MatchModel_Free(m);
    return nullptr;
  }
  return m;
}

void MatchModel_Free(MatchModel* m) {
  if (m == nullptr) return;
  EscapeEstimator_Free(m->estimator);
  delete m->impl;
  FreeMem(m);
}

namespace {
// Valid for r from 1 to 31; with 0 the right shift would be by 32, which C++ leaves undefined. The
// callers use 17 and 7.
uint32_t Rotl(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }
}  // namespace

// Looks up the last 12 bytes, picks an earlier position to predict from, and then records p as a
// new position. Because it adds an entry on each call, encoder and decoder must both call it
// exactly once for a given position.
MatchChoice MatchModel_Find(MatchModel* m, const uint8_t* p) {
  MatchModelImpl& im = *m->impl;
  const uint32_t w0 = ContextWord(p), w1 = ContextWord(p - 4), w2 = ContextWord(p - 8);
  const uint32_t h = w0 ^ Rotl(w1, 17) ^ Rotl(w2, 7);
  const uint32_t bucket = (h ^ (h >> 16)) & 0xFFFF;
  uint32_t node = im.buckets[bucket];
  while (node != 0 && im.nodes[node].key != h) node = im.nodes[node].nextNode;
  if (node == 0) {
    im.nodes.push_back({0, im.buckets[bucket], h});
    node = static_cast<uint32_t>(im.nodes.size() - 1);
    im.buckets[bucket] = node;
  }
  uint32_t maxLen = 0, chosen = 0, chosenLen = 0;
  for (uint32_t e = im.nodes[node].entries; e != 0; e = im.entries[e].next) {
    const MatchEntryRec& r = im.entries[e];
    // The chain is selected by hash alone, so the three words are compared to rule out different
    // contexts with an equal hash. A pass proves 12 matching bytes, which is where len starts.
    if (r.ctx0 != w0 || r.ctx1 != w1 || r.ctx2 != w2) continue;
    uint32_t len = 12;
    // Extends the match backwards one byte at a time until the bytes differ, the buffer start is
    // reached or the length is kMatchMaxLen.
    while (len < kMatchMaxLen) {
      const uint8_t* b = r.pos - (len + 1);
      if (b < m->bufferStart || *b != *(p - (len + 1))) break;
      ++len;
    }
    // maxLen covers entries that are not yet allowed to predict, since the new entry must be
    // distinguishable from those too. Among allowed entries the longest wins; on a tie the newest
    // stays, because new entries go to the head of the chain.
    if (len > maxLen) maxLen = len;
    if (len >= r.minLen && len > chosenLen) {
      chosen = e;
      chosenLen = len;
    }
  }
  // Added only after the choice, so an entry cannot predict from its own position. The decoder
  // depends on this: the byte at p has not been decoded yet. If the longest match was 15, the new
  // entry needs 16; with no match it needs 1, which any 12-byte match meets.
  im.entries.push_back({im.nodes[node].entries, w0, w1, w2, p, static_cast<uint16_t>(maxLen + 1), 1});
  im.nodes[node].entries = static_cast<uint32_t>(im.entries.size() - 1);
  if (chosen == 0) return {0, 0, nullptr};
  return {chosen, chosenLen, im.entries[chosen].pos};
}

// Tries the predicted byte before the context tables. It returns -1 if that byte was right and the
// symbol is finished, or 0 if coding must go on.
int MatchModel_Encode(MatchModel* m, uint32_t symbol, const uint8_t* p, ExclusionSet* x) {
  const MatchChoice c = MatchModel_Find(m, p);
  if (c.entry == 0) return 0;
  const uint32_t b = *c.pos;
  // An excluded prediction is skipped without writing anything, and MatchModel_Decode does the
  // same.
  if (ExclusionSet_Contains(x, b)) return 0;
  MatchEntryRec& r = m->impl->entries[c.entry];
  // The entry's hits act as the count of a single-symbol context with escape weight 1. Order 9
  // puts it in the estimator's top order class.
  const EscapeSituation sit = {ContextWord(p), 1, static_cast<uint32_t>(r.hits) + 1, 1, 9};
  EscapeEstimator_Encode(m->estimator, symbol != b, sit);
  if (symbol == b) {
    if (r.hits < 65535) r.hits++;
    return -1;
  }
  // After a miss the entry must match further than it did this time before it may predict again.
  // The wrong byte is also excluded, so the lower models waste no weight on it.
  r.minLen = static_cast<uint16_t>(c.length + kMatchWrongPenalty);
  ExclusionSet_Add(x, b);
  return 0;
}

int MatchModel_Decode(MatchModel* m, uint32_t* symbol, const uint8_t* p, ExclusionSet* x) {
  const MatchChoice c = MatchModel_Find(m, p);
  if (c.entry == 0) return 0;
  const uint32_t b = *c.pos;
  if (ExclusionSet_Contains(x, b)) return 0;
  MatchEntryRec& r = m->impl->entries[c.entry];
  const EscapeSituation sit = {ContextWord(p), 1, static_cast<uint32_t>(r.hits) + 1, 1, 9};
  // Returns 1 with the symbol set on a correct prediction; the hit count, the raised length and
  // the exclusion follow MatchModel_Encode exactly.
  if (EscapeEstimator_Decode(m->estimator, sit) == kNoEscape) {
    *symbol = b;
    if (r.hits < 65535) r.hits++;
    return 1;
  }
  ExclusionSet_Add(x, b);
  r.minLen = static_cast<uint16_t>(c.length + kMatchWrongPenalty);
  return 0;
}

// ---------------------------------------------------------------- PPM coder object

PPMcoder* PPMcoder_Create(FastArith* arith, int32_t alphabetSize, int32_t lruFlag, const uint8_t* historyStart) {
  auto* c = static_cast<PPMcoder*>(AllocClear(sizeof(PPMcoder), kAllocClearFlag));
  if (c == nullptr) return nullptr;
  c->alphabetSize = alphabetSize;
  c->coder = arith;
  c->lruFlag = lruFlag;
  c->historyStart = historyStart;
  c->pools = ContextPools_Create();
  // Each step runs only if the one before it succeeded, and the cleared struct leaves the rest
  // null. Testing the last member is therefore enough to detect a failure anywhere in the chain.
  if (c->pools) c->order0 = Order0Model_Create(arith, alphabetSize);
  if (c->order0) c->exclusion = ExclusionSet_Create(alphabetSize);
  if (c->exclusion) c->escape = EscapeEstimator_Create(arith);
  if (c->escape == nullptr) {
    PPMcoder_Free(c);
    return nullptr;
  }
  return c;
}

void PPMcoder_Free(PPMcoder* c) {
  if (c == nullptr) return;
  // Releases what the coder object created. The arithmetic coder and the history buffer were
  // passed in and stay with the caller.
  for (int n = 1; n <= kMaxOrder; ++n) ContextTable_Free(c->tables[n]);
  MatchModel_Free(c->match);
  EscapeEstimator_Free(c->escape);
  ExclusionSet_Free(c->exclusion);
  Order0Model_Free(c->order0);
  ContextPools_Free(c->pools);
  FreeMem(c);
}

int PPMcoder_InitOrder(PPMcoder* c, int n) {
  // Repeated calls are harmless: an existing table is kept with its statistics. New tables share
  // the coder's pools and its escape estimator.
  if (c->tables[n] != nullptr) return 1;
  c->tables[n] = ContextTable_Create(c->coder, kOrderLimits[n], c->pools, n, c->escape);
  return c->tables[n] != nullptr;
}

int PPMcoder_InitMatch(PPMcoder* c) {
  if (c->match != nullptr) return 1;
  c->match = MatchModel_Create(c->coder, c->historyStart);
  return c->match != nullptr;
}

int PPMcoder_CheckErrors(PPMcoder* c) {
  int ok = 1;
  for (int n = 1; n <= kMaxOrder; ++n)
    if (c->tables[n] != nullptr && c->tables[n]->errorCode != 0) {
      std::fprintf(stderr, "\n YURN order %d Interal Error : %d\n\n", n, c->tables[n]->errorCode);
      ok = 0;
    }
  return ok;
}

int PPMcoder_AllComponentsSound(const PPMcoder* c) {
  // Also covers the match and order-0 models, which PPMcoder_CheckErrors does not look at, and
  // prints nothing.
  if (c->match != nullptr && c->match->errorCode != 0) return 0;
  if (c->order0 != nullptr && c->order0->errorCode != 0) return 0;
  for (int n = 1; n <= kMaxOrder; ++n)
    if (c->tables[n] != nullptr && c->tables[n]->errorCode != 0) return 0;
  return 1;
}

int PPMcoder_Finish(PPMcoder* c) {
  // Errors are collected before the object is freed, as they are stored inside it. The coder is
  // gone after this call whatever the result.
  int ok = PPMcoder_CheckErrors(c);
  if (!PPMcoder_AllComponentsSound(c)) ok = 0;
  PPMcoder_Free(c);
  return ok;
}

void PPMcoder_Precondition(PPMcoder* c, uint32_t symbol, uint32_t cntx1, uint32_t cntx2) {
  static const int kVisit[] = {8, 5, 4, 3, 2, 1};
  // Trains from the highest order down and stops at the first table that already knew the symbol.
  // Coding behaves the same way: a hit leaves the lower orders untouched.
  for (int n : kVisit)
    if (c->tables[n] != nullptr && ContextTable_Update(c->tables[n], symbol, cntx1, cntx2) == 1) return;
}

namespace {

int InitOrders(PPMcoder* c, std::initializer_list<int> orders, bool match) {
  for (int n : orders)
    if (!PPMcoder_InitOrder(c, n)) {
      // A failure frees the whole coder, so the caller must drop its pointer and not free it
      // again; the array drivers rely on this.
      PPMcoder_Free(c);
      return 0;
    }
  if (match && !PPMcoder_InitMatch(c)) {
    PPMcoder_Free(c);
    return 0;
  }
  return 1;
}

}  // namespace

// Each list must contain the orders in the matching row of kFixedChains, because the fixed-order
// coders use those tables without a null check. The flag must be true for coders 0 to 4, which
// consult the match model.
int PPMcoder_InitCoder0(PPMcoder* c) { return InitOrders(c, {1, 2, 3, 4, 5, 8}, true); }
int PPMcoder_InitCoder1(PPMcoder* c) { return InitOrders(c, {1, 2, 3, 4, 5, 7}, true); }
int PPMcoder_InitCoder2(PPMcoder* c) { return InitOrders(c, {1, 2, 3, 4, 5, 6}, true); }
int PPMcoder_InitCoder3(PPMcoder* c) { return InitOrders(c, {1, 2, 3, 4, 5}, true); }
int PPMcoder_InitCoder4(PPMcoder* c) { return InitOrders(c, {1, 2, 3, 4}, true); }
int PPMcoder_InitCoder5(PPMcoder* c) { return InitOrders(c, {1, 2, 3}, false); }
int PPMcoder_InitCoder6(PPMcoder* c) { return InitOrders(c, {1, 2}, false); }
int PPMcoder_InitCoder7(PPMcoder* c) { return InitOrders(c, {1}, false); }
// Nothing to add: PPMcoder_Create has already built the order-0 model, the only one this coder
// uses.
int PPMcoder_InitCoder8(PPMcoder*) { return 1; }

// ---------------------------------------------------------------- fixed-order coders

namespace {

// Row K lists the orders coder K tries, highest first. The first 0 ends the list and stands for
// the order-0 model, so each row needs at least one.
constexpr int kFixedChains[9][7] = {
    {8, 5, 4, 3, 2, 1, 0}, {7, 5, 4, 3, 2, 1, 0}, {6, 5, 4, 3, 2, 1, 0}, {5, 4, 3, 2, 1, 0, 0}, {4, 3, 2, 1, 0, 0, 0},
    {3, 2, 1, 0, 0, 0, 0}, {2, 1, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0},
};

template <int K>
void FixedEncode(PPMcoder* c, uint32_t s, uint32_t c1, uint32_t c2, const uint8_t* pos) {
  // Exclusions hold for one symbol only; leftovers from the previous symbol would remove valid
  // candidates.
  ExclusionSet_Clear(c->exclusion);
  // A correct match ends the symbol at once, and the context tables do not learn it. The decoder
  // returns at the same point, so both sides keep equal statistics.
  if (K <= 4 && MatchModel_Encode(c->match, s, pos, c->exclusion) != 0) return;
  for (int i = 0; kFixedChains[K][i] != 0; ++i) {
    const int n = kFixedChains[K][i];
    if (ContextTable_Encode(c->tables[n], s, ContextFirstKey(n, c1), ContextSecondKey(n, c2), c->exclusion) == 1)
      return;
  }
  Order0Model_Encode(c->order0, s, c->exclusion);
}

template <int K>
uint32_t FixedDecode(PPMcoder* c, uint32_t c1, uint32_t c2, const uint8_t* pos) {
  ExclusionSet_Clear(c->exclusion);
  uint32_t s = 0;
  if (K <= 4 && MatchModel_Decode(c->match, &s, pos, c->exclusion) != 0) return s;
  int i = 0;
  for (; kFixedChains[K][i] != 0; ++i) {
    const int n = kFixedChains[K][i];
    if (ContextTable_Decode(c->tables[n], &s, ContextFirstKey(n, c1), ContextSecondKey(n, c2), c->exclusion) != 0)
      break;
  }
  // The loop stops either at the order that produced the symbol or at the terminating 0. Only in
  // the second case has no table found it, and the order-0 model decides.
  if (kFixedChains[K][i] == 0) s = Order0Model_Decode(c->order0, c->exclusion);
  // The orders tried before position i escaped and hold placeholders, which are filled now that
  // the symbol is known. If chain 5, 4, 3 succeeds at order 3, i is 2 and the tables for orders 4
  // and 5 are completed.
  for (int j = i - 1; j >= 0; --j) ContextTable_SetPending(c->tables[kFixedChains[K][j]], s & 0xFFFF);
  return s;
}

}  // namespace

// These wrappers give each template instance a plain function with a fixed name, which CoderTable
// can store as a pointer.
void FixedOrder_Encode0(PPMcoder* c, uint32_t s, uint32_t a, uint32_t b, const uint8_t* p) { FixedEncode<0>(c, s, a, b, p); }
void FixedOrder_Encode1(PPMcoder* c, uint32_t s, uint32_t a, uint32_t b, const uint8_t* p) { FixedEncode<1>(c, s, a, b, p); }
void FixedOrder_Encode2(PPMcoder* c, uint32_t s, uint32_t a, uint32_t b, const uint8_t* p) { FixedEncode<2>(c, s, a, b, p); }
void FixedOrder_Encode3(PPMcoder* c, uint32_t s, uint32_t a, uint32_t b, const uint8_t* p) { FixedEncode<3>(c, s, a, b, p); }
void FixedOrder_Encode4(PPMcoder* c, uint32_t s, uint32_t a, uint32_t b, const uint8_t* p) { FixedEncode<4>(c, s, a, b, p); }
void FixedOrder_Encode5(PPMcoder* c, uint32_t s, uint32_t a, uint32_t b, const uint8_t* p) { FixedEncode<5>(c, s, a, b, p); }
void FixedOrder_Encode6(PPMcoder* c, uint32_t s, uint32_t a, uint32_t b, const uint8_t* p) { FixedEncode<6>(c, s, a, b, p); }
void FixedOrder_Encode7(PPMcoder* c, uint32_t s, uint32_t a, uint32_t b, const uint8_t* p) { FixedEncode<7>(c, s, a, b, p); }
void FixedOrder_Encode8(PPMcoder* c, uint32_t s, uint32_t a, uint32_t b, const uint8_t* p) { FixedEncode<8>(c, s, a, b, p); }
uint32_t FixedOrder_Decode0(PPMcoder* c, uint32_t a, uint32_t b, const uint8_t* p) { return FixedDecode<0>(c, a, b, p); }
uint32_t FixedOrder_Decode1(PPMcoder* c, uint32_t a, uint32_t b, const uint8_t* p) { return FixedDecode<1>(c, a, b, p); }
uint32_t FixedOrder_Decode2(PPMcoder* c, uint32_t a, uint32_t b, const uint8_t* p) { return FixedDecode<2>(c, a, b, p); }
uint32_t FixedOrder_Decode3(PPMcoder* c, uint32_t a, uint32_t b, const uint8_t* p) { return FixedDecode<3>(c, a, b, p); }
uint32_t FixedOrder_Decode4(PPMcoder* c, uint32_t a, uint32_t b, const uint8_t* p) { return FixedDecode<4>(c, a, b, p); }
uint32_t FixedOrder_Decode5(PPMcoder* c, uint32_t a, uint32_t b, const uint8_t* p) { return FixedDecode<5>(c, a, b, p); }
uint32_t FixedOrder_Decode6(PPMcoder* c, uint32_t a, uint32_t b, const uint8_t* p) { return FixedDecode<6>(c, a, b, p); }
uint32_t FixedOrder_Decode7(PPMcoder* c, uint32_t a, uint32_t b, const uint8_t* p) { return FixedDecode<7>(c, a, b, p); }
uint32_t FixedOrder_Decode8(PPMcoder* c, uint32_t a, uint32_t b, const uint8_t* p) { return FixedDecode<8>(c, a, b, p); }

// ---------------------------------------------------------------- array drivers and coder table

namespace {

void Precondition(PPMcoder* coder, const uint8_t* pre, uint32_t length) {
  // Training starts at the ninth byte so that eight bytes of context lie before it within the same
  // array. A length of 10 trains on two bytes, and 8 or fewer on none.
  if (pre == nullptr || length <= 8) return;
  uint32_t remaining = length - 8;
  const uint8_t* q = pre + 8;
  std::fprintf(stderr, "Precondition: %ld to go\r", static_cast<long>(remaining));
  std::fflush(stderr);
  while (remaining != 0) {
    PPMcoder_Precondition(coder, *q, Cntx1Of(q), Cntx2Of(q));
    ++q;
    --remaining;
    if (remaining % 1024 == 0) {
      std::fprintf(stderr, "Precondition: %ld to go\r", static_cast<long>(remaining));
      std::fflush(stderr);
    }
  }
  std::fprintf(stderr, "Precondition: done           \n");
}

}  // namespace

uint32_t PPMcoder_EncodeArray(const uint8_t* data, uint8_t* out, uint64_t outCapacity, uint32_t count,
                              CoderEncode encode, CoderInit init, const uint8_t* precondition,
                              uint32_t preconditionLength, int32_t lruFlag) {
  // Short inputs are stored as they are and the size returned equals count. PPMcoder_DecodeArray
  // applies the same threshold, so the stored form needs no marker.
  if (count < 8) {
    std::memcpy(out, data, count);
    return count;
  }
  BitIO* bitio = BitIO_Init(out, outCapacity);
  FastArith* arith = FastArithInit(bitio);
  FastArithEncodeStart(arith);
  // The history starts kHistoryPad bytes before data. The caller must provide that space, with the
  // same contents for encoding and decoding, because the first contexts are taken from it.
  PPMcoder* coder = PPMcoder_Create(arith, 256, lruFlag, data - kHistoryPad);
  // Returns 0 when setup fails. A failed init has already freed the coder, so only the arithmetic
  // coder and the bit buffer are released here.
  if (coder == nullptr || !init(coder)) {
    FastArithFree(arith);
    BitIO_Free(bitio);
    return 0;
  }
  // The decoder must be given the same preconditioning bytes, as they change the statistics that
  // the first symbols are coded with.
  Precondition(coder, precondition, preconditionLength);
  uint32_t i = 0;
  bool expanded = false;
  while (i < count) {
    encode(coder, data[i], Cntx1Of(data + i), Cntx2Of(data + i), data + i);
    ++i;
    // Checked once per 1024 symbols to keep the loop cheap. Once the output is larger than the
    // input, or the buffer has overflowed, finishing would bring no gain.
    if (i % 1024 == 0 && (BitIO_BytesWritten(bitio) > count || bitio->overflowed)) {
      expanded = true;
      break;
    }
  }
  if (!PPMcoder_Finish(coder)) {
    FastArithFree(arith);
    BitIO_Free(bitio);
    return count + 1;
  }
  FastArithEncodeDone(arith);
  uint32_t size = BitIO_Flush(bitio);
  // An abandoned or overflowed stream is incomplete even if its flushed size looks small.
  // Reporting count + 1 keeps it from being taken for a usable result of at most count bytes.
  if ((expanded || bitio->overflowed) && size <= count) size = count + 1;
  FastArithFree(arith);
  BitIO_Free(bitio);
  return size;
}

int PPMcoder_DecodeArray(uint8_t* data, const uint8_t* coded, uint64_t codedCapacity, uint32_t count,
                         CoderDecode decode, CoderInit init, const uint8_t* precondition,
                         uint32_t preconditionLength, int32_t lruFlag) {
  if (count < 8) {
    std::memcpy(data, coded, count);
    return 1;
  }
  BitIO* bitio = BitIO_Init(const_cast<uint8_t*>(coded), codedCapacity);
  FastArith* arith = FastArithInit(bitio);
  // Reading must be switched on before FastArithDecodeStart, which takes its first bits from this
  // buffer.
  BitIO_StartRead(bitio);
  FastArithDecodeStart(arith);
  PPMcoder* coder = PPMcoder_Create(arith, 256, lruFlag, data - kHistoryPad);
  if (coder == nullptr || !init(coder)) {
    FastArithFree(arith);
    BitIO_Free(bitio);
    return 0;
  }
  Precondition(coder, precondition, preconditionLength);
  // Each byte is stored before the next one is decoded, since the following contexts and matches
  // read it back from data. Model errors do not stop the loop; PPMcoder_Finish reports them at the
  // end.
  for (uint32_t i = 0; i < count; ++i)
    data[i] = static_cast<uint8_t>(decode(coder, Cntx1Of(data + i), Cntx2Of(data + i), data + i));
  const int ok = PPMcoder_Finish(coder);
  FastArithFree(arith);
  BitIO_Free(bitio);
  return ok;
}

// The row index is the coder number, and each row must pair an init with encode and decode
// functions that use the tables it builds. Rows 9 to 19 take entries 0 to 10 of the LOE arrays and
// share the setup of coder 0: orders 1 to 5 and 8 plus the match model.
const CoderTableRow CoderTable[kNumCoders] = {
    {8, PPMcoder_InitCoder0, FixedOrder_Encode0, FixedOrder_Decode0},
    {7, PPMcoder_InitCoder1, FixedOrder_Encode1, FixedOrder_Decode1},
    {6, PPMcoder_InitCoder2, FixedOrder_Encode2, FixedOrder_Decode2},
    {5, PPMcoder_InitCoder3, FixedOrder_Encode3, FixedOrder_Decode3},
    {4, PPMcoder_InitCoder4, FixedOrder_Encode4, FixedOrder_Decode4},
    {3, PPMcoder_InitCoder5, FixedOrder_Encode5, FixedOrder_Decode5},
    {2, PPMcoder_InitCoder6, FixedOrder_Encode6, FixedOrder_Decode6},
    {1, PPMcoder_InitCoder7, FixedOrder_Encode7, FixedOrder_Decode7},
    {0, PPMcoder_InitCoder8, FixedOrder_Encode8, FixedOrder_Decode8},
    {kLoeOrder, PPMcoder_InitCoder0, LOE_EncodeEntries[0], LOE_DecodeEntries[0]},
    {kLoeOrder, PPMcoder_InitCoder0, LOE_EncodeEntries[1], LOE_DecodeEntries[1]},
    {kLoeOrder, PPMcoder_InitCoder0, LOE_EncodeEntries[2], LOE_DecodeEntries[2]},
    {kLoeOrder, PPMcoder_InitCoder0, LOE_EncodeEntries[3], LOE_DecodeEntries[3]},
    {kLoeOrder, PPMcoder_InitCoder0, LOE_EncodeEntries[4], LOE_DecodeEntries[4]},
    {kLoeOrder, PPMcoder_InitCoder0, LOE_EncodeEntries[5], LOE_DecodeEntries[5]},
    {kLoeOrder, PPMcoder_InitCoder0, LOE_EncodeEntries[6], LOE_DecodeEntries[6]},
    {kLoeOrder, PPMcoder_InitCoder0, LOE_EncodeEntries[7], LOE_DecodeEntries[7]},
    {kLoeOrder, PPMcoder_InitCoder0, LOE_EncodeEntries[8], LOE_DecodeEntries[8]},
    {kLoeOrder, PPMcoder_InitCoder0, LOE_EncodeEntries[9], LOE_DecodeEntries[9]},
    {kLoeOrder, PPMcoder_InitCoder0, LOE_EncodeEntries[10], LOE_DecodeEntries[10]},
};
