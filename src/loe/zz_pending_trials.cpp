// Placeholders for the tunable parameters and the trial modes until they land in main.
#include <cstdio>

#include "driver/trial_modes.h"
#include "loe/tune_params.h"

void TuneParams_Reset() {}
void Trial_AllCoders(const TrialInput&) {}
int Trial_BestCoder(const TrialInput&, bool*) { return 0; }
void Trial_Tune(const TrialInput&, int) {}
