// Temporary stand-ins for the coders until they land: every coding "does not pay", so the
// compression path stores the literals under coder 255 (fewer than 8 literals are copied, as
// the array drivers do). Deleted when the real definitions merge.
#include <cstdio>
#include <cstring>

#include "driver/array_coder.h"
#include "driver/coder_table.h"
#include "driver/trial_modes.h"
#include "loe/tune_params.h"
#include "lzp/lzp_array_coder.h"

// The first nine rows carry 8 down to 0 and the other eleven 88. The remaining members are null in
// every row, so they must not be called or dereferenced.
const CoderTableRow CoderTable[kNumCoders] = {
    {8, nullptr, nullptr, nullptr},  {7, nullptr, nullptr, nullptr},  {6, nullptr, nullptr, nullptr},
    {5, nullptr, nullptr, nullptr},  {4, nullptr, nullptr, nullptr},  {3, nullptr, nullptr, nullptr},
    {2, nullptr, nullptr, nullptr},  {1, nullptr, nullptr, nullptr},  {0, nullptr, nullptr, nullptr},
    {88, nullptr, nullptr, nullptr}, {88, nullptr, nullptr, nullptr}, {88, nullptr, nullptr, nullptr},
    {88, nullptr, nullptr, nullptr}, {88, nullptr, nullptr, nullptr}, {88, nullptr, nullptr, nullptr},
    {88, nullptr, nullptr, nullptr}, {88, nullptr, nullptr, nullptr}, {88, nullptr, nullptr, nullptr},
    {88, nullptr, nullptr, nullptr}, {88, nullptr, nullptr, nullptr},
};

// A result above count signals that coding did not pay, and out is then left unwritten: 5 bytes
// return 5 with a copy made, 100 bytes return 101 with none.
uint32_t PPMcoder_EncodeArray(const uint8_t* data, uint8_t* out, uint64_t, uint32_t count, CoderEncode, CoderInit,
                              const uint8_t*, uint32_t, int32_t) {
  if (count < 8) {
    std::memcpy(out, data, count);
    return count;
  }
  return count + 1;
}

int PPMcoder_DecodeArray(uint8_t* data, const uint8_t* coded, uint64_t, uint32_t count, CoderDecode, CoderInit,
                         const uint8_t*, uint32_t, int32_t) {
  // The limit must match the encoder's, since nothing in the data marks it as a raw copy. Returns
  // 1 on success and 0 on failure, when data is left untouched.
  if (count < 8) {
    std::memcpy(data, coded, count);
    return 1;
  }
  std::fprintf(stderr, "%s\n", "\nno PPM decoder in this build\n");
  return 0;
}

// Gives the same sizes as the PPM routine, passing no precondition data: a null pointer and zero
// length.
uint32_t LZPcoder_EncodeArray(const uint8_t* data, uint8_t* out, uint64_t outCapacity, uint32_t n, CoderEncode encode,
                              CoderInit init) {
  return PPMcoder_EncodeArray(data, out, outCapacity, n, encode, init, nullptr, 0, 0);
}

int LZPcoder_DecodeArray(uint8_t* out, const uint8_t* coded, uint64_t codedCapacity, uint32_t n, CoderDecode decode,
                         CoderInit init) {
  return PPMcoder_DecodeArray(out, coded, codedCapacity, n, decode, init, nullptr, 0, 0);
}

void TuneParams_Reset() {}

void Trial_AllCoders(const TrialInput&) { std::printf("=====================\n"); }

// Writes the flag only when there are literals; with none, the caller's value stays, so it must be
// initialised beforehand. The answer is coder 0 for any input.
int Trial_BestCoder(const TrialInput& input, bool* lzpFlag) {
  if (input.literalCount > 0) *lzpFlag = false;
  std::fprintf(stderr, "Coder %d chosen\n", 0);
  return 0;
}

// Reads neither argument and reports on stderr, whereas Trial_AllCoders prints to stdout.
void Trial_Tune(const TrialInput&, int) { std::fprintf(stderr, "done tuning! final report:\n"); }
