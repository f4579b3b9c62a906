// Coders 0..8: fixed-order PPM with highest orders 8..0. Each byte tries the match model
// (coders 0..4), then the order tables from the highest order down, then the order-0 model;
// every model that escapes leaves its symbols excluded for the models below it.
#pragma once

#include <cstdint>

#include "ppm/ppm_coder.h"

namespace yurn {

void FixedOrder_Encode0(PPMcoder* coder, uint32_t symbol, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos);
void FixedOrder_Encode1(PPMcoder* coder, uint32_t symbol, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos);
void FixedOrder_Encode2(PPMcoder* coder, uint32_t symbol, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos);
void FixedOrder_Encode3(PPMcoder* coder, uint32_t symbol, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos);
void FixedOrder_Encode4(PPMcoder* coder, uint32_t symbol, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos);
void FixedOrder_Encode5(PPMcoder* coder, uint32_t symbol, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos);
void FixedOrder_Encode6(PPMcoder* coder, uint32_t symbol, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos);
void FixedOrder_Encode7(PPMcoder* coder, uint32_t symbol, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos);
void FixedOrder_Encode8(PPMcoder* coder, uint32_t symbol, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos);

uint32_t FixedOrder_Decode0(PPMcoder* coder, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos);
uint32_t FixedOrder_Decode1(PPMcoder* coder, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos);
uint32_t FixedOrder_Decode2(PPMcoder* coder, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos);
uint32_t FixedOrder_Decode3(PPMcoder* coder, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos);
uint32_t FixedOrder_Decode4(PPMcoder* coder, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos);
uint32_t FixedOrder_Decode5(PPMcoder* coder, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos);
uint32_t FixedOrder_Decode6(PPMcoder* coder, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos);
uint32_t FixedOrder_Decode7(PPMcoder* coder, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos);
uint32_t FixedOrder_Decode8(PPMcoder* coder, uint32_t cntx1, uint32_t cntx2, const uint8_t* pos);

}  // namespace yurn
