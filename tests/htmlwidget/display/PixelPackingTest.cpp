// Packing colour indexes into the server's pixel layouts, without a display.
#include <gtest/gtest.h>

#include "htmlwidget/xt/HTMLImageDisplay.h"

#include <vector>

namespace {

// A table of two colours: index 0 is the one given, index 1 is black. The image points into this
// object's own arrays, so it is usable only while the object lives, and a copy's image would still
// point at the original's arrays.
struct OneColour {
    int reds[2], greens[2], blues[2];
    InlineImage image{};
    OneColour(int r, int g, int b) : reds{r, 0}, greens{g, 0}, blues{b, 0} {
        image.color_count = 2;
        image.reds = reds;
        image.greens = greens;
        image.blues = blues;
    }
};

TEST(TopBitIndex, FindsTheHighestSetBit) {
    // Zero has no set bit, so -1 stands apart from 0, the answer for the lowest bit.
    EXPECT_EQ(TopBitIndex(0), -1);
    EXPECT_EQ(TopBitIndex(1), 0);
    EXPECT_EQ(TopBitIndex(0xff0000), 23);
    EXPECT_EQ(TopBitIndex(0x80000000UL), 31);
}

TEST(TrueColorPacking, PacksFromTheVisualsMasksInTheImageByteOrder) {
    OneColour c(4660, 22136, 39612);  // high bytes 18, 86, 154
    const unsigned char index = 0;
    struct Case {
        TrueColorLayout layout;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {{0xff0000, 0xff00, 0xff, 32, true}, {0, 18, 86, 154}},
        {{0xff0000, 0xff00, 0xff, 32, false}, {154, 86, 18, 0}},
        {{0xff, 0xff00, 0xff0000, 32, false}, {18, 86, 154, 0}},  // blue high
        {{0xff0000, 0xff00, 0xff, 24, true}, {18, 86, 154}},
    };
    for (const Case& t : cases) {
        // Filled with a value none of the cases expects, so a byte the packing leaves unwritten
        // shows up.
        std::vector<unsigned char> out(t.bytes.size(), 0xee);
        PackTrueColorRows(&index, 1, 1, c.image, t.layout, static_cast<int>(out.size()), out.data());
        EXPECT_EQ(out, t.bytes);
    }
}

TEST(TrueColorPacking, SixteenBitsAre565HereAnd555WhereTheMasksSaySo) {
    // Channels are 16 bits wide and are cut to what each mask holds: full green fills the six bits
    // of 0x07e0 here and the five of 0x03e0 below.
    const TrueColorLayout rgb565{0xf800, 0x07e0, 0x001f, 16, false};
    const TrueColorLayout rgb555{0x7c00, 0x03e0, 0x001f, 16, false};
    EXPECT_EQ(TrueColorPixel(OneColour(0xffff, 0, 0).image, 0, rgb565), 0xf800u);
    EXPECT_EQ(TrueColorPixel(OneColour(0, 0xffff, 0).image, 0, rgb565), 0x07e0u);
    EXPECT_EQ(TrueColorPixel(OneColour(0, 0, 0xffff).image, 0, rgb565), 0x001fu);
    EXPECT_EQ(TrueColorPixel(OneColour(0xffff, 0, 0).image, 0, rgb555), 0x7c00u);
    // Two bytes, least significant first for an LSBFirst image.
    const unsigned char index = 0;
    unsigned char out[2];
    PackTrueColorRows(&index, 1, 1, OneColour(0, 0xffff, 0).image, rgb565, 2, out);
    EXPECT_EQ(out[0], 0xe0);
    EXPECT_EQ(out[1], 0x07);
    // The older 5-5-5 packing of visuals that are not true colour.
    EXPECT_EQ(PackRgb555(0xffff, 0, 0), 0x7c00u);
}

TEST(TrueColorPacking, AnIndexOutsideTheColourTableIsBlack) {
    OneColour c(0xffff, 0xffff, 0xffff);
    // The table has two entries, so index 7 must not be read from it.
    EXPECT_EQ(TrueColorPixel(c.image, 7, {0xff0000, 0xff00, 0xff, 32, false}), 0u);
}

TEST(LowDepth, RowsArePaddedToWholeBytesWithAnExtraByteWhenEven) {
    // 100 pixels round up to 13 bytes, an odd number, and stay at 104. 16 pixels are 2 bytes, an
    // even number, so one more makes 24.
    EXPECT_EQ(PaddedRowPixels(100), 104);
    EXPECT_EQ(PaddedRowPixels(16), 24);
    std::vector<unsigned char> data(100, 1);
    // One row of 104 padded pixels at 4 bits each is 52 bytes.
    EXPECT_EQ(PackLowDepthRows(data.data(), 100, 1, 4, true).size(), 52u);
    const unsigned char pixels[] = {1, 0, 1, 1, 0, 0, 0, 1};
    // MSBFirst: the first pixel in the highest bit.
    EXPECT_EQ(PackLowDepthRows(pixels, 8, 1, 1, true)[0], 0xb1);
    // With the first pixel in the lowest bit the same row reads backwards: 10001101, which is
    // 0x8d.
    EXPECT_EQ(PackLowDepthRows(pixels, 8, 1, 1, false)[0], 0x8d);
}

TEST(Dither, ATwoLevelImageBecomesBlackAndWhiteEverywhere) {
    std::vector<unsigned char> levels = {64, 0, 64, 0, 64, 0};
    // Works in place: level 64 becomes 1 and level 0 becomes 0, with no stray dots from error
    // carried between pixels.
    DitherGreyLevels(levels, 3, 2, 0, 1);
    EXPECT_EQ(levels, (std::vector<unsigned char>{1, 0, 1, 0, 1, 0}));
}

}  // namespace
