// The decoder's view of a stream's end: a sound stream passes, and a stream changed at its end
// passes exactly when it is itself the encoder's output for the events it decodes to (which
// no check can tell from a sound stream). Random models with cheap and dear events cover both
// endings, carries and long held-back runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <random>
#include <vector>

#include "coding/arith_ending.h"
#include "coding/bit_io.h"
#include "coding/fast_arith.h"

using namespace yurn;

namespace {

// One step of a model: its total and the upper ends of its intervals (the last is the total).
struct Step {
  uint32_t total;
  std::vector<uint32_t> ends;
};

std::vector<Step> RandomModel(std::mt19937* random, size_t steps) {
  std::vector<Step> model;
  for (size_t k = 0; k < steps; ++k) {
    Step step;
    step.total = 2 + (*random)() % (kArithMaxTotal - 1);
    const uint32_t symbols = 2 + (*random)() % 4;
    for (uint32_t s = 1; s < symbols; ++s) step.ends.push_back(1 + (*random)() % (step.total - 1));
    step.ends.push_back(step.total);
    std::sort(step.ends.begin(), step.ends.end());
    step.ends.erase(std::unique(step.ends.begin(), step.ends.end()), step.ends.end());
    model.push_back(step);
  }
  return model;
}

uint32_t Low(const Step& step, uint32_t symbol) { return symbol == 0 ? 0 : step.ends[symbol - 1]; }

// Mostly the widest interval, so that runs of cheap events build long held-back runs.
std::vector<uint32_t> RandomSymbols(std::mt19937* random, const std::vector<Step>& model) {
  std::vector<uint32_t> symbols;
  for (const Step& step : model) {
    uint32_t widest = 0;
    for (uint32_t s = 1; s < step.ends.size(); ++s) {
      if (step.ends[s] - Low(step, s) > step.ends[widest] - Low(step, widest)) widest = s;
    }
    symbols.push_back((*random)() % 4 != 0 ? widest : (*random)() % step.ends.size());
  }
  return symbols;
}

std::vector<uint8_t> Encode(const std::vector<Step>& model, const std::vector<uint32_t>& symbols, bool full) {
  std::vector<uint8_t> buffer(16 + 4 * model.size());
  BitIO* bitio = BitIO_Init(buffer.data(), buffer.size());
  FastArith* arith = FastArithInit(bitio);
  FastArithEncodeStart(arith);
  for (size_t k = 0; k < model.size(); ++k) {
    FastArithEncode(arith, Low(model[k], symbols[k]), model[k].ends[symbols[k]], model[k].total);
  }
  if (full) {
    FastArithEncodeDoneFull(arith);
  } else {
    FastArithEncodeDone(arith);
  }
  buffer.resize(BitIO_Flush(bitio));
  FastArithFree(arith);
  BitIO_Free(bitio);
  return buffer;
}

struct Decoded {
  std::vector<uint32_t> symbols;
  bool endsAsEncoded;
  bool readTooFar;
};

Decoded Decode(const std::vector<Step>& model, std::vector<uint8_t> stream, bool full) {
  BitIO* bitio = BitIO_Init(stream.data(), stream.size());
  FastArith* arith = FastArithInit(bitio);
  BitIO_StartRead(bitio);
  FastArithDecodeStart(arith);
  Decoded decoded;
  for (const Step& step : model) {
    const uint32_t target = FastArithGetTarget(arith, step.total);
    uint32_t symbol = 0;
    while (step.ends[symbol] <= target) ++symbol;
    FastArithDecode(arith, Low(step, symbol), step.ends[symbol], step.total);
    decoded.symbols.push_back(symbol);
  }
  decoded.readTooFar = ArithEnding_ReadTooFar(arith);
  decoded.endsAsEncoded = full ? ArithEnding_MatchesFull(arith, stream.data(), stream.size())
                               : ArithEnding_MatchesMinimal(arith, stream.data(), stream.size());
  FastArithFree(arith);
  BitIO_Free(bitio);
  return decoded;
}

// The changes of a stream's end that the CRC cannot see.
std::vector<std::vector<uint8_t>> TailDamages(const std::vector<uint8_t>& stream, std::mt19937* random) {
  std::vector<std::vector<uint8_t>> damages;
  for (size_t cut = 1; cut <= 3 && cut <= stream.size(); ++cut) {
    damages.emplace_back(stream.begin(), stream.end() - static_cast<std::ptrdiff_t>(cut));
  }
  for (uint8_t extra : {uint8_t{0}, uint8_t{1}, static_cast<uint8_t>((*random)() | 1)}) {
    damages.push_back(stream);
    damages.back().push_back(extra);
  }
  for (size_t back = 1; back <= 2 && back <= stream.size(); ++back) {
    for (uint8_t mask : {uint8_t{0x01}, uint8_t{0x80}, static_cast<uint8_t>(1u << ((*random)() % 8))}) {
      damages.push_back(stream);
      damages.back()[stream.size() - back] ^= mask;
    }
  }
  return damages;
}

class ArithEnding : public testing::TestWithParam<bool> {};

TEST_P(ArithEnding, SoundStreamsEndAsEncodedWithinTheLookAhead) {
  const bool full = GetParam();
  std::mt19937 random(7);
  for (int trial = 0; trial < 400; ++trial) {
    const std::vector<Step> model = RandomModel(&random, 1 + random() % 300);
    const std::vector<uint32_t> symbols = RandomSymbols(&random, model);
    const Decoded decoded = Decode(model, Encode(model, symbols, full), full);
    ASSERT_EQ(decoded.symbols, symbols) << "trial " << trial;
    EXPECT_TRUE(decoded.endsAsEncoded) << "trial " << trial;
    EXPECT_FALSE(decoded.readTooFar) << "trial " << trial;
  }
}

TEST_P(ArithEnding, ADamagedEndPassesOnlyAsTheStreamOfWhatItDecodesTo) {
  const bool full = GetParam();
  std::mt19937 random(11);
  int refused = 0;
  int damages = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const std::vector<Step> model = RandomModel(&random, 1 + random() % 200);
    const std::vector<uint8_t> stream = Encode(model, RandomSymbols(&random, model), full);
    for (const std::vector<uint8_t>& damaged : TailDamages(stream, &random)) {
      const Decoded decoded = Decode(model, damaged, full);
      const bool itsOwnStream = Encode(model, decoded.symbols, full) == damaged;
      ASSERT_EQ(decoded.endsAsEncoded, itsOwnStream) << "trial " << trial;
      ++damages;
      refused += decoded.endsAsEncoded ? 0 : 1;
    }
  }
  // Much of such damage leaves a stream that no event sequence ends with: 45% with the minimal
  // ending and these short random models, where a cut stream often names events of its own
  // (the models of the coders refuse more of those), nearly all with the full ending.
  EXPECT_GT(refused, damages / 3);
}

INSTANTIATE_TEST_SUITE_P(Endings, ArithEnding, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Full" : "Minimal"; });

TEST(ArithEnding, ReadingZerosPastTheEndWithNothingAboveTheBottomIsTooFar) {
  // An empty stream decodes as zeros: code value and interval bottom agree, so only zero bits
  // could follow, and the encoder would have written them.
  std::vector<uint8_t> empty;
  BitIO* bitio = BitIO_Init(empty.data(), 0);
  FastArith* arith = FastArithInit(bitio);
  BitIO_StartRead(bitio);
  FastArithDecodeStart(arith);
  EXPECT_FALSE(ArithEnding_ReadTooFar(arith)) << "the window and the byte read ahead";
  for (int k = 0; k < 40 && !ArithEnding_ReadTooFar(arith); ++k) FastArithDecode(arith, 0, 1, 256);
  EXPECT_TRUE(ArithEnding_ReadTooFar(arith));
  EXPECT_EQ(bitio->overrun, kArithLookAheadBytes + 1);
  FastArithFree(arith);
  BitIO_Free(bitio);
}

}  // namespace
