// The checks the array drivers make at every progress point and after the last symbol: a model
// that ran out of memory, the model against the memory budget and, when decoding strictly, the
// first sign of a damaged stream. A failed check fills the run's verdict and tells the driver to
// stop.
#pragma once

#include <cstdint>

#include "coding/fast_arith.h"
#include "ppm/ppm_coder.h"

namespace yurn {

// Damage messages, completing "Damaged archive: ".
constexpr const char* kModelFault = "the coded stream does not decode (internal error of the model)";
constexpr const char* kStreamCutShort = "the coded stream ends before its last symbol";
constexpr const char* kStreamEnding = "the coded stream does not end as its last symbol does";
constexpr const char* kMatchPastEnd = "an LZP match runs past the end of the data";
constexpr const char* kMatchCutShort = "an LZP match stops where the data still agrees with it";

// True (and verdict->outOfMemory set, where there is a verdict) once an allocation of the PPM
// model failed, or of the model beside it (othersFailed) that reserves extraBytes. Checked
// before the other tests: a decoder that could not allocate goes astray like one fed damage.
bool RunChecks_OutOfMemory(const PPMcoder* ppm, bool othersFailed, uint64_t extraBytes, const CoderEnv& env);
// Marks the verdict, where there is one, of a run that could not set up its streams or its
// model: nothing but a failed allocation makes them fail. Returns 0, the driver's failure.
int RunChecks_SetUpFailed(const CoderEnv& env);
// Reports progress; true (and verdict->cancelled set, where there is a verdict) when the report
// asks the run to stop.
bool RunChecks_Cancelled(uint64_t done, uint64_t total, const CoderEnv& env);
// True (and verdict->overBudget set, where there is a verdict) when the model and extraBytes
// reserve more than the budget.
bool RunChecks_OverBudget(const PPMcoder* ppm, uint64_t extraBytes, const CoderEnv& env);
// Strict decoding only: true (with verdict->damage set) after a model error or a read past the
// stream's end.
bool RunChecks_DecodeDamaged(const PPMcoder* ppm, const FastArith* arith, const CoderEnv& env);
// Strict decoding only, after the last symbol: true (with verdict->damage set) when the stream
// of length bytes is not exactly the encoder's minimal ending.
bool RunChecks_EndingDamaged(const FastArith* arith, const uint8_t* stream, uint64_t length, const CoderEnv& env);

}  // namespace yurn
