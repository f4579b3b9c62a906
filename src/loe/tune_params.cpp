#include "loe/tune_params.h"

int32_t gLoePWeight = 30;
int32_t gLoeEWeight = 1;
int32_t gLoeQWeight = 15;
int32_t gLoeByteSize = 20;

namespace {

// Name, variable, search range low..high, default value, smallest grid step.
constexpr int kNumTuneParams = 4;
const TuneParam kDefaultTuneParams[kNumTuneParams + 1] = {
    {"loe P weight", &gLoePWeight, 20, 60, 30, 1},
    {"loe E weight", &gLoeEWeight, 0, 20, 1, 1},
    {"loe 1-P weight", &gLoeQWeight, 0, 30, 15, 1},
    {"loe byte size", &gLoeByteSize, 0, 30, 20, 1},
    {nullptr, nullptr, 0, 0, 0, 0},
};

TuneParam gTuneParams[kNumTuneParams + 1] = {
    kDefaultTuneParams[0], kDefaultTuneParams[1], kDefaultTuneParams[2], kDefaultTuneParams[3],
    kDefaultTuneParams[4],
};

}  // namespace

TuneParam* TuneParams() { return gTuneParams; }

void TuneParams_Reset() {
  for (int i = 0; i <= kNumTuneParams; ++i) gTuneParams[i] = kDefaultTuneParams[i];
  for (TuneParam* row = gTuneParams; row->name != nullptr; ++row) *row->variable = row->current;
}
