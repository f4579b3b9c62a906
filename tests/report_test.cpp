#include "driver/report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

template <class Print>
std::string Printed(Print print) {
  std::FILE* stream = std::tmpfile();
  print(stream);
  std::rewind(stream);
  std::string text;
  for (int c; (c = std::fgetc(stream)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(stream);
  return text;
}

TEST(FileNamePart, BackslashThenColonThenWholeName) {
  EXPECT_STREQ(FileNamePart("c:\\dir\\file.txt"), "file.txt");
  EXPECT_STREQ(FileNamePart("c:file.txt"), "file.txt");
  EXPECT_STREQ(FileNamePart("a:b\\c:d\\e"), "e");
  EXPECT_STREQ(FileNamePart("dir/sub/file.txt"), "dir/sub/file.txt");
  EXPECT_STREQ(FileNamePart("dir\\"), "");
  EXPECT_STREQ(FileNamePart("plain"), "plain");
}

TEST(PrintRatio, HalvesBothUntilTheProductsFit) {
  // 10000000 / 1000000 halves twice to 2500000 / 250000.
  EXPECT_EQ(Printed([](std::FILE* s) { PrintRatio(10000000, 1000000, s); }),
            " 10000000 -> 1000000 =  0.800 bpb = 10.000 to 1 ");
  // Ten halvings leave a packed size of 0, which becomes 1.
  EXPECT_EQ(Printed([](std::FILE* s) { PrintRatio(4294967295u, 3, s); }),
            " 4294967295 ->       3 =  0.000 bpb = 4194303.000 to 1 ");
  EXPECT_EQ(Printed([](std::FILE* s) { PrintRatio(0, 0, s); }), "       0 ->       0 =  8.000 bpb =  1.000 to 1 ");
  EXPECT_EQ(Printed([](std::FILE* s) { PrintRatio(152089, 43691, s); }),
            "  152089 ->   43691 =  2.298 bpb =  3.481 to 1 ");
  // A packed size of 536870 or more is halved once, and the raw size with it.
  EXPECT_EQ(Printed([](std::FILE* s) { PrintRatio(1000001, 536871, s); }),
            " 1000001 ->  536871 =  4.294 bpb =  1.862 to 1 ");
}

TEST(PrintRatio, DecodedPrintsPackedFirstAndBpbAlone) {
  EXPECT_EQ(Printed([](std::FILE* s) { PrintRatioDecoded(152089, 43691, s); }),
            "   43691 ->  152089 =  2.298 bpb =  3.481 to 1 ");
  EXPECT_EQ(Printed([](std::FILE* s) { PrintBpb(152089, 43691, s); }), "  2.298 bpb ");
  EXPECT_EQ(Printed([](std::FILE* s) { PrintBpb(10000000, 1000000, s); }), "  0.800 bpb ");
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
