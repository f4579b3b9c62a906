#include "runtrans/run_transform.h"

#include <algorithm>
#include <cstring>

#include "coding/arith_ending.h"
#include "coding/bit_io.h"
#include "coding/fast_arith.h"
#include "runtrans/fenwick_model.h"

namespace yurn {

namespace {

constexpr int32_t kNoByte = -1;  // prev before the first byte and after a run: equals no byte

struct RunCoder {
  BitIO* bitio;
  FastArith* arith;
  FenwickCoder* model;
};

void RunCoder_Free(RunCoder* coder) {
  FenwickCoder_Free(coder->model);
  if (coder->arith != nullptr) FastArithFree(coder->arith);
  if (coder->bitio != nullptr) BitIO_Free(coder->bitio);
}

bool RunCoder_Create(RunCoder* coder, uint8_t* buffer, uint64_t capacity, bool reading) {
  *coder = {nullptr, nullptr, nullptr};
  coder->bitio = BitIO_Init(buffer, capacity);
  if (coder->bitio != nullptr) coder->arith = FastArithInit(coder->bitio);
  if (coder->arith != nullptr) {
    if (reading) {
      BitIO_StartRead(coder->bitio);
      FastArithDecodeStart(coder->arith);
    } else {
      FastArithEncodeStart(coder->arith);
    }
    coder->model = FenwickCoder_Create(coder->arith, kRunSymbols);
  }
  if (coder->model != nullptr) return true;
  RunCoder_Free(coder);
  return false;
}

inline uint64_t Load64(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof(word));
  return word;
}

// Whether some byte of the eight at p equals the byte before it.
inline bool HasRepeatedByte(const uint8_t* p) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  const uint64_t same = Load64(p) ^ Load64(p - 1);
  return ((same - kOnes) & ~same & kHighs) != 0;
}

// How many of the limit literals from `from` on come before the run mode: up to and with the
// one that makes the streak of equal bytes kRunThreshold long, or all of them. prev and streak
// follow the literals taken. Eight literals none of which repeats the one before leave a
// streak of 1 and are passed as a block.
uint32_t LiteralsBeforeRun(const uint8_t* literals, uint32_t from, uint32_t limit, int32_t* prev, uint32_t* streak) {
  const uint8_t* at = literals + from;
  uint32_t k = 0;
  while (k < limit) {
    if (k >= 1 && k + 8 <= limit && !HasRepeatedByte(at + k)) {
      k += 8;
      *prev = at[k - 1];
      *streak = 1;
      continue;
    }
    const uint8_t b = at[k++];
    if (b != *prev) {
      *prev = b;
      *streak = 1;
    } else if (++*streak >= kRunThreshold) {
      break;
    }
  }
  return k;
}

}  // namespace

uint64_t RunTransform_PackedBound(uint64_t length) {
  const uint64_t symbols = length / kRunThreshold + length / kRunContinue + 1;
  return 2 * symbols + 256;
}

int RunTransform(const uint8_t* source, uint32_t length, uint8_t* literals, uint32_t* literalCount,
                 uint8_t* runBuffer, uint64_t runCapacity, uint32_t* runCount, uint32_t* packedSize) {
  RunCoder coder;
  if (!RunCoder_Create(&coder, runBuffer, runCapacity, false)) return 0;
  int32_t prev = kNoByte;
  uint32_t streak = 0;
  uint32_t runs = 0;
  uint32_t out = 0;
  uint32_t in = 0;
  while (in < length) {
    const uint8_t b = source[in++];
    literals[out++] = b;
    if (b == prev) {
      ++streak;
    } else {
      streak = 1;
      prev = b;
    }
    if (streak < kRunThreshold) continue;
    // Run mode: every run mode ends with exactly one symbol 0..63, also at the end of data.
    int32_t repeats = 0;
    for (;;) {
      if (in == length) {
        FenwickCoder_Encode(coder.model, repeats);
        ++runs;
        break;
      }
      const uint8_t next = source[in++];
      if (next == prev) {
        if (++repeats == kRunContinue) {
          FenwickCoder_Encode(coder.model, kRunContinue);
          ++runs;
          repeats = 0;
        }
        continue;
      }
      FenwickCoder_Encode(coder.model, repeats);
      ++runs;
      literals[out++] = next;
      prev = next;
      streak = 1;
      break;
    }
  }
  FastArithEncodeDoneFull(coder.arith);
  const uint32_t packed = BitIO_Flush(coder.bitio);
  const bool fits = !coder.bitio->overflowed;
  const bool coded = !coder.model->stats->cannotCode;
  RunCoder_Free(&coder);
  if (!coded) return kRunModelFault;
  if (!fits) return 0;
  *literalCount = out;
  *runCount = runs;
  *packedSize = packed;
  return 1;
}

int UnRunTransform(uint8_t* destination, uint32_t originalLength, const uint8_t* literals, uint32_t literalCount,
                   const uint8_t* packedRunData, uint32_t packedSize, const char** damage) {
  if (damage != nullptr) *damage = nullptr;
  RunCoder coder;
  // The reader never writes; BitIO takes a mutable buffer for both directions.
  if (!RunCoder_Create(&coder, const_cast<uint8_t*>(packedRunData), packedSize, true)) return 0;
  const char* fault = nullptr;
  int32_t prev = kNoByte;
  uint32_t streak = 0;
  uint32_t written = 0;
  uint32_t used = 0;
  while (written < originalLength && fault == nullptr) {
    if (used == literalCount) {
      fault = "the literal stream ends before the original length";
      break;
    }
    const uint32_t limit = std::min(originalLength - written, literalCount - used);
    const uint32_t taken = LiteralsBeforeRun(literals, used, limit, &prev, &streak);
    std::memcpy(destination + written, literals + used, taken);
    written += taken;
    used += taken;
    if (streak < kRunThreshold) continue;
    // The decoder reads the symbols right after the 11th equal literal, also when that
    // literal completes the output: the encoder always closes a run mode with 0..63.
    int32_t repeats;
    do {
      repeats = FenwickCoder_Decode(coder.model);
      if (repeats < 0 || repeats > kRunContinue ||
          static_cast<uint32_t>(repeats) > originalLength - written) {
        fault = "the run data reaches past the original length";
        break;
      }
      std::memset(destination + written, prev, static_cast<size_t>(repeats));
      written += static_cast<uint32_t>(repeats);
    } while (repeats == kRunContinue);
    prev = kNoByte;
    streak = 0;
  }
  if (fault == nullptr && used != literalCount) fault = "literals are left over after the original length";
  if (fault == nullptr && !ArithEnding_MatchesFull(coder.arith, packedRunData, packedSize)) {
    fault = "the packed run data does not end as its last run does";
  }
  FastArithDecodeDone(coder.arith);
  RunCoder_Free(&coder);
  if (fault != nullptr) {
    if (damage != nullptr) *damage = fault;
    return 0;
  }
  return 1;
}

}  // namespace yurn
