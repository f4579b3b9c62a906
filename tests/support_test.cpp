#include <gtest/gtest.h>

#include "support/ilog2.h"

TEST(ILog2, Placeholder) { EXPECT_EQ(ILog2Floor(256), 8u); }
