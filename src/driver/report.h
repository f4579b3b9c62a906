// Result-line helpers shared by the compression, decompression and trial paths, and the
// centisecond timer whose differences give the byte rate.
#pragma once

#include <cstdint>
#include <cstdio>

// The part of a name after the last backslash, else after the last colon, else all of it.
const char* FileNamePart(const char* name);
// " %7lu -> %7lu = %2u.%03u bpb = %2u.%03u to 1 "
void PrintRatio(uint32_t raw, uint32_t packed, std::FILE* stream);
// The same with the packed size printed first.
void PrintRatioDecoded(uint32_t raw, uint32_t packed, std::FILE* stream);
// " %2u.%03u bpb "
void PrintBpb(uint32_t raw, uint32_t packed, std::FILE* stream);
uint32_t BytesPerSecond(uint32_t bytes, uint32_t ticks);
// Hundredths of a second since an arbitrary start.
uint32_t TimerTicks();

struct BpbRatio {
  uint32_t bpb;    // thousandths of a bit per byte
  uint32_t ratio;  // thousandths
};
BpbRatio ComputeBpbRatio(uint32_t raw, uint32_t packed);
