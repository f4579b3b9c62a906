/*
 * Runs the nine fixed-order coders one byte at a time through their table entries and checks both
 * the coded stream and the state of the models behind it. A run holds one coder and a padded
 * buffer; encoding reads each byte in place, while decoding writes it there, since later contexts
 * are taken from the same buffer. Positions must therefore go upward from 0. The lockstep tests
 * reduce the models to a fingerprint after each byte and require the decoder to match the encoder
 * throughout.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ppm/fixed_order_coders.h"
#include "ppm_test_support.h"

using namespace yurn;

namespace {

// One coder's encoder or decoder run over a padded buffer, driven byte by byte through the
// coder-table entries as the array drivers drive them.
struct EntryRun {
  const CoderTableRow& row;
  PaddedBuffer data;
  PPMcoder* ppm = nullptr;

  // The run borrows arith, so each test declares the arithmetic coder first and it outlives the
  // run. A zero from init leaves ppm null, which a test can assert on before coding.
  EntryRun(int coderNumber, const std::vector<uint8_t>& content, FastArith* arith)
      : row(CoderTable[coderNumber]), data(content) {
    ppm = PPMcoder_Create(arith, 256, 0, data.data() - kHistoryPad);
    if (row.init(ppm) == 0) ppm = nullptr;
  }
  ~EntryRun() { PPMcoder_Free(ppm); }

  void Encode(uint32_t i) {
    const uint8_t* p = data.data() + i;
    row.encode(ppm, *p, Cntx1Of(p), Cntx2Of(p), p);
  }
  uint32_t Decode(uint32_t i) {
    uint8_t* p = data.data() + i;
    // The contexts are computed while *p is still undecoded, so they can rest only on earlier
    // bytes. Storing the symbol afterwards makes it history for position i + 1.
    const uint32_t symbol = row.decode(ppm, Cntx1Of(p), Cntx2Of(p), p);
    *p = static_cast<uint8_t>(symbol);
    return symbol;
  }
  // Null means that this context has not been met. The order must be one for which the coder has a
  // table.
  const ContextNode* ContextAt(int order, uint32_t i) {
    const uint8_t* p = data.data() + i;
    return ContextTable_Find(ppm->tables[order], ContextFirstKey(order, Cntx1Of(p)),
                             ContextSecondKey(order, Cntx2Of(p)));
  }
  // What the models hold for the byte at i: its contexts at every order, the order-0
  // model's counters, the error codes and any pending entry.
  uint64_t Fingerprint(uint32_t i) {
    uint64_t h = 1469598103934665603ull;
    // Xor followed by multiply makes the result depend on the order of the values as well as on
    // the values.
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    mix(data.data()[i]);
    mix(static_cast<uint64_t>(ppm->order0->countSum));
    mix(static_cast<uint64_t>(ppm->order0->escapeCount));
    mix(static_cast<uint64_t>(ppm->order0->errorCode));
    for (int n = 1; n <= kMaxOrder; ++n) {
      const ContextTable* table = ppm->tables[n];
      if (table == nullptr) continue;
      mix(static_cast<uint64_t>(table->errorCode));
      // Only whether an entry is pending is mixed in, because addresses differ between two runs.
      mix(table->pendingContext != nullptr);
      const ContextNode* c = ContextAt(n, i);
      if (c == nullptr) {
        mix(0xFFFF);
        continue;
      }
      mix(c->total);
      mix(c->escapeCount);
      for (uint32_t k = ContextTable_NumSymbols(table, c); k-- > 0;) {
        const SymbolCount entry = ContextTable_SymbolAt(table, c, k);
        mix((uint64_t{entry.symbol} << 16) | entry.count);
      }
    }
    return h;
  }
};

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(FixedOrderCoders, FirstByteOfARunCostsEightBitsAndSeedsEveryOrder) {
  for (int coder = 0; coder <= 8; ++coder) {
    SCOPED_TRACE("coder " + std::to_string(coder));
    ArithEncoder enc;
    EntryRun run(coder, Bytes("Kx"), enc.arith());
    ASSERT_NE(run.ppm, nullptr);
    run.Encode(0);
    EXPECT_EQ(enc.Bits(), 8u);
    EXPECT_EQ(enc.arith()->range, 0x10000u);
    EXPECT_EQ(run.ppm->order0->counts['K'], 1);
    for (int n = 1; n <= 8; ++n) {
      // Coders differ in the orders they have. Each order present must learn the byte, although
      // none of them could predict it yet.
      if (run.ppm->tables[n] == nullptr) continue;
      const ContextNode* c = run.ContextAt(n, 0);
      ASSERT_NE(c, nullptr) << "order " << n;
      EXPECT_EQ(c->total, 2);
      EXPECT_EQ(c->escapeCount, 1);
      EXPECT_EQ(ContextTable_SymbolAt(run.ppm->tables[n], c, 0).symbol, 'K');
    }
  }
}

TEST(FixedOrderCoders, ByteCodedByTheMatchModelLeavesTheTablesAlone) {
  // At position 28 the twelve bytes before it repeat those before position 12, whose entry
  // predicts 'm' correctly; order 8 would also know 'm' there, so any change would show.
  const std::vector<uint8_t> input = Bytes("abcdefghijklmnopabcdefghijklmnop");
  ArithEncoder enc;
  EntryRun run(0, input, enc.arith());
  for (uint32_t i = 0; i < 28; ++i) run.Encode(i);
  const uint64_t before = run.Fingerprint(28);
  const int32_t order0Sum = run.ppm->order0->countSum;
  run.Encode(28);
  EXPECT_EQ(run.Fingerprint(28), before);
  EXPECT_EQ(run.ppm->order0->countSum, order0Sum);
}

TEST(FixedOrderCoders, DecodingAtOrderThreeFillsThePendingEntriesAbove) {
  // The second 'Z' is known at order 3 ("abc") only; orders 4, 5 and 8 meet new contexts.
  const std::vector<uint8_t> input = Bytes("QabcZRabcZ");
  std::vector<uint8_t> stream;
  {
    ArithEncoder enc;
    EntryRun run(0, input, enc.arith());
    for (uint32_t i = 0; i < input.size(); ++i) run.Encode(i);
    stream = enc.Finish();
  }
  ArithDecoder dec(stream);
  // The buffer starts as zeros, so no byte of the input can reach the decoder's contexts except by
  // decoding.
  EntryRun run(0, std::vector<uint8_t>(input.size(), 0), dec.arith());
  for (uint32_t i = 0; i < 9; ++i) ASSERT_EQ(run.Decode(i), input[i]);
  const ContextNode* order3 = run.ContextAt(3, 9);
  ASSERT_NE(order3, nullptr);
  ASSERT_EQ(order3->total, 2);
  // Position 9 follows "Rabc" while the first 'Z' followed "Qabc", so the contexts agree for three
  // bytes and no longer.
  for (int n : {4, 5, 8}) ASSERT_EQ(run.ContextAt(n, 9), nullptr);
  EXPECT_EQ(run.Decode(9), 'Z');
  EXPECT_EQ(run.ContextAt(3, 9)->total, 3);  // order 3 coded it
  for (int n : {4, 5, 8}) {
    const ContextNode* c = run.ContextAt(n, 9);
    ASSERT_NE(c, nullptr) << n;
    const ContextTable* table = run.ppm->tables[n];
    EXPECT_EQ(ContextTable_SymbolAt(table, c, ContextTable_NumSymbols(table, c) - 1).symbol, 'Z') << n;
    // The context was created before the symbol was known; a null pendingContext shows that
    // decoding came back and completed it.
    EXPECT_EQ(run.ppm->tables[n]->pendingContext, nullptr) << n;
  }
  for (int n = 1; n <= 8; ++n) {
    if (run.ppm->tables[n] != nullptr) {
      EXPECT_EQ(run.ppm->tables[n]->errorCode, 0) << n;
    }
  }
}

TEST(FixedOrderCoders, CoderEightUsesTheOrderZeroModelAlone) {
  ArithEncoder enc;
  EntryRun run(8, Bytes("abab"), enc.arith());
  for (uint32_t i = 0; i < 4; ++i) run.Encode(i);
  // One count per byte: no higher order or match took any of the four away.
  EXPECT_EQ(run.ppm->order0->countSum, 4);
  EXPECT_EQ(run.ppm->order0->counts['a'], 2);
}

// A mixed input: text, binary with long zero runs cut short, and a short period.
std::vector<uint8_t> LockstepInput() {
  std::vector<uint8_t> text = ReadFileBytes(SharedPath("corpus/canterbury/alice29.txt"));
  std::vector<uint8_t> binary = ReadFileBytes(SharedPath("corpus/canterbury/sum"));
  // The pieces add up to 18600 bytes. The text must hold at least 23000 bytes and the binary at
  // least 10000, or these ranges would run past their ends.
  std::vector<uint8_t> input(text.begin(), text.begin() + 9000);
  input.insert(input.end(), binary.begin() + 4000, binary.begin() + 10000);
  for (int i = 0; i < 600; ++i) input.push_back("period"[i % 6]);
  input.insert(input.end(), text.begin() + 20000, text.begin() + 23000);
  return input;
}

class EncoderDecoderLockstep : public ::testing::TestWithParam<int> {};

TEST_P(EncoderDecoderLockstep, FreshDecoderHoldsTheEncodersStateAfterEveryByte) {
  const int coder = GetParam();
  const std::vector<uint8_t> input = LockstepInput();
  const uint32_t n = static_cast<uint32_t>(input.size());
  std::vector<uint64_t> encoderTrace;
  std::vector<uint8_t> stream;
  {
    ArithEncoder enc(2 * n + 1000);
    EntryRun run(coder, input, enc.arith());
    ASSERT_NE(run.ppm, nullptr);
    for (uint32_t i = 0; i < n; ++i) {
      run.Encode(i);
      encoderTrace.push_back(run.Fingerprint(i));
    }
    EXPECT_EQ(PPMcoder_AllComponentsSound(run.ppm), 1);
    stream = enc.Finish();
  }
  ArithDecoder dec(stream);
  EntryRun run(coder, std::vector<uint8_t>(n, 0), dec.arith());
  ASSERT_NE(run.ppm, nullptr);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t symbol = run.Decode(i);
    // The byte is compared first because the fingerprint includes it too, and a plain decoding
    // error would otherwise show up as a state mismatch.
    ASSERT_EQ(symbol, input[i]) << "decoded byte differs at " << i;
    ASSERT_EQ(run.Fingerprint(i), encoderTrace[i]) << "model state differs after byte " << i;
  }
  EXPECT_EQ(PPMcoder_AllComponentsSound(run.ppm), 1);
}

// Range excludes its end, so this gives coders 0 to 8.
INSTANTIATE_TEST_SUITE_P(Coders, EncoderDecoderLockstep, ::testing::Range(0, 9));

}  // namespace
