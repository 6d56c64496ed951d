// The widget class: resources, the View and its bars, layout for the size.
#include "WidgetFixture.h"

#include <Xm/Xm.h>

#include <algorithm>
#include <vector>

namespace {

// DrawsTheDocument finds its texts here by their first words and the first test reads the title
// back, so a change of wording has to be made there too.
const char kSample[] =
    "<title>Sample</title><h1>Heading One</h1>"
    "<p>Some text with <a href=\"http://example.org/a\">an anchor</a> in it.</p>"
    "<ul><li>first item<li>second item</ul>"
    "<pre>preformatted   text\n  second line</pre><hr>"
    "<p>After the rule.</p>";

class WidgetClass : public WidgetFixture {};

TEST_F(WidgetClass, IsAManagerNamedHTMLWithViewAndBars) {
    Make(kSample);
    EXPECT_STREQ(htmlViewWidgetClass->core_class.class_name, "HTML");
    EXPECT_TRUE(XtIsSubclass(html_, xmManagerWidgetClass));
    EXPECT_STREQ(XtName(hw()->html.view), "View");
    EXPECT_STREQ(XtName(hw()->html.verticalScrollBar), "Vbar");
    EXPECT_STREQ(XtName(hw()->html.horizontalScrollBar), "Hbar");
    Dimension margin = 0;
    int percent = 0;
    // Xt copies a value in the resource's own size through each pointer, so margin has to be a
    // Dimension and percent an int.
    XtVaGetValues(html_, HTMLNmarginWidth, &margin, HTMLNpercentVerticalSpace, &percent, nullptr);
    EXPECT_EQ(margin, 20);
    EXPECT_EQ(percent, 90);
    char* title = nullptr;
    XtVaGetValues(html_, HTMLNtitleText, &title, nullptr);
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title, "Sample");
}

// What is drawn is what the document says: each text in its colour inside its
// own box, nothing in that colour right of the last text of a line.
TEST_F(WidgetClass, DrawsTheDocument) {
    Make(kSample, 400, 300);
    Show();
    EXPECT_FALSE(Screenshot("widget-sample").empty());
    EXPECT_GT(hw()->html.line_count, 5);
    const std::vector<unsigned long> pixels = ViewPixels();
    const int vw = view()->core.width, vh = view()->core.height;
    // Counts the pixels of one value in a box given in View coordinates. The box is clipped to the
    // View first, so one that sticks out never indexes past the row-major pixels.
    auto count = [&](int x, int y, int w, int h, unsigned long value) {
        int n = 0;
        for (int j = std::max(y, 0); j < std::min(y + h, vh); j++)
            for (int i = std::max(x, 0); i < std::min(x + w, vw); i++) n += pixels[j * vw + i] == value;
        return n;
    };
    const unsigned long black = BlackPixel(display_, DefaultScreen(display_));
    struct Case {
        const char* text;
        unsigned long colour;
        int least;  // pixels of that colour in the text's box
    };
    const Case cases[] = {
        {"Heading One", black, 100}, {"Some text with", black, 60}, {"an anchor", hw()->html.anchorColor, 40},
        {"first item", black, 40},   {"preformatted", black, 40},   {"After the rule.", black, 50},
    };
    for (const Case& c : cases) {
        LayoutElement* e = TextElement(c.text);
        ASSERT_NE(e, nullptr) << c.text;
        const int h = HTMLFontLineHeight(e->font);
        // The element's own offset within its line is added, so the box starts at the text's top
        // and not at the line's.
        const int y = ViewYOf(e) + e->y_offset;
        EXPECT_GT(count(ViewXOf(e), y, e->width, h, c.colour), c.least) << c.text;
        // Only a text that ends its line has clear space beside it; "an anchor" is followed by
        // more words. The box starts 2 pixels to the right and leaves out 2 rows at the top and
        // bottom, so with a height of 18 it covers 14 rows.
        if (e->next && e->next->type == ElementLineEnd) {
            EXPECT_EQ(count(ViewXOf(e) + e->width + 2, y + 2, 60, h - 4, c.colour), 0)
                << "right of " << c.text;
        }
    }
    EXPECT_EQ(XErrors(), 0);
}

}  // namespace

namespace {

// Make can't be used, as it sets HTMLNfont itself. Storing the widget in html_ is what lets hw()
// and TextElement work on it; fonts_ stays empty, so TearDown frees no font.
TEST_F(WidgetClass, WithoutABodyFontTheServersFixedFontStandsIn) {
    static char text[] = "<p>still laid out</p>";
    html_ = XtVaCreateManagedWidget("html", htmlViewWidgetClass, shell_, XtNwidth, 300, XtNheight, 200,
                                    HTMLNfont, nullptr, HTMLNtext, text, nullptr);
    Show();
    ASSERT_NE(hw()->html.font, nullptr);
    EXPECT_NE(TextElement("still"), nullptr);
    EXPECT_EQ(XErrors(), 0);
}

}  // namespace
