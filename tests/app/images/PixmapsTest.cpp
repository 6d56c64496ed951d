// The logo frames' form, the colour hash, true-colour pixel values and the logo's
// placement: everything of colours and pixmaps that needs no display.
// gtest first: Xlib defines macros (None, Bool) that gtest's own names would meet.
#include <gtest/gtest.h>

#include "app/images/vl_pixmaps.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

namespace {

TEST(LogoFrames, AreTwentyFiveXpmArraysOfTheFixedForm) {
    const std::regex colour_line("(.) c (None|#[0-9A-Fa-f]{6})");
    for (int k = 0; k < kVlLogoFrameCount; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const char* const* frame = vl_logo_frames[k];
        int width = 0, height = 0, colours = 0, chars = 0;
        ASSERT_EQ(std::sscanf(frame[0], "%d %d %d %d", &width, &height, &colours, &chars), 4);
        EXPECT_EQ(width, 64);
        EXPECT_EQ(height, 64);
        EXPECT_EQ(chars, 1);
        EXPECT_GE(colours, 13);
        EXPECT_LE(colours, 17);
        std::set<char> declared;
        for (int c = 0; c < colours; ++c) {
            std::cmatch m;
            ASSERT_TRUE(std::regex_match(frame[1 + c], m, colour_line)) << frame[1 + c];
            const bool none = m[2] == "None";
            EXPECT_EQ(none, c == 0) << "only the first colour is None";
            if (c == 0) {
                EXPECT_EQ(m[1], "`");
            }
            declared.insert(m[1].str()[0]);
        }
        for (int row = 0; row < 64; ++row) {
            const std::string line = frame[1 + colours + row];
            ASSERT_EQ(line.size(), 64u);
            for (char ch : line) ASSERT_TRUE(declared.count(ch)) << "undeclared pixel " << ch;
        }
    }
}

TEST(LogoFrames, AreWhatTheirScriptDraws) {
    const std::string out = std::string(VARLIN_BINARY_DIR) + "/logo-frames-again.cpp";
    const std::string command =
        "python3 '" + std::string(VARLIN_SOURCE_DIR) + "/scripts/make-logo-frames.py' '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    auto slurp = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string again = slurp(out);
    std::remove(out.c_str());
    EXPECT_FALSE(again.empty());
    EXPECT_EQ(again, slurp(std::string(VARLIN_SOURCE_DIR) + "/app/images/vl_logo_frames.cpp"));
}

TEST(HighestBit, OfMasks) {
    const struct {
        unsigned long mask;
        int bit;
    } cases[] = {{0, -1},      {1, 0},         {0x1f, 4},          {0x7e0, 10},
                 {0xf800, 15}, {0xff0000, 23}, {0x80000000UL, 31}, {0xffffffffUL, 31}};
    for (const auto& c : cases) EXPECT_EQ(vl_highest_bit(c.mask), c.bit) << std::hex << c.mask;
}

TEST(ColorHash, BucketIsTheWeightedLuminanceScaledTo255) {
    EXPECT_EQ(vl_color_hash_bucket(0, 0, 0), 0);
    EXPECT_EQ(vl_color_hash_bucket(65535, 65535, 65535), 255);
    EXPECT_EQ(vl_color_hash_bucket(65535, 0, 0), (65535L * 306) >> 18);
    EXPECT_EQ(vl_color_hash_bucket(0, 65535, 0), (65535L * 601) >> 18);
    EXPECT_EQ(vl_color_hash_bucket(0, 0, 65535), (65535L * 117) >> 18);
}

TEST(ColorHash, FindsExactIntensitiesOnlyAndForgetsOnClear) {
    vl_color_hash_clear();
    unsigned long pixel = 0;
    EXPECT_EQ(vl_color_hash_find(0x7878, 0x7070, 0x6b6b, &pixel), 0);
    vl_color_hash_add(0x7878, 0x7070, 0x6b6b, 17);
    vl_color_hash_add(0x7879, 0x7070, 0x6b6b, 18);  // same bucket, one step away
    ASSERT_EQ(vl_color_hash_find(0x7878, 0x7070, 0x6b6b, &pixel), 1);
    EXPECT_EQ(pixel, 17u);
    ASSERT_EQ(vl_color_hash_find(0x7879, 0x7070, 0x6b6b, &pixel), 1);
    EXPECT_EQ(pixel, 18u);
    EXPECT_EQ(vl_color_hash_find(0x7878, 0x7070, 0x6b6c, &pixel), 0);
    vl_color_hash_add(0x7878, 0x7070, 0x6b6b, 40);  // a newer node goes first
    ASSERT_EQ(vl_color_hash_find(0x7878, 0x7070, 0x6b6b, &pixel), 1);
    EXPECT_EQ(pixel, 40u);
    vl_color_hash_clear();
    EXPECT_EQ(vl_color_hash_find(0x7878, 0x7070, 0x6b6b, &pixel), 0);
}

TEST(TrueColorPixel, PlacesEachComponentsTopBitsUnderItsMask) {
    // 8-8-8: the high bytes.
    EXPECT_EQ(vl_true_color_pixel(0xff0000, 0xff00, 0xff, 0x7878, 0x7070, 0x6b6b), 0x78706bu);
    // 5-6-5 of the same colour: 0x78 >> 3, 0x70 >> 2, 0x6b >> 3.
    EXPECT_EQ(vl_true_color_pixel(0xf800, 0x7e0, 0x1f, 0x7878, 0x7070, 0x6b6b),
              (15u << 11) | (28u << 5) | 13u);
    EXPECT_EQ(vl_true_color_pixel(0xf800, 0x7e0, 0x1f, 65535, 65535, 65535), 0xffffu);
    // 5-5-5 and masks in another order (blue high).
    EXPECT_EQ(vl_true_color_pixel(0x7c00, 0x3e0, 0x1f, 65535, 0, 0), 0x7c00u);
    EXPECT_EQ(vl_true_color_pixel(0xff, 0xff00, 0xff0000, 0x1200, 0x3400, 0x5600), 0x563412u);
}

TEST(LogoPlacement, CentredAndNeverBeforeTheCorner) {
    const struct {
        int width, height, x, y;
    } cases[] = {{80, 70, 8, 3}, {64, 64, 0, 0}, {50, 50, 0, 0}, {65, 67, 0, 1}, {100, 40, 18, 0}};
    for (const auto& c : cases) {
        int x = -1, y = -1;
        vl_logo_offsets(c.width, c.height, 64, 64, &x, &y);
        EXPECT_EQ(x, c.x) << c.width << "x" << c.height;
        EXPECT_EQ(y, c.y) << c.width << "x" << c.height;
    }
}

}  // namespace
