#include "driver/coder_table.h"

#include "loe/loe_coders.h"
#include "ppm/fixed_order_coders.h"

namespace yurn {

// Rows 9..19 copy the LOE entry tables while statics are initialized; those tables hold only
// function addresses, so they are constant-initialized and complete by then.
const CoderTableRow CoderTable[kNumCoders] = {
    {8, PPMcoder_InitCoder0, FixedOrder_Encode0, FixedOrder_Decode0},
    {7, PPMcoder_InitCoder1, FixedOrder_Encode1, FixedOrder_Decode1},
    {6, PPMcoder_InitCoder2, FixedOrder_Encode2, FixedOrder_Decode2},
    {5, PPMcoder_InitCoder3, FixedOrder_Encode3, FixedOrder_Decode3},
    {4, PPMcoder_InitCoder4, FixedOrder_Encode4, FixedOrder_Decode4},
    {3, PPMcoder_InitCoder5, FixedOrder_Encode5, FixedOrder_Decode5},
    {2, PPMcoder_InitCoder6, FixedOrder_Encode6, FixedOrder_Decode6},
    {1, PPMcoder_InitCoder7, FixedOrder_Encode7, FixedOrder_Decode7},
    {0, PPMcoder_InitCoder8, FixedOrder_Encode8, FixedOrder_Decode8},
    {kLoeOrder, PPMcoder_InitCoder0, LOE_EncodeEntries[0], LOE_DecodeEntries[0]},
    {kLoeOrder, PPMcoder_InitCoder0, LOE_EncodeEntries[1], LOE_DecodeEntries[1]},
    {kLoeOrder, PPMcoder_InitCoder0, LOE_EncodeEntries[2], LOE_DecodeEntries[2]},
    {kLoeOrder, PPMcoder_InitCoder0, LOE_EncodeEntries[3], LOE_DecodeEntries[3]},
    {kLoeOrder, PPMcoder_InitCoder0, LOE_EncodeEntries[4], LOE_DecodeEntries[4]},
    {kLoeOrder, PPMcoder_InitCoder0, LOE_EncodeEntries[5], LOE_DecodeEntries[5]},
    {kLoeOrder, PPMcoder_InitCoder0, LOE_EncodeEntries[6], LOE_DecodeEntries[6]},
    {kLoeOrder, PPMcoder_InitCoder0, LOE_EncodeEntries[7], LOE_DecodeEntries[7]},
    {kLoeOrder, PPMcoder_InitCoder0, LOE_EncodeEntries[8], LOE_DecodeEntries[8]},
    {kLoeOrder, PPMcoder_InitCoder0, LOE_EncodeEntries[9], LOE_DecodeEntries[9]},
    {kLoeOrder, PPMcoder_InitCoder0, LOE_EncodeEntries[10], LOE_DecodeEntries[10]},
};

}  // namespace yurn
