/*
 * Turns the state of the model and the arithmetic decoder into a yes or no on stopping the run.
 * The reason goes into env.verdict if the caller gave one; without a verdict the two damage checks
 * pass at once, while the memory, budget and progress checks still stop the run.
 */
#include "ppm/run_checks.h"

#include "coding/arith_ending.h"

namespace yurn {

namespace {

// Needs a non-null verdict, which both callers test first. The constant result lets them record
// and return in one statement.
bool Damaged(const CoderEnv& env, const char* damage) {
  env.verdict->damage = damage;
  return true;
}

}  // namespace

bool RunChecks_OutOfMemory(const PPMcoder* ppm, bool othersFailed, uint64_t extraBytes, const CoderEnv& env) {
  if (!othersFailed && PPMcoder_OutOfMemory(ppm) == 0) return false;
  if (env.verdict != nullptr) {
    env.verdict->outOfMemory = true;
    env.verdict->modelBytes = PPMcoder_BytesReserved(ppm) + extraBytes;
  }
  return true;
}

int RunChecks_SetUpFailed(const CoderEnv& env) {
  if (env.verdict != nullptr) env.verdict->outOfMemory = true;
  return 0;
}

bool RunChecks_Cancelled(uint64_t done, uint64_t total, const CoderEnv& env) {
  if (Report_Progress(env.report, done, total)) return false;
  if (env.verdict != nullptr) env.verdict->cancelled = true;
  return true;
}

bool RunChecks_OverBudget(const PPMcoder* ppm, uint64_t extraBytes, const CoderEnv& env) {
  // Reserving exactly the budget still passes.
  if (env.memoryBudget == 0 || PPMcoder_BytesReserved(ppm) + extraBytes <= env.memoryBudget) return false;
  if (env.verdict != nullptr) env.verdict->overBudget = true;
  return true;
}

bool RunChecks_DecodeDamaged(const PPMcoder* ppm, const FastArith* arith, const CoderEnv& env) {
  if (env.verdict == nullptr) return false;
  // Tested first, so a run with both faults is recorded as a model fault.
  if (PPMcoder_AllComponentsSound(ppm) == 0) return Damaged(env, kModelFault);
  if (ArithEnding_ReadTooFar(arith)) return Damaged(env, kStreamCutShort);
  return false;
}

bool RunChecks_EndingDamaged(const FastArith* arith, const uint8_t* stream, uint64_t length, const CoderEnv& env) {
  if (env.verdict == nullptr || ArithEnding_MatchesMinimal(arith, stream, length)) return false;
  return Damaged(env, kStreamEnding);
}

}  // namespace yurn
