/*
 * Parses decimal digits by hand, then requires the rest of the text to be empty or a known suffix.
 */
#include "yrn/number_text.h"

#include <cstring>

namespace {

struct SizeSuffix {
  const char* text;
  int shift;
};

constexpr SizeSuffix kSuffixes[] = {{"", 0},   {"K", 10},   {"KiB", 10}, {"M", 20},
                                    {"MiB", 20}, {"G", 30}, {"GiB", 30}};

// Reads the digits at *text into *value and moves past them; false without a digit or on overflow.
bool ReadDigits(const char** text, uint64_t* value) {
  const char* p = *text;
  uint64_t number = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    const uint64_t digit = static_cast<uint64_t>(*p - '0');
    // Tests before multiplying: after 1844674407370955161 a digit 5 still fits, giving UINT64_MAX,
    // while a 6 is refused.
    if (number > (UINT64_MAX - digit) / 10) return false;
    number = 10 * number + digit;
  }
  if (p == *text) return false;
  *text = p;
  *value = number;
  return true;
}

}  // namespace

bool ParseWholeNumber(const char* text, uint64_t* value) { return ReadDigits(&text, value) && *text == '\0'; }

bool ParseSize(const char* text, uint64_t* bytes) {
  uint64_t number = 0;
  if (!ReadDigits(&text, &number)) return false;
  // The whole remainder must match, so 16M gives 16777216 but 16MB fails.
  for (const SizeSuffix& suffix : kSuffixes) {
    if (std::strcmp(text, suffix.text) != 0) continue;
    // Bits shifted out would be lost silently; with K the largest number accepted is 2^54 - 1.
    if (number > (UINT64_MAX >> suffix.shift)) return false;
    *bytes = number << suffix.shift;
    return true;
  }
  return false;
}
