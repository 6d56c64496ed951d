// The widest preformatted line and plain text of element ranges, without a display.
#include <gtest/gtest.h>

#include "htmlwidget/core/HTMLInstance.h"
#include "htmlwidget/core/HTMLMemoryFont.h"
#include "htmlwidget/core/HTMLParse.h"
#include "htmlwidget/core/HTMLTextExport.h"

#include <cstdlib>

namespace {

// The expected widths are written as columns times the character width of the font, 7 for the
// plain font and 5 for the listing font. The second case has two lines: the one with the tab ends
// at column 9, which is 63 pixels, so the ten letters at 70 win. Text outside the preformatted
// elements adds nothing to the result.
TEST(PreformattedWidth, IsTheWidestLineOfEitherKindInItsFont) {
    HTMLMemoryFont plain(10, 3, 7), listing(8, 2, 5);
    HTMLPart part{};
    part.plainFont = &plain;
    part.listingFont = &listing;
    struct Case {
        const char* text;
        int width;
    } cases[] = {
        {"<p>no preformatted text at all</p>", 0},
        {"<pre>ab\tc\nabcdefghij</pre>", 10 * 7},  // a tab moves to column 8
        {"<pre>abc</pre><listing>abcdefghijklmnop</listing>", 16 * 5},
        {"<xmp>abc</xmp>outside text that is long<pre>ab</pre>", 3 * 7},
        {"<pre>abc<b>def</b>\nxy</pre>", 6 * 7},  // a line goes on across marks
    };
    for (const Case& c : cases) {
        mark_up* list = HTMLParseMarkup(nullptr, c.text);
        EXPECT_EQ(PreformattedWidth(&part, list), c.width) << c.text;
        FreeMarkList(list);
    }
}

TEST(GrowAppend, GrowsByWholeBlocks) {
    char* buffer = nullptr;
    size_t length = 0, size = 0;
    // Starting from a null buffer and two zeros is allowed; the first append allocates a block.
    ASSERT_NE(GrowAppend(&buffer, &length, &size, "abc"), nullptr);
    EXPECT_EQ(size, 1024u);
    std::string big(2000, 'x');
    GrowAppend(&buffer, &length, &size, big.c_str());
    EXPECT_EQ(length, 2003u);
    EXPECT_EQ(size, 2048u);  // (2003 / 1024) x 1024 + 1024
    // The old bytes survive the growth and the new ones follow without a gap.
    EXPECT_EQ(std::string(buffer).substr(0, 4), "abcx");
    free(buffer);
}

}  // namespace
