// The texts of the program's result line, from the same functions as the trial tables' rows.
#include <cstdio>
#include <string>

#include "driver/report.h"
#include "yurn_trials.h"

const char* yurn_trial_name_part(const char* name) { return name != nullptr ? yurn::FileNamePart(name) : ""; }

uint32_t yurn_trial_ticks(void) { return yurn::TimerTicks(); }

const char* yurn_trial_result_line(char* text, size_t capacity, const char* name, uint32_t raw, uint32_t packed,
                                   int restored, uint32_t ticks) {
  if (text == nullptr || capacity == 0) return text;
  const std::string ratio = restored ? yurn::RatioDecodedText(raw, packed) : yurn::RatioText(raw, packed);
  std::snprintf(text, capacity, "%-12s:%s, %ld byps\n", yurn_trial_name_part(name), ratio.c_str(),
                static_cast<long>(yurn::BytesPerSecond(raw, ticks)));
  return text;
}
