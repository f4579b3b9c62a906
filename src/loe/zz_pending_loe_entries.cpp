// Placeholder coder entries for coders 9..19 until the LOE coders land in main.
#include "loe/loe_coders.h"

namespace {
// Encoding emits no code and decoding reads none and answers 0, so neither one changes the coder
// object it is handed.
void PendingLoeEncode(PPMcoder*, uint32_t, uint32_t, uint32_t, const uint8_t*) {}
uint32_t PendingLoeDecode(PPMcoder*, uint32_t, uint32_t, const uint8_t*) { return 0; }
}  // namespace

// Entry i serves coder 9 + i. CoderTable copies these pointers by index, so the encode and decode
// arrays must keep the same order.
const CoderEncode LOE_EncodeEntries[11] = {PendingLoeEncode, PendingLoeEncode, PendingLoeEncode, PendingLoeEncode,
                                           PendingLoeEncode, PendingLoeEncode, PendingLoeEncode, PendingLoeEncode,
                                           PendingLoeEncode, PendingLoeEncode, PendingLoeEncode};
const CoderDecode LOE_DecodeEntries[11] = {PendingLoeDecode, PendingLoeDecode, PendingLoeDecode, PendingLoeDecode,
                                           PendingLoeDecode, PendingLoeDecode, PendingLoeDecode, PendingLoeDecode,
                                           PendingLoeDecode, PendingLoeDecode, PendingLoeDecode};
