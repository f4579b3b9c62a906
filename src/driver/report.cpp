/*
 * Formats size pairs as bits-per-byte and ratio texts, and turns a byte count and a tick
 * difference into a rate. The text builders share one fixed-point calculation in thousandths, done
 * entirely in 32-bit integers by scaling large operands down first.
 */
#include "driver/report.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace yurn {

const char* FileNamePart(const char* name) {
  const char* separator = std::strrchr(name, '\\');
  if (separator == nullptr) separator = std::strrchr(name, ':');
  return separator == nullptr ? name : separator + 1;
}

// Both sizes are halved until 8000 * packed and 1000 * raw fit in 32 bits.
BpbRatio ComputeBpbRatio(uint32_t raw, uint32_t packed) {
  uint32_t r = raw;
  uint32_t p = packed;
  while (p >= 536870 || r >= 4294966) {
    p >>= 1;
    r >>= 1;
  }
  // Zero input, or a size halved away beside a much larger one, would otherwise divide by zero.
  if (p == 0) p = 1;
  if (r == 0) r = 1;
  return {8000 * p / r, 1000 * r / p};
}

namespace {

std::string RatioLine(uint32_t first, uint32_t second, const BpbRatio& value) {
  char text[96];
  std::snprintf(text, sizeof text, " %7lu -> %7lu = %2u.%03u bpb = %2u.%03u to 1 ", static_cast<unsigned long>(first),
                static_cast<unsigned long>(second), value.bpb / 1000, value.bpb % 1000, value.ratio / 1000,
                value.ratio % 1000);
  return text;
}

}  // namespace

std::string RatioText(uint32_t raw, uint32_t packed) { return RatioLine(raw, packed, ComputeBpbRatio(raw, packed)); }

std::string RatioDecodedText(uint32_t raw, uint32_t packed) {
  // Only the printed sizes swap; the ratio still relates raw to packed.
  return RatioLine(packed, raw, ComputeBpbRatio(raw, packed));
}

std::string BpbText(uint32_t raw, uint32_t packed) {
  const BpbRatio value = ComputeBpbRatio(raw, packed);
  char text[32];
  std::snprintf(text, sizeof text, " %2u.%03u bpb ", value.bpb / 1000, value.bpb % 1000);
  return text;
}

uint32_t BytesPerSecond(uint32_t bytes, uint32_t ticks) {
  uint32_t scale = 100;
  // Halving scale and ticks together keeps the quotient while the product fits: 50000000 bytes in
  // 200 ticks become scale 50 and 100 ticks, giving 25000000.
  while (bytes >= 4294967295u / scale) {
    scale >>= 1;
    ticks >>= 1;
    if (scale == 0) return 2147483647;
  }
  if (ticks == 0) return 2147483647;
  return bytes * scale / ticks;
}

uint32_t TimerTicks() {
  using namespace std::chrono;
  // The count wraps at 32 bits, but unsigned subtraction still yields the right difference across
  // one wrap.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() / 10);
}

}  // namespace yurn
