// The GIF reader against giftopnm's decodings of files made by ImageMagick and
// netpbm, and on damaged and hostile files.
#include "app/images/GifReader.h"
#include "ImageTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace imagetest;

namespace {

// The parameter is a fixture's base name. One name yields two files, the GIF and its ".ref.pnm"
// reference, so a new case needs both files and one entry in the list below.
class GifAgainstGiftopnm : public ::testing::TestWithParam<const char*> {};

TEST_P(GifAgainstGiftopnm, PixelsAndColoursAgreeExactly) {
    const std::string name = GetParam();
    const Picture ref = readPnm(fixture(name + ".ref.pnm"));
    // An empty reference would leave nothing to compare with, so the test stops here instead of
    // passing on zero pixels.
    ASSERT_GT(ref.width, 0);
    const Decoded d = readImage(fixture(name + ".gif"));
    ASSERT_NE(d.data, nullptr);
    EXPECT_EQ(d.width, ref.width);
    EXPECT_EQ(d.height, ref.height);
    EXPECT_EQ(mismatches(d, ref), 0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GifAgainstGiftopnm,
                         ::testing::Values("g87-2colours-13x7", "g89-3colours-13x7",
                                           "g89-16colours-interlaced", "g87-16colours-interlaced",
                                           "g89-interlaced-3rows", "g89-interlaced-10rows",
                                           "pam-256colours-97x61", "pam-200colours-interlaced",
                                           "ppm-5colours-10x3", "pam-1x1", "pam-1x100", "g89-transparent",
                                           "pam-transparent", "anim-first-frame", "local-table-interlaced",
                                           "local-table-3colours", "noise-magick-full-table",
                                           "pam-full-table"),
                         [](const auto& info) {
                             // Googletest accepts only letters, digits and underscores in a
                             // parameter's name, so "g87-2colours-13x7" becomes
                             // "g87_2colours_13x7". Two fixtures that differed only in '-' against
                             // '_' would clash.
                             std::string n = info.param;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

TEST(GifReader, ReportsTheTransparentIndexOfTheGraphicControlExtension) {
    EXPECT_EQ(readImage(fixture("g89-transparent.gif")).transparent, 63);
    EXPECT_EQ(readImage(fixture("pam-transparent.gif")).transparent, 2);
    // -1 stands for no transparent colour, because 0 is itself a valid index.
    EXPECT_EQ(readImage(fixture("pam-256colours-97x61.gif")).transparent, -1);
}

TEST(GifReader, TakesTheFirstFrameWithItsOwnSize) {
    const Decoded d = readImage(fixture("anim-first-frame.gif"));
    ASSERT_NE(d.data, nullptr);
    EXPECT_EQ(d.width, 17);  // not the 40 x 30 logical screen
    EXPECT_EQ(d.height, 11);
}

TEST(GifReader, ScalesComponentsTo16BitsAndBlacksOutEntriesPastTheTable) {
    const Decoded d = readImage(fixture("pam-1x1.gif"));  // the colour #123456
    ASSERT_NE(d.data, nullptr);
    // The pixels are indices into the colour table, so the colour of the single pixel is found
    // through its index, not assumed to sit at entry 0.
    const vl_color_table& c = d.colors[d.data.get()[0]];
    // Multiplying by 257 repeats the byte in both halves of 16 bits: 0x12 * 257 = 0x1212. That
    // maps 0 to 0 and 255 to exactly 65535.
    EXPECT_EQ(c.red, 0x12 * 257);
    EXPECT_EQ(c.green, 0x34 * 257);
    EXPECT_EQ(c.blue, 0x56 * 257);
    // The smallest colour table a GIF can hold has two entries, so the check for unused ones
    // starts at 2.
    for (int i = 2; i < 256; ++i) {
        EXPECT_EQ(d.colors[i].pixel, static_cast<uint32_t>(i));
        // The OR of the three components is 0 only if each of them is 0.
        EXPECT_EQ(d.colors[i].red | d.colors[i].green | d.colors[i].blue, 0);
        EXPECT_EQ(d.colors[i].flags, 7);
    }
}

// A refusal shows as null data. A palette cut short is refused outright, whereas pixel data cut
// short still gives a picture, as a later test requires.
TEST(GifReader, RefusesWrongSignaturesAndFilesWithoutAnImage) {
    for (const char* name : {"hostile-lowercase.gif", "hostile-version.gif", "hostile-header-trailer.gif",
                             "hostile-truncated-palette.gif", "not-an-image.bin"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(readImage(fixture(name)).data, nullptr);
    }
}

TEST(GifReader, RefusesImagesTooLargeOrEmptyBeforeAllocating) {
    // The product, 4294836225, is more than a signed 32-bit integer can hold, so a size check made
    // in int would overflow.
    EXPECT_EQ(readImage(fixture("hostile-huge.gif")).data, nullptr);  // 65535 x 65535
    EXPECT_EQ(readImage(fixture("hostile-zero-width.gif")).data, nullptr);
    // 28 bytes that would decode to 64 megabytes: more than one image may have.
    EXPECT_EQ(readImage(fixture("hostile-28-bytes-8192x8192.gif")).data, nullptr);
}

// The limit on one image's pixels is a setting, and a scope may only lower it.
TEST(GifReader, TheImageLimitIsASettingThatAScopeOnlyLowers) {
    // The limit outlasts a single read, so the value found here is put back at the end for the
    // tests that follow.
    const long saved = vl_image_byte_limit();
    EXPECT_EQ(saved, kVlDefaultImageByteLimit);
    // The limit is inclusive: the picture has exactly 8192 * 8192 = 67108864 pixels, at one byte
    // each, and is accepted.
    vl_set_image_byte_limit(8192L * 8192);
    const Decoded huge = readImage(fixture("hostile-28-bytes-8192x8192.gif"));
    ASSERT_NE(huge.data, nullptr);
    EXPECT_EQ(huge.width, 8192);
    {
        // The picture needs 97 * 61 = 5917 bytes and the scope allows 5916, so it is refused for a
        // single byte.
        vl_image_byte_limit_scope page(97 * 61 - 1);
        EXPECT_EQ(readImage(fixture("pam-256colours-97x61.gif")).data, nullptr);
        // The inner scope asks for far more, yet the limit in force stays at the outer scope's
        // 5916.
        vl_image_byte_limit_scope raise(1L << 40);
        EXPECT_EQ(vl_image_byte_limit(), 97 * 61 - 1);
    }
    // Both scopes have ended, which restores the wider limit, and the same file is read again.
    EXPECT_NE(readImage(fixture("pam-256colours-97x61.gif")).data, nullptr);
    vl_set_image_byte_limit(saved);
}

TEST(GifReader, TruncatedDataKeepsWhatWasDecodedAndZeroesTheRest) {
    const Decoded whole = readImage(fixture("pam-256colours-97x61.gif"));
    const Decoded cut = readImage(fixture("hostile-truncated-data.gif"));
    ASSERT_NE(cut.data, nullptr);
    // Equal pixel counts let one index run over both buffers in the loop below.
    ASSERT_EQ(cut.width * cut.height, whole.width * whole.height);
    const size_t n = static_cast<size_t>(cut.width) * cut.height;
    size_t same = 0;
    while (same < n && cut.data.get()[same] == whole.data.get()[same]) ++same;
    // Of 5917 pixels more than 1479 must agree from the start, which shows that the part before
    // the cut was kept.
    EXPECT_GT(same, n / 4);
    // Some pixel has to differ, or the file would not show the effect of missing data.
    EXPECT_LT(same, n);
    // The check starts one past the first difference, so that pixel may hold any value. Zeroed
    // pixels can also match zeroes of the whole picture, so the first difference may lie beyond
    // the point where decoding ended.
    EXPECT_TRUE(
        std::all_of(cut.data.get() + same + 1, cut.data.get() + n, [](unsigned char v) { return v == 0; }));
}

// LZW codes in a GIF start one bit wider than the minimum code size and may not exceed 12 bits. A
// minimum of 12 would start at 13 bits, so nothing is decoded, but the picture keeps its size and
// is filled with index 0.
TEST(GifReader, AMinimumCodeSizeOf12OrMoreLeavesTheImageBlank) {
    for (const char* name :
         {"hostile-code-size-12.gif", "hostile-code-size-13.gif", "hostile-code-size-255.gif"}) {
        SCOPED_TRACE(name);
        const Decoded d = readImage(fixture(name));
        ASSERT_NE(d.data, nullptr);
        EXPECT_EQ(d.width, 97);
        EXPECT_EQ(d.height, 61);
        EXPECT_TRUE(
            std::all_of(d.data.get(), d.data.get() + 97 * 61, [](unsigned char v) { return v == 0; }));
    }
}

TEST(GifReader, ACodePastTheTableEndsTheData) {
    const Decoded d = readImage(fixture("hostile-code-past-table.gif"));
    ASSERT_NE(d.data, nullptr);
    ASSERT_EQ(d.width * d.height, 16);
    // The pixel written before the bad code is kept. The other 15 stay 0, and the picture is still
    // returned.
    EXPECT_EQ(d.data.get()[0], 1);
    EXPECT_TRUE(std::all_of(d.data.get() + 1, d.data.get() + 16, [](unsigned char v) { return v == 0; }));
}

TEST(GifReader, AnImageWithoutAnyColourTableGetsAGreyRamp) {
    const Decoded d = readImage(fixture("hostile-no-colour-table.gif"));
    ASSERT_NE(d.data, nullptr);
    // The indices are decoded as usual; only the colours they stand for have to be made up.
    const unsigned char want[8] = {0, 1, 2, 3, 3, 2, 1, 0};
    EXPECT_TRUE(std::equal(want, want + 8, d.data.get()));
    EXPECT_EQ(d.colors[0].red, 0);
    // Index 1 is a third of full brightness, 85 * 257 = 21845, and index 3 is full brightness, 3 *
    // 85 * 257 = 65535.
    EXPECT_EQ(d.colors[1].red, 85 * 257);
    EXPECT_EQ(d.colors[3].green, 65535);
}

}  // namespace
