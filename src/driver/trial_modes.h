// The trial modes: code the literals with every LOE coder and report each (-a), with every
// coder keeping the smallest (-b), or search coder 10's tunable parameters (-t). Each trial is
// an independent run of the array encoder from a fresh model.
#pragma once

#include <cstdint>

// What a trial run codes: the literals behind the history pad, and where it may write.
struct TrialInput {
  const char* inputName;        // as typed on the command line
  uint32_t originalLength;      // n
  const uint8_t* literals;      // data area
  uint32_t literalCount;
  uint32_t packedSize;          // run data already in front of the coded output
  uint8_t* out;                 // trial output area
  uint64_t outCapacity;
  const uint8_t* precondition;  // or null
  uint32_t preconditionLength;
  int32_t lruFlag;
};

// -a: coders 9..19, one result line each on the result stream.
void Trial_AllCoders(const TrialInput& input);
// -b: codes with all twenty coders; returns the winner (ties to the lower number) and clears
// *lzpFlag once any trial succeeded.
int Trial_BestCoder(const TrialInput& input, bool* lzpFlag);
// -t: the pass-by-pass grid search of the tunable parameters with the given coder.
void Trial_Tune(const TrialInput& input, int coderNumber);

// One trial coding: the array encoder's result for the given coder (0 on failure, above the
// literal count when coding did not pay).
uint32_t Trial_Encode(const TrialInput& input, int coderNumber);
// Trial_Tune with another coding step in place of Trial_Encode, so the search can be watched.
using TrialEncodeFn = uint32_t (*)(const TrialInput& input, int coderNumber);
void Trial_TuneWith(const TrialInput& input, int coderNumber, TrialEncodeFn encode);
