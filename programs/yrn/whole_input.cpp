/*
 * Reads an input to its end into a vector, growing it piece by piece and turning allocation
 * exceptions into ENOMEM.
 */
#include "yrn/whole_input.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <stdexcept>

namespace {

constexpr size_t kChunk = size_t{1} << 20;

}  // namespace

int ReadWholeInput(InputSource* input, uint64_t limit, std::vector<uint8_t>* bytes, bool* tooLarge) {
  *tooLarge = input->KnownSize() > limit;
  if (*tooLarge) return 0;
  try {
    // A regular file's length, and one byte more: the read that finds its end.
    bytes->reserve(static_cast<size_t>(input->KnownSize()) + 1);
    for (;;) {
      const size_t had = bytes->size();
      // Reserved room is filled before the vector may grow. With exactly 3 MiB + 1 byte reserved
      // for a 3 MiB file, three reads take 1 MiB each and the fourth, with room for one byte, gets
      // nothing and ends the loop.
      const size_t room = bytes->capacity() > had ? bytes->capacity() - had : kChunk;
      bytes->resize(had + std::min(room, kChunk));
      size_t got = 0;
      const int error = input->Read(bytes->data() + had, bytes->size() - had, &got);
      // Cuts off the part the read did not fill, so the vector holds only input bytes, after a
      // failed read too.
      bytes->resize(had + got);
      if (error != 0) return error;
      if (bytes->size() > limit) {
        *tooLarge = true;
        bytes->clear();
        return 0;
      }
      if (got == 0) return 0;
    }
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  } catch (const std::length_error&) {
    return ENOMEM;
  }
}
