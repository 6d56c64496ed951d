// What the widget draws: text in its colours, bullets, rules, inline images with
// their colours at the display's depth, icons; and which element lies under a point.
#include "WidgetFixture.h"

#include "htmlwidget/xt/HTMLDraw.h"
#include "htmlwidget/xt/HTMLImageDisplay.h"
#include "htmlwidget/xt/HTMLView.h"

#include <X11/Xutil.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <list>
#include <map>
#include <string>

namespace {

// Two test pictures the resolver hands out by source.
struct Picture {
    int reds[3] = {65535, 0, 0};
    int greens[3] = {0, 0, 65535};
    int blues[3] = {0, 65535, 0};
    std::vector<unsigned char> pixels;
    InlineImage image{};
    Picture(int w, int h, unsigned char left, unsigned char right) : pixels(static_cast<size_t>(w) * h) {
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) pixels[static_cast<size_t>(y) * w + x] = x < w / 2 ? left : right;
        image.width = w;
        image.height = h;
        image.color_count = 3;
        image.reds = reds;
        image.greens = greens;
        image.blues = blues;
        image.pixel_bytes = pixels.data();
    }
};

std::map<std::string, Picture*>* Pictures = nullptr;

InlineImage* Resolve(Widget, char* src, int) {
    if (!Pictures || !src) return nullptr;
    auto it = Pictures->find(src);
    return it == Pictures->end() ? nullptr : &it->second->image;
}

class Drawing : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        Pictures = &pictures_;
    }
    void TearDown() override {
        WidgetFixture::TearDown();
        Pictures = nullptr;
    }
    Widget MakeWithImages(const char* text, int width = 400, int height = 300) {
        Arg args[1];
        XtSetArg(args[0], HTMLNresolveImageFunction, reinterpret_cast<XtArgVal>(Resolve));
        return Make(text, width, height, args, 1);
    }
    // The colour the server shows for a pixel value, as 8-bit red, green, blue.
    std::array<int, 3> Rgb(unsigned long pixel) {
        XColor c{};
        c.pixel = pixel;
        XQueryColor(display_, DefaultColormap(display_, DefaultScreen(display_)), &c);
        return {c.red >> 8, c.green >> 8, c.blue >> 8};
    }
    // Pixels of `value` inside the box.
    int CountIn(int x, int y, int w, int h, unsigned long value) {
        const std::vector<unsigned long> all = ViewPixels();
        const int vw = view()->core.width, vh = view()->core.height;
        int n = 0;
        for (int j = std::max(y, 0); j < std::min(y + h, vh); j++)
            for (int i = std::max(x, 0); i < std::min(x + w, vw); i++)
                if (all[static_cast<size_t>(j) * vw + i] == value) n++;
        return n;
    }
    // A picture the resolver gives for `src`; it lives as long as the widget.
    Picture& Add(const char* src, int w, int h, unsigned char left, unsigned char right) {
        owned_.emplace_back(w, h, left, right);
        pictures_[src] = &owned_.back();
        return owned_.back();
    }
    std::map<std::string, Picture*> pictures_;
    std::list<Picture> owned_;
};

const char kDocument[] =
    "<h1>Heading One</h1>"
    "<p>Plain words and <a href=\"http://example.org/a\">the anchor</a> here.</p>"
    "<ul><li>bulleted</ul>"
    "<pre>pre   formatted</pre><hr>"
    "<p>An image <img src=\"pic\"> inline.</p>";

TEST_F(Drawing, TextRulesBulletsAndAnAnchorAreDrawnInTheirColours) {
    Add("pic", 16, 12, 0, 1);
    MakeWithImages(kDocument);
    Show();
    const unsigned long black = BlackPixel(display_, DefaultScreen(display_));
    const unsigned long white = WhitePixel(display_, DefaultScreen(display_));

    LayoutElement* heading = TextElement("Heading");
    ASSERT_NE(heading, nullptr);
    const int h1 = HTMLFontLineHeight(heading->font);
    EXPECT_GT(CountIn(ViewXOf(heading), ViewYOf(heading), heading->width, h1, black), 50);
    // Nothing but black and white in the heading's box.
    EXPECT_EQ(CountIn(ViewXOf(heading), ViewYOf(heading), heading->width, h1, black) +
                  CountIn(ViewXOf(heading), ViewYOf(heading), heading->width, h1, white),
              heading->width * h1);

    LayoutElement* anchor = TextElement("the anchor");
    ASSERT_NE(anchor, nullptr);
    ASSERT_STREQ(anchor->anchor_href, "http://example.org/a");
    const int anchor_h = HTMLFontLineHeight(anchor->font);
    EXPECT_GT(CountIn(ViewXOf(anchor), ViewYOf(anchor) + anchor->y_offset, anchor->width, anchor_h,
                      hw()->html.anchorColor),
              20);
    EXPECT_NEAR(Rgb(hw()->html.anchorColor)[2], 238, 8);  // blue2
    EXPECT_EQ(Rgb(hw()->html.anchorColor)[0], 0);

    LayoutElement* rule = ElementOfType(ElementRule);
    ASSERT_NE(rule, nullptr);
    const int mid = ViewYOf(rule) + rule->line_height / 2;
    EXPECT_EQ(PixelAt(100, mid - 1), hw()->manager.bottom_shadow_color);
    EXPECT_EQ(PixelAt(100, mid), hw()->manager.top_shadow_color);

    LayoutElement* bullet = ElementOfType(ElementBullet);
    ASSERT_NE(bullet, nullptr);
    const int l = bullet->font->maxLeftBearing() + bullet->font->maxRightBearing();
    const int top = ViewYOf(bullet) + bullet->y_offset + HTMLFontLineHeight(bullet->font) / 2 - l / 4;
    EXPECT_GT(CountIn(ViewXOf(bullet) - l, top, l / 2, l / 2, black), l / 2);

    Screenshot("draw-document");
    EXPECT_EQ(XErrors(), 0);
}

TEST_F(Drawing, AnInlineImageShowsItsOwnColoursAtThisDepth) {
    Picture& pic = Add("pic", 16, 12, 0, 1);  // red left half, blue right half
    MakeWithImages(kDocument);
    Show();
    LayoutElement* img = ElementOfType(ElementImage);
    ASSERT_NE(img, nullptr);
    ASSERT_EQ(img->image, &pic.image);
    ASSERT_NE(pic.image.image, 0u) << "pixmap made at first draw";
    const int x = ViewXOf(img), y = ViewYOf(img) + img->y_offset;
    EXPECT_EQ(Rgb(PixelAt(x + 2, y + 5)), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(Rgb(PixelAt(x + 13, y + 5)), (std::array<int, 3>{0, 0, 255}));
    Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
    if (visual->c_class == TrueColor) {
        EXPECT_EQ(PixelAt(x + 2, y + 5), visual->red_mask);
        EXPECT_EQ(PixelAt(x + 13, y + 5), visual->blue_mask);
    }
    EXPECT_EQ(XErrors(), 0);
}

TEST_F(Drawing, MissingAndDelayedImagesShowTheirIcons) {
    Arg args[2];
    XtSetArg(args[0], HTMLNresolveImageFunction, reinterpret_cast<XtArgVal>(Resolve));
    XtSetArg(args[1], HTMLNdelayImageLoads, True);
    Make("<p><img src=\"nowhere\"> <a href=\"x\"><img src=\"later\"></a></p>", 400, 300, args, 2);
    Show();
    LayoutElement* first = ElementOfType(ElementImage);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(IsIconRecord(first->image));
    EXPECT_EQ(first->image->width, 40);
    EXPECT_EQ(first->image->height, 30);
    EXPECT_STREQ(first->anchor_href, "Delayed Image");
    LayoutElement* second = first->next;
    while (second && second->type != ElementImage) second = second->next;
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(IsIconRecord(second->image));
    EXPECT_EQ(second->image->height, 42);
    // The icons are drawn in the widget's foreground on its background.
    const unsigned long black = BlackPixel(display_, DefaultScreen(display_));
    EXPECT_GT(CountIn(ViewXOf(first), ViewYOf(first) + first->y_offset, 40, 30, black), 40);
    EXPECT_GT(CountIn(ViewXOf(second), ViewYOf(second) + second->y_offset, 44, 46, black), 40);
    Screenshot("draw-icons");
    EXPECT_EQ(XErrors(), 0);
}

TEST_F(Drawing, NoImageSizeFromADocumentReachesTheServerUnchecked) {
    Picture& wide = Add("wide", 40000, 1, 0, 1);
    Picture& none = Add("none", 1, 1, 0, 0);
    none.image.width = 0;  // pixel data, but no size
    MakeWithImages("<p><img src=\"wide\"><img src=\"none\"></p>", 300, 200);
    Show();
    // Neither can become a pixmap: both show the no-image icon at 64 x 64.
    EXPECT_EQ(wide.image.width, 64);
    EXPECT_EQ(none.image.width, 64);
    EXPECT_EQ(XErrors(), 0);
}

TEST_F(Drawing, TwoElementsSharingOnePictureFreeItsPixmapOnce) {
    Picture& pic = Add("pic", 8, 8, 0, 1);
    MakeWithImages("<p><img src=\"pic\"> and again <img src=\"pic\"></p>");
    Show();
    ASSERT_NE(pic.image.image, 0u);
    HTMLReleaseImageResources(html_);
    EXPECT_EQ(pic.image.image, 0u);
    EXPECT_EQ(XErrors(), 0);  // a second XFreePixmap would be a BadPixmap
}

TEST_F(Drawing, ColourCellsAreCountedPerWidget) {
    if (DefaultVisual(display_, DefaultScreen(display_))->c_class == TrueColor)
        GTEST_SKIP() << "true-colour displays allocate no cells for images";
    Add("a", 8, 8, 0, 1);
    Add("b", 8, 8, 2, 2);
    Widget first = MakeWithImages("<img src=\"a\">", 200, 150);
    Widget first_shell = shell_;
    shell_ = XtVaAppCreateShell("second", "WidgetTest", applicationShellWidgetClass, display_, nullptr);
    Widget second_shell = shell_;
    Widget second = MakeWithImages("<img src=\"b\">", 200, 150);
    XtRealizeWidget(second_shell);
    shell_ = first_shell;
    Show();
    auto& first_cells = reinterpret_cast<HTMLWidget>(first)->display.state->colors.counts;
    auto& second_cells = reinterpret_cast<HTMLWidget>(second)->display.state->colors.counts;
    ASSERT_FALSE(first_cells.empty());
    ASSERT_FALSE(second_cells.empty());
    const auto kept = second_cells;
    HTMLShowDocument(first, const_cast<char*>("<p>other</p>"), nullptr, nullptr, 0, nullptr, nullptr);
    EXPECT_TRUE(first_cells.empty());
    EXPECT_EQ(second_cells, kept);
    EXPECT_EQ(XErrors(), 0);
    XtDestroyWidget(second_shell);
}

TEST_F(Drawing, ThePointFindsTheElementAndCharacterUnderIt) {
    Make(kDocument);
    Show();
    LayoutElement* anchor = TextElement("the anchor");
    ASSERT_NE(anchor, nullptr);
    int pos = -1;
    const int x = ViewXOf(anchor) + TextWidthOf(anchor->font, anchor->text, 4) + 1;  // inside "a"
    LayoutElement* hit = ElementAtPoint(hw(), x, ViewYOf(anchor) + 5, &pos);
    ASSERT_EQ(hit, anchor);
    EXPECT_EQ(pos, 4);
    EXPECT_STREQ(hit->anchor_href, "http://example.org/a");

    // Right of the last word of a line: that line's end.
    LayoutElement* heading = TextElement("Heading");
    hit = ElementAtPoint(hw(), 390, ViewYOf(heading) + 5, &pos);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->type, static_cast<unsigned>(ElementLineEnd));
    EXPECT_EQ(hit->line_number, heading->line_number);
    // Below the document: its last line end.
    hit = ElementAtPoint(hw(), 10, 5000, &pos);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->next, nullptr);
    // A rule and a bullet never match: a point on either finds nothing.
    LayoutElement* rule = ElementOfType(ElementRule);
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(ElementAtPoint(hw(), 100, ViewYOf(rule) + rule->line_height / 2, &pos), nullptr);
    LayoutElement* bullet = ElementOfType(ElementBullet);
    ASSERT_NE(bullet, nullptr);
    const int l = bullet->font->maxLeftBearing() + bullet->font->maxRightBearing();
    EXPECT_EQ(
        ElementAtPoint(hw(), ViewXOf(bullet) - l + l / 4, ViewYOf(bullet) + bullet->line_height / 2, &pos),
        nullptr);
}

TEST_F(Drawing, ASelectedPieceIsDrawnWithItsColoursSwapped) {
    Make("<p>abcdefgh</p>");
    Show();
    LayoutElement* e = TextElement("abcdefgh");
    ASSERT_NE(e, nullptr);
    e->selected = 1;
    e->start_pos = 2;
    e->end_pos = 4;
    DrawText(hw(), e, 0, e->text_length - 2);
    const unsigned long black = BlackPixel(display_, DefaultScreen(display_));
    const int x0 = ViewXOf(e) + TextWidthOf(e->font, e->text, 2);
    const int x1 = ViewXOf(e) + TextWidthOf(e->font, e->text, 5);
    const int h = HTMLFontLineHeight(e->font);
    // The swapped piece is mostly foreground; the pieces around it mostly background.
    EXPECT_GT(CountIn(x0, ViewYOf(e), x1 - x0, h, black), (x1 - x0) * h / 2);
    EXPECT_LT(CountIn(ViewXOf(e), ViewYOf(e), x0 - ViewXOf(e), h, black), (x0 - ViewXOf(e)) * h / 2);
}

}  // namespace

namespace {

TEST_F(Drawing, DashedAnchorUnderlinesAreDrawnTwoPixelsApart) {
    Arg args[2];
    XtSetArg(args[0], HTMLNanchorUnderlines, 2);
    XtSetArg(args[1], HTMLNdashedAnchorUnderlines, True);
    Make("<p><a href=\"u\">underlined words</a></p>", 300, 200, args, 2);
    Show();
    LayoutElement* a = TextElement("underlined");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->underlines, 2);
    EXPECT_TRUE(a->dashed);
    const int lower = ViewYOf(a) + a->y_offset + a->font->maxAscent() + a->font->descent() - 1;
    auto count_row = [&](int y) {
        int n = 0;
        for (int x = ViewXOf(a); x < ViewXOf(a) + a->width; x++) n += PixelAt(x, y) == hw()->html.anchorColor;
        return n;
    };
    // Both lines are dashed: about half of each row, the row between them empty.
    EXPECT_GT(count_row(lower), a->width / 4);
    EXPECT_LT(count_row(lower), a->width * 3 / 4 + 2);
    EXPECT_GT(count_row(lower - 2), a->width / 4);
    EXPECT_LT(count_row(lower - 1), a->width / 4);
}

}  // namespace

namespace {

TEST_F(Drawing, AFullColourMapShowsTheNearestExistingColour) {
    if (DefaultVisual(display_, DefaultScreen(display_))->c_class != PseudoColor)
        GTEST_SKIP() << "only colour-mapped displays run out of cells";
    Colormap map = DefaultColormap(display_, DefaultScreen(display_));
    std::vector<unsigned long> cells;
    unsigned long pixel;
    while (XAllocColorCells(display_, map, False, nullptr, 0, &pixel, 1)) cells.push_back(pixel);
    ASSERT_GT(cells.size(), 2u);
    for (size_t i = 0; i < cells.size(); i++) {
        XColor c{};
        c.pixel = cells[i];
        c.red = c.green = c.blue = 128 << 8;
        if (i == 1) c.red = 198 << 8, c.green = 28 << 8, c.blue = 122 << 8;
        c.flags = DoRed | DoGreen | DoBlue;
        XStoreColor(display_, map, &c);
    }
    Picture& pic = Add("pic", 8, 8, 0, 0);
    pic.reds[0] = 200 << 8;
    pic.greens[0] = 30 << 8;
    pic.blues[0] = 120 << 8;
    MakeWithImages("<p><img src=\"pic\"></p>", 200, 150);
    Show();
    LayoutElement* img = ElementOfType(ElementImage);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(PixelAt(ViewXOf(img) + 3, ViewYOf(img) + img->y_offset + 3), cells[1]);
    // The nearest cell was not allocated, so it is not counted to free.
    EXPECT_EQ(hw()->display.state->colors.counts.count(cells[1]), 0u);
    XFreeColors(display_, map, cells.data(), static_cast<int>(cells.size()), 0);
    EXPECT_EQ(XErrors(), 0);
}

}  // namespace

namespace {

// A preformatted line far wider than X's 16-bit positions: an "M", 7998 blanks
// and a "W". Only the glyphs that meet the View are sent, so the "M" stands at
// the margin and, scrolled to the end, the "W" at its place; nothing else of the
// line leaves a mark.
TEST_F(Drawing, An8000CharacterLineIsDrawnFromItsStartAndAtItsEnd) {
    const std::string html = "<pre>M" + std::string(7998, ' ') + "W</pre>";
    Make(html.c_str(), 400, 200);
    Show();
    LayoutElement* line = TextElement("M");
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->text_length, 8001);
    const int cw = line->font->textWidth("M", 1);
    ASSERT_GT(static_cast<long>(cw) * 8000, 32767L);
    const unsigned long black = BlackPixel(display_, DefaultScreen(display_));
    const int vw = view()->core.width;
    auto band = [&](int x, int w) {
        return CountIn(x, ViewYOf(line) + line->y_offset, w, HTMLFontLineHeight(line->font), black);
    };
    EXPECT_GT(band(ViewXOf(line), cw), 5) << "the first character at the margin";
    EXPECT_EQ(band(ViewXOf(line) + cw + 1, vw), 0);

    ASSERT_TRUE(hw()->html.use_hbar);
    ViewScrollTo(hw(), hw()->html.horizontalScrollBar, hw()->html.doc_width - hw()->html.view_width);
    Settle();
    const int w_x = ViewXOf(line) + 7999 * cw;
    ASSERT_GE(w_x, 0);
    ASSERT_LT(w_x + cw, vw);
    EXPECT_GT(band(w_x, cw), 5) << "the last character at its place";
    EXPECT_EQ(band(0, w_x - 1), 0);
    Screenshot("draw-wide-line-end");
    EXPECT_EQ(XErrors(), 0);
}

}  // namespace

namespace {

// The address space this process has mapped, in bytes.
long MappedBytes() {
    long pages = 0;
    if (FILE* f = fopen("/proc/self/statm", "r")) {
        if (fscanf(f, "%ld", &pages) != 1) pages = 0;
        fclose(f);
    }
    return pages * sysconf(_SC_PAGESIZE);
}

// With no memory for a picture's pixel buffer the element shows the no-image
// icon, as for any picture that cannot be made, and the program goes on.
TEST_F(Drawing, NoMemoryForAPictureGivesTheMissingImageIcon) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer does not run under an address-space limit";
#endif
    Picture& huge = Add("huge", 1, 1, 0, 0);
    huge.image.width = huge.image.height = 32767;  // a buffer of 1 GB; its bytes are never read
    MakeWithImages("<p><img src=\"huge\"></p>", 300, 200);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(MappedBytes() + (256L << 20));
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    Show();
    setrlimit(RLIMIT_AS, &saved);
    EXPECT_EQ(huge.image.width, 64);
    EXPECT_EQ(huge.image.height, 64);
    LayoutElement* img = ElementOfType(ElementImage);
    ASSERT_NE(img, nullptr);
    const unsigned long black = BlackPixel(display_, DefaultScreen(display_));
    EXPECT_GT(CountIn(ViewXOf(img), ViewYOf(img) + img->y_offset, 64, 64, black), 40);
    EXPECT_EQ(XErrors(), 0);
}

}  // namespace

namespace {

// The character under every x of a text, against the rule written out step by
// step: a first guess from the widest character, then back to the character
// whose left part holds x; past the end, the last character.
TEST_F(Drawing, EveryPointOfATextFindsTheCharacterUnderIt) {
    Make("<p>Wide iiii words WWWW and a long tail of letters: abcdefghijklmnopqrstuvwxyz</p>", 800, 200);
    Show();
    LayoutElement* e = TextElement("Wide");
    ASSERT_NE(e, nullptr);
    const HTMLFont* font = e->font;
    const int len = e->text_length;
    auto width = [&](int n) { return TextWidthOf(font, e->text, std::min(n, len - 1)); };
    auto expected = [&](int dx) {
        int n = (dx - e->x) / font->maxCharWidth() + 1;
        if (n >= len - 1) n = len - 2;
        n = e->x + width(n + 1) < dx ? len - 3 : n - 1;
        while (n >= 0 && e->x + width(n + 1) > dx) n--;
        return n + 1;
    };
    const int y = ViewYOf(e) + 3;
    for (int dx = e->x; dx <= e->x + e->width - 1; dx++) {
        int pos = -1;
        ASSERT_EQ(ElementAtPoint(hw(), dx - hw()->html.scroll_x, y, &pos), e) << dx;
        EXPECT_EQ(pos, expected(dx)) << "at x " << dx - e->x;
    }
}

}  // namespace

namespace {

// A line goes to the server in runs of its text elements, a few requests for each
// run; what it shows must be exactly its elements drawn one by one, whatever the
// glyphs do at the elements' edges.
struct LineCase {
    const char* name;
    std::string html;
    int underlines;        // anchorUnderlines
    const char* selected;  // the first occurrence is selected, or null
    int scroll_x;          // the View scrolled right by this much
};

std::string Repeated(const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += piece;
    return out;
}

TEST_F(Drawing, ALineShowsExactlyItsElementsDrawnOneByOne) {
    const std::string mixed = Repeated(
        "plain <i>italic f</i>/ <b>bold</b> <tt>fixed</tt> x<sup>2</sup> H<sub>2</sub>O "
        "<strike>struck</strike> "
        "<u>under</u> <a href=\"a\">link <i>slanted</i></a>. ",
        8);
    const LineCase cases[] = {
        // Links and the blanks between them alternate colours at every word.
        {"links", "<p>" + Repeated("<a href=\"l\">w</a> ", 200), 0, nullptr, 0},
        {"underlined links", "<p>" + Repeated("<a href=\"l\">w</a> ", 200), 1, nullptr, 0},
        // In Times 14 this glyph reaches one pixel right of its cell, into the
        // blank that follows: the blank's box covers it.
        {"a glyph past its cell", "<p>" + Repeated("<a href=\"l\">\xee</a> \xee ", 120), 0, nullptr, 0},
        {"fonts and lines", "<p>" + mixed, 2, nullptr, 0},
        {"a selection", "<p>" + mixed, 1, "bold fixed", 0},
        // More characters in view than one image text request carries.
        {"a long run", "<p>" + std::string(300, 'i') + " " + std::string(40, 'l'), 0, nullptr, 0},
        {"scrolled",
         "<pre>" + Repeated("<a href=\"p\">pre</a> <b>x</b>" + std::string(20, '-'), 60) + "</pre>", 1,
         nullptr, 37},
    };
    const unsigned long white = WhitePixel(display_, DefaultScreen(display_));
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (html_) XtDestroyWidget(html_);
        Arg args[1];
        XtSetArg(args[0], HTMLNanchorUnderlines, c.underlines);
        Make(c.html.c_str(), 1000, 200, args, 1);
        if (!XtIsRealized(shell_)) Show();
        Settle();
        if (c.selected) {
            DocPosition start{0, 0}, end{0, 0};
            ASSERT_EQ(HTMLFindString(html_, const_cast<char*>(c.selected), &start, &end, 0, 0), 1);
            HTMLSelectRange(html_, start, end);
        }
        if (c.scroll_x) {
            ASSERT_TRUE(hw()->html.use_hbar);
            ViewScrollTo(hw(), hw()->html.horizontalScrollBar, c.scroll_x);
        }
        Settle();
        auto drawn = [&](bool one_by_one) {
            XClearArea(display_, XtWindow(view()), 0, 0, 0, 0, False);
            for (int line = 0; line < hw()->html.line_count; line++) {
                if (!one_by_one) {
                    DrawDocLine(hw(), line);
                    continue;
                }
                for (LayoutElement* e = hw()->html.line_index[line]; e && e->line_number == line + 1;
                     e = e->next)
                    DrawElement(hw(), e);
            }
            return ViewPixels();
        };
        const std::vector<unsigned long> expected = drawn(true);
        ASSERT_GT(
            std::count_if(expected.begin(), expected.end(), [&](unsigned long p) { return p != white; }),
            500);
        const std::vector<unsigned long> lines = drawn(false);
        ASSERT_EQ(lines.size(), expected.size());
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < lines.size(); i++)
            if (lines[i] != expected[i] && differ++ == 0) first = i;
        EXPECT_EQ(differ, 0u) << "first at x " << first % view()->core.width << ", y "
                              << first / view()->core.width;
    }
    EXPECT_EQ(XErrors(), 0);
}

}  // namespace
