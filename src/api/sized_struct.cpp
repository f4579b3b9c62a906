/*
 * Moves structs between a caller and the library when the two may disagree on their length. The
 * shared prefix is copied, a longer tail is zeroed on writing or tested for zeros on reading, and
 * the leading size member is set last because the copy or clearing overwrites it.
 */
#include "api/sized_struct.h"

#include <algorithm>
#include <cstring>

namespace yurn {

bool SizedStruct_Read(const void* given, size_t callerSize, void* known, size_t knownSize, size_t minimumSize) {
  if (callerSize < minimumSize || callerSize > kSizedStructLimit) return false;
  std::memcpy(known, given, std::min(callerSize, knownSize));
  std::memcpy(known, &knownSize, sizeof knownSize);
  if (callerSize <= knownSize) return true;
  const auto* tail = static_cast<const unsigned char*>(given) + knownSize;
  // With callerSize 120 and knownSize 104, bytes 104 to 119 must be zero, or the caller has set a
  // member unknown here.
  return std::all_of(tail, tail + (callerSize - knownSize), [](unsigned char byte) { return byte == 0; });
}

size_t SizedStruct_Size(const void* given) {
  size_t size = 0;
  if (given != nullptr) std::memcpy(&size, given, sizeof size);
  return size;
}

void SizedStruct_Clear(void* out, size_t callerSize) {
  if (out == nullptr || callerSize < sizeof(size_t)) return;
  std::memset(out, 0, callerSize);
  std::memcpy(out, &callerSize, sizeof callerSize);
}

void SizedStruct_Write(void* out, size_t callerSize, const void* known, size_t knownSize) {
  if (out == nullptr || callerSize < sizeof(size_t)) return;
  std::memcpy(out, known, std::min(callerSize, knownSize));
  if (callerSize > knownSize) std::memset(static_cast<unsigned char*>(out) + knownSize, 0, callerSize - knownSize);
  std::memcpy(out, &callerSize, sizeof callerSize);
}

}  // namespace yurn
