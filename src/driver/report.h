// Result-line texts shared by the program's result lines and the trial tables, and the
// centisecond timer whose differences give the byte rate.
#pragma once

#include <cstdint>
#include <string>

namespace yurn {

// The part of a name after the last backslash, else after the last colon, else all of it.
const char* FileNamePart(const char* name);
// " %7lu -> %7lu = %2u.%03u bpb = %2u.%03u to 1 "
std::string RatioText(uint32_t raw, uint32_t packed);
// The same with the packed size first.
std::string RatioDecodedText(uint32_t raw, uint32_t packed);
// " %2u.%03u bpb "
std::string BpbText(uint32_t raw, uint32_t packed);
uint32_t BytesPerSecond(uint32_t bytes, uint32_t ticks);
// Hundredths of a second since an arbitrary start.
uint32_t TimerTicks();

struct BpbRatio {
  uint32_t bpb;    // thousandths of a bit per byte
  uint32_t ratio;  // thousandths
};
BpbRatio ComputeBpbRatio(uint32_t raw, uint32_t packed);

}  // namespace yurn
