/*
 * Checks the layout of the buffer DataBuffer returns: the pad's first and last bytes, the context
 * values read back from it, and the cleared area behind.
 */
#include "support/history_pad.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "support/byte_buffer.h"

using namespace yurn;

TEST(HistoryPad, DataBufferCarriesThePadBytes) {
  const ByteBuffer owned = DataBuffer(5);
  ASSERT_NE(owned, nullptr);
  const uint8_t* buffer = owned.get();
  const uint8_t first[8] = {0x71, 0x65, 0x55, 0x49, 0x39, 0x35, 0x25, 0x11};
  const uint8_t last[8] = {0x85, 0xB5, 0xA1, 0xB1, 0xC5, 0xD5, 0xE9, 0xF9};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(buffer[i], first[i]) << i;
    EXPECT_EQ(buffer[kHistoryPad - 8 + i], last[i]) << i;
  }
  const uint8_t* data = buffer + kHistoryPad;
  // The four bytes just before data, nearest one lowest; Cntx2Of takes the four before those.
  EXPECT_EQ(Cntx1Of(data), 0xC5D5E9F9u);
  EXPECT_EQ(Cntx2Of(data), 0x85B5A1B1u);
  // Data area and spare bytes start cleared.
  for (uint32_t i = 0; i < 5 + kDataSpare; ++i) ASSERT_EQ(data[i], 0) << i;
}
