// gtest before the X headers, whose None macro it cannot take.
#include <gtest/gtest.h>

#include "htmlwidget/core/HTMLLines.h"
#include "htmlwidget/xt/HTMLXFont.h"
#include "LayoutCases.h"
#include "LayoutFixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The fonts of TestFontSpecs loaded from the X server by name.
class XFonts : public FontSet {
public:
    // Names the server can't supply are collected instead of failing here, so that SetUp can
    // report all of them in one message.
    explicit XFonts(Display* display) : display_(display) {
        for (const FontSpec& s : TestFontSpecs()) {
            XFontStruct* f = XLoadQueryFont(display, s.xlfd);
            if (!f) {
                missing += s.xlfd;
                continue;
            }
            structs_.push_back(f);
            // The set is given a plain pointer to the wrapper. Holding the wrapper through
            // unique_ptr keeps its address the same while the vector grows.
            fonts_.push_back(std::make_unique<HTMLXFont>(f));
            add(s.role, fonts_.back().get());
        }
    }
    ~XFonts() override {
        for (XFontStruct* f : structs_) XFreeFont(display_, f);
    }
    std::string missing;

private:
    Display* display_;
    std::vector<XFontStruct*> structs_;
    std::vector<std::unique_ptr<HTMLXFont>> fonts_;
};

class XFontTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test's body but not TearDown, which therefore has to cope
    // with a display that was never opened.
    void SetUp() override {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "no X display";
        fonts = std::make_unique<XFonts>(display);
        ASSERT_EQ(fonts->missing, "");
    }
    void TearDown() override {
        // The fonts go before the display is closed, because their destructor calls XFreeFont on
        // that connection.
        fonts.reset();
        if (display) XCloseDisplay(display);
    }
    Display* display = nullptr;
    std::unique_ptr<XFonts> fonts;
};

// The fonts made in memory are built from the same table, so a difference here means that layouts
// computed without a server no longer stand for those with real fonts.
TEST_F(XFontTest, RealFontsHaveTheMetricsTheTablesAssume) {
    for (const FontSpec& s : TestFontSpecs()) {
        const HTMLFont* f = fonts->byRole(s.role);
        EXPECT_EQ(f->ascent(), s.ascent) << s.xlfd;
        EXPECT_EQ(f->descent(), s.descent) << s.xlfd;
        EXPECT_EQ(f->maxAscent(), s.max_ascent) << s.xlfd;
        EXPECT_EQ(f->maxDescent(), s.max_descent) << s.xlfd;
        EXPECT_EQ(f->maxCharWidth(), s.width) << s.xlfd;
        EXPECT_EQ(f->maxLeftBearing(), s.lbearing) << s.xlfd;
        EXPECT_EQ(f->maxRightBearing(), s.rbearing) << s.xlfd;
        EXPECT_EQ(f->textWidth("Hello", 5), 5 * s.width) << s.xlfd;
    }
}

TEST_F(XFontTest, EveryDocumentLaysOutAsWithFontsMadeInMemory) {
    for (int i = 0; i < LayoutCaseCount; ++i) {
        const LayoutCase& c = LayoutCases[i];
        // A new run for each case keeps marks, form controls and images of one document from
        // reaching the next.
        LayoutRun run(*fonts);
        // Has to be set before the layout, which needs the image sizes; the test resolver reads
        // them from the image's name.
        run.hw.resolveImageFunction = TestResolveImage;
        const int height = run.layout(c.html, c.width);
        EXPECT_EQ(run.dump(), c.elements) << c.name;
        EXPECT_EQ(height, c.height) << c.name;
    }
}

// A proportional font: words are placed at the widths the server's metrics give.
TEST_F(XFontTest, ProportionalTextIsMeasuredWithTheFontsOwnWidths) {
    XFontStruct* times = XLoadQueryFont(display, "-adobe-times-medium-r-normal--14-140-75-75-p-74-iso8859-1");
    ASSERT_NE(times, nullptr);
    {
        HTMLXFont font(times);
        LayoutRun run(*fonts);
        // Replaces the body font alone; the run's other fonts remain those of the set.
        run.hw.font = &font;
        run.layout("Wide Illinois wall", 400);
        const LayoutElement* text = run.hw.elements;
        ASSERT_NE(text, nullptr);
        const int width = XTextWidth(times, "Wide Illinois wall", 18);
        // The element is one pixel wider than its text, yet the line end after it is placed
        // without that pixel, at the left margin of 20 plus the text width.
        EXPECT_EQ(text->width, width + 1);
        EXPECT_EQ(text->next->x, 20 + width);
        // The line is the font's maximum ascent plus its descent tall.
        EXPECT_EQ(text->next->line_height,
                  times->max_bounds.ascent + std::max<int>(times->descent, times->max_bounds.descent));

        // Wrapped at a width where only the first two words fit.
        const int two = XTextWidth(times, "Wide Illinois", 13);
        // Left margin, the two words, right margin and 2 pixels to spare, which is too little for
        // a blank and the third word.
        const int limit = 20 + two + 20 + 2;
        run.relayout(limit);
        EXPECT_EQ(ElementTextOf(run.hw.elements), "Wide Illinois");
        // The second element is the line end of the first line, so the wrapped word is the third.
        EXPECT_EQ(ElementTextOf(run.hw.elements->next->next), "wall");
    }
    XFreeFont(display, times);
}

// The formatter adds up the widths of the bytes of a word; the server's text
// width of any string, with characters the font lacks, must be that sum.
TEST_F(XFontTest, TheWidthOfAStringIsTheSumOfItsBytes) {
    XFontStruct* times = XLoadQueryFont(display, "-adobe-times-medium-r-normal--14-140-75-75-p-74-iso8859-1");
    ASSERT_NE(times, nullptr);
    std::string every;
    for (int c = 1; c < 256; ++c) every += static_cast<char>(c);
    // The length is given explicitly: five escaped bytes, a blank and a letter make 7. The blank
    // also ends the last escape, which would otherwise take the letter a as another hex digit.
    const std::string texts[] = {"Wide Illinois wall", every, std::string("\x01\x7f\x80\x9f\xff a", 7)};
    {
        HTMLXFont proportional(times);
        std::vector<const HTMLFont*> all = {&proportional};
        for (const FontSpec& s : TestFontSpecs()) all.push_back(fonts->byRole(s.role));
        for (const HTMLFont* f : all) {
            const int* widths = f->byteWidths();
            ASSERT_NE(widths, nullptr);
            for (const std::string& t : texts) {
                int sum = 0;
                // Bytes from 128 up would be negative indexes if char is signed, hence unsigned
                // char.
                for (unsigned char c : t) sum += widths[c];
                // The length is printed to tell the texts apart, 18, 255 or 7, as two of them hold
                // unprintable bytes.
                EXPECT_EQ(sum, f->textWidth(t.data(), t.size())) << t.size();
            }
        }
    }
    XFreeFont(display, times);
}

}  // namespace
