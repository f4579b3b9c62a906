// Table-driven integer base-2 logarithms of 32-bit values. Only the highest non-zero byte is
// looked at: ILog2Floor is exact, ILog2Round rounds that byte's logarithm and adds 8 per byte
// below it (the lower bits never round up).
#pragma once

#include <cstdint>

uint32_t ILog2Floor(uint32_t x);
uint32_t ILog2Round(uint32_t x);
