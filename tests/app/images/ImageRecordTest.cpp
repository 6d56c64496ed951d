// Decoded images made into the widget's records: colours numbered by first
// appearance, transparency shown in the view's background, reduction to the
// colours allowed per image (never on TrueColor), the built-in icons' bits.
#include <gtest/gtest.h>

#include "htmlwidget/core/HTMLImages.h"
#include "app/images/vl_image_cache.h"
#include "app/images/vl_image_resolve.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>

namespace {

// Passed as the default visual class by build, so a test gets the colour-mapped case unless it
// asks for another.
constexpr int kPseudoColor = 3;
// No table entry made by distinctColours equals this colour: blue 0x9000 occurs only at entry 111,
// whose red is 0x0b00. A match therefore proves that the background was put in.
const vl_color_table kBackground = {0, 0xc000, 0xb000, 0x9000, kVlColorFlagsRGB};

// Releases what the record holds before the record itself, because vl_free_image_info still needs
// the struct. A unique_ptr skips its deleter on null, so a failed build needs no special case.
struct RecordDeleter {
    void operator()(InlineImage* image) const {
        vl_free_image_info(image);
        std::free(image);
    }
};
using Record = std::unique_ptr<InlineImage, RecordDeleter>;

// The malloc buffer is handed on to the caller and not freed here. Indexes must lie in 0 to 255,
// since each is narrowed to one byte.
unsigned char* pixelsOf(const std::vector<int>& indexes) {
    auto* data = static_cast<unsigned char*>(std::malloc(indexes.size()));
    for (size_t i = 0; i < indexes.size(); ++i) data[i] = static_cast<unsigned char>(indexes[i]);
    return data;
}

// A table whose entry i is a colour of its own (distinct for every i).
void distinctColours(vl_color_table* table) {
    vl_reset_color_table(table);
    // Blue alone makes the entries distinct, as it falls by one each step. Entry 7 gets red 0x0300
    // (259 % 256 = 3), green 0x7d00 (637 % 256 = 125) and blue 0xf800. The shift puts an 8-bit
    // value into the high byte of a 16-bit component.
    for (int i = 0; i < kVlColorTableSize; ++i) {
        table[i].red = static_cast<uint16_t>((i * 37 % 256) << 8);
        table[i].green = static_cast<uint16_t>((i * 91 % 256) << 8);
        table[i].blue = static_cast<uint16_t>((255 - i) << 8);
    }
}

// The number of indexes must equal width times height, because only the two dimensions tell the
// converter how long the buffer is. A transparent value of -1 matches no index. The result may
// hold null, so tests assert it first.
Record build(const std::vector<int>& indexes, int width, int height, vl_color_table* table, int transparent,
             int max_colors = 50, int visual_class = kPseudoColor) {
    return Record(vl_image_record_from_decoded(pixelsOf(indexes), width, height, table, transparent,
                                               kBackground, max_colors, visual_class));
}

TEST(ImageRecord, ColoursAreNumberedByFirstAppearance) {
    vl_color_table table[kVlColorTableSize];
    distinctColours(table);
    // Index 7 comes first and becomes entry 0, then 3 becomes entry 1, whatever their order in the
    // table.
    const Record r = build({7, 3, 7, 7, 3, 3}, 3, 2, table, -1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->width, 3);
    EXPECT_EQ(r->height, 2);
    EXPECT_EQ(r->color_count, 2);
    EXPECT_EQ(r->image, 0u);
    EXPECT_EQ(r->internal, 0);
    const unsigned char expected[] = {0, 1, 0, 0, 1, 1};
    EXPECT_EQ(std::memcmp(r->pixel_bytes, expected, 6), 0);
    EXPECT_EQ(r->reds[0], table[7].red);
    EXPECT_EQ(r->blues[0], table[7].blue);
    EXPECT_EQ(r->greens[1], table[3].green);
}

TEST(ImageRecord, ATransparentIndexShowsTheViewsBackground) {
    vl_color_table table[kVlColorTableSize];
    distinctColours(table);
    std::vector<int> pixels;
    // The indexes run 0, 5, 10 up to 145, so index 25 sits at pixel 5 and, by first appearance, at
    // entry 5. Thirty colours stay under the limit of 50, which keeps reduction out of this test.
    for (int i = 0; i < 30; ++i) pixels.push_back(i * 5);  // 30 colours, index 25 transparent
    const Record r = build(pixels, 6, 5, table, 25);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->color_count, 30);
    const int entry = r->pixel_bytes[5];  // the pixel of index 25
    EXPECT_EQ(entry, 5);
    EXPECT_EQ(r->reds[entry], kBackground.red);
    EXPECT_EQ(r->greens[entry], kBackground.green);
    EXPECT_EQ(r->blues[entry], kBackground.blue);
    // The neighbouring entry keeps its table colour: only the transparent one is replaced.
    EXPECT_EQ(r->reds[4], table[20].red);
}

TEST(ImageRecord, ManyColoursAreReducedAndTransparencyGetsALastEntryOfItsOwn) {
    vl_color_table table[kVlColorTableSize];
    distinctColours(table);
    std::vector<int> pixels;
    // Each of the four rows holds indexes 0 to 79, so the transparent pixels form column 0.
    for (int i = 0; i < 80 * 4; ++i) pixels.push_back(i % 80);  // 80 colours, index 0 transparent
    const Record r = build(pixels, 80, 4, table, 0);
    ASSERT_TRUE(r);
    // Up to 50 reduced colours plus the one entry for the background.
    EXPECT_LE(r->color_count, 51);
    // The lower bound catches a reduction that collapses the picture into a handful of colours.
    EXPECT_GT(r->color_count, 10);
    const int last = r->color_count - 1;
    EXPECT_EQ(r->reds[last], kBackground.red);
    EXPECT_EQ(r->greens[last], kBackground.green);
    EXPECT_EQ(r->blues[last], kBackground.blue);
    std::set<int> used;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const int p = r->pixel_bytes[i];
        // The split must be strict both ways: an opaque pixel on the last entry would vanish into
        // the background.
        if (pixels[i] == 0)
            EXPECT_EQ(p, last) << "pixel " << i;
        else
            EXPECT_LT(p, last) << "pixel " << i;
        used.insert(p);
    }
    // The box the transparent colour fell into may hold no other colour.
    EXPECT_GE(static_cast<int>(used.size()), r->color_count - 1);
    EXPECT_TRUE(used.count(last));
}

TEST(ImageRecord, ReductionFollowsTheVisualAndTheSetting) {
    std::vector<int> pixels;
    for (int i = 0; i < 200; ++i) pixels.push_back(i);
    const struct {
        // The field most is an upper bound, except that 200, the number of distinct indexes in the
        // picture, demands an exact count.
        int visual_class, max_colors, most;
    } cases[] = {
        {4, 50, 200},              // TrueColor keeps every colour
        {5, 50, 50},               // DirectColor is reduced
        {3, 50, 50},               // PseudoColor
        {3, 200, 200},             // as many colours as allowed: nothing to do
        {3, 2, 2},     {3, 0, 1},  // no colour at all allowed: one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("class " + std::to_string(c.visual_class) + ", " + std::to_string(c.max_colors));
        vl_color_table table[kVlColorTableSize];
        distinctColours(table);
        const Record r = build(pixels, 20, 10, table, -1, c.max_colors, c.visual_class);
        ASSERT_TRUE(r);
        if (c.most == 200)
            EXPECT_EQ(r->color_count, 200);
        else
            EXPECT_LE(r->color_count, c.most);
        // Every pixel must name an existing entry, also after the table has shrunk to a single
        // colour.
        for (int i = 0; i < 200; ++i) ASSERT_LT(r->pixel_bytes[i], r->color_count);
    }
}

TEST(ImageRecord, NoDataGivesNoRecord) {
    vl_color_table table[kVlColorTableSize];
    vl_reset_color_table(table);
    // Called directly, because build always supplies a buffer.
    EXPECT_EQ(vl_image_record_from_decoded(nullptr, 4, 4, table, -1, kBackground, 50, kPseudoColor), nullptr);
}

TEST(InternalIcons, NineNamedBitmapsOfTwentyByTwentyThree) {
    EXPECT_STREQ(vl_internal_icon_names[0], "internal-gopher-image");
    EXPECT_STREQ(vl_internal_icon_names[2], "internal-gopher-menu");
    EXPECT_STREQ(vl_internal_icon_names[8], "internal-gopher-unknown");
    std::set<std::string> pictures;
    for (int i = 0; i < kVlInternalIconCount; ++i) {
        const unsigned char* bits = vl_internal_icon_bits(i);
        ASSERT_NE(bits, nullptr);
        // Twenty columns round up to 3 bytes a row, 69 bytes for 23 rows. The length is explicit
        // because the bits may contain zero bytes, which would end a C string early.
        const std::string picture(reinterpret_cast<const char*>(bits), 3 * 23);
        // Counts the set pixels, with the lowest bit of a byte leftmost: column 10 is bit 2 of the
        // row's second byte. More than 40 of the 460 must be set, so a blank icon fails.
        int set = 0;
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 20; ++x) set += (bits[y * 3 + x / 8] >> (x % 8)) & 1;
        EXPECT_GT(set, 40) << vl_internal_icon_names[i];
        // Nothing past column 19 of a row.
        for (int y = 0; y < 23; ++y) EXPECT_EQ(bits[y * 3 + 2] & 0xf0, 0) << vl_internal_icon_names[i];
        pictures.insert(picture);
    }
    // A set drops duplicates, so nine entries mean that no two of the icons share the same bits.
    EXPECT_EQ(pictures.size(), 9u);
    // Index 9 is one past the last icon and must give null.
    EXPECT_EQ(vl_internal_icon_bits(9), nullptr);
}

}  // namespace
