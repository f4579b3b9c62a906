#include "driver/report.h"

#include <gtest/gtest.h>

#include <string>

using namespace yurn;

namespace {

TEST(FileNamePart, BackslashThenColonThenWholeName) {
  EXPECT_STREQ(FileNamePart("c:\\dir\\file.txt"), "file.txt");
  EXPECT_STREQ(FileNamePart("c:file.txt"), "file.txt");
  EXPECT_STREQ(FileNamePart("a:b\\c:d\\e"), "e");
  EXPECT_STREQ(FileNamePart("dir/sub/file.txt"), "dir/sub/file.txt");
  EXPECT_STREQ(FileNamePart("dir\\"), "");
  EXPECT_STREQ(FileNamePart("plain"), "plain");
}

TEST(RatioText, HalvesBothUntilTheProductsFit) {
  // 10000000 / 1000000 halves twice to 2500000 / 250000.
  EXPECT_EQ(RatioText(10000000, 1000000),
            " 10000000 -> 1000000 =  0.800 bpb = 10.000 to 1 ");
  // Ten halvings leave a packed size of 0, which becomes 1.
  EXPECT_EQ(RatioText(4294967295u, 3),
            " 4294967295 ->       3 =  0.000 bpb = 4194303.000 to 1 ");
  EXPECT_EQ(RatioText(0, 0), "       0 ->       0 =  8.000 bpb =  1.000 to 1 ");
  EXPECT_EQ(RatioText(152089, 43691),
            "  152089 ->   43691 =  2.298 bpb =  3.481 to 1 ");
  // A packed size of 536870 or more is halved once, and the raw size with it.
  EXPECT_EQ(RatioText(1000001, 536871),
            " 1000001 ->  536871 =  4.294 bpb =  1.862 to 1 ");
}

TEST(RatioText, DecodedPrintsPackedFirstAndBpbAlone) {
  EXPECT_EQ(RatioDecodedText(152089, 43691),
            "   43691 ->  152089 =  2.298 bpb =  3.481 to 1 ");
  EXPECT_EQ(BpbText(152089, 43691), "  2.298 bpb ");
  EXPECT_EQ(BpbText(10000000, 1000000), "  0.800 bpb ");
}

TEST(BytesPerSecond, ScalesDownInsteadOfOverflowing) {
  EXPECT_EQ(BytesPerSecond(1000, 100), 1000u);
  EXPECT_EQ(BytesPerSecond(152089, 7), 2172700u);
  EXPECT_EQ(BytesPerSecond(1000, 0), 2147483647u);
  // 100000000 bytes: the scale halves to 25 and the ticks to a quarter.
  EXPECT_EQ(BytesPerSecond(100000000, 400), 25000000u);
  EXPECT_EQ(BytesPerSecond(100000000, 3), 2147483647u);  // 3 ticks quarter to 0
  EXPECT_EQ(BytesPerSecond(4294967295u, 1000000), 2147483647u);  // the scale runs out
}

}  // namespace
