// The View and its bars: which bars a document needs, their values, scrolling,
// resizing and exposure redrawing exactly what they uncover.
#include "WidgetFixture.h"

#include "htmlwidget/xt/HTMLDraw.h"
#include "htmlwidget/xt/HTMLView.h"

#include <Xm/ScrollBar.h>

#include <string>

namespace {

// The number in each paragraph makes the paragraphs differ, so a picture that is off by a
// paragraph does not compare equal to the right one.
std::string LongDocument(int paragraphs) {
    std::string text = "<h1>Long</h1>";
    for (int i = 0; i < paragraphs; i++)
        text += "<p>Paragraph " + std::to_string(i) + " with some words to fill a line or so.</p>";
    return text;
}

// Tests here compare what a partial redraw left on the server with a full repaint at the same
// offsets. FreshPaint overwrites the window, so the picture to be judged has to be read before it.
class View : public WidgetFixture {
protected:
    // The View's pixels after repainting everything at the current offsets.
    std::vector<unsigned long> FreshPaint() {
        RepaintWholeView(hw());
        Settle();
        return ViewPixels();
    }
    int BarValue(Widget bar) {
        int value = 0, slider = 0, inc = 0, page = 0;
        XmScrollBarGetValues(bar, &value, &slider, &inc, &page);
        return value;
    }
};

TEST_F(View, AShortDocumentNeedsNoBars) {
    Make("<p>short</p>", 300, 200);
    Show();
    EXPECT_FALSE(hw()->html.use_vbar);
    EXPECT_FALSE(hw()->html.use_hbar);
    EXPECT_EQ(hw()->html.scroll_y, 0);
    EXPECT_FALSE(XtIsManaged(hw()->html.verticalScrollBar));
    // With no bar, the View is narrower than the widget by just the shadow on both sides.
    EXPECT_EQ(hw()->html.view_width, 300 - 2 * hw()->manager.shadow_thickness);
}

TEST_F(View, ALongDocumentGetsTheVerticalBarWithItsValues) {
    const std::string text = LongDocument(40);
    Make(text.c_str(), 300, 118);
    Show();
    ASSERT_TRUE(hw()->html.use_vbar);
    EXPECT_TRUE(XtIsManaged(hw()->html.verticalScrollBar));
    const int st = hw()->manager.shadow_thickness;
    EXPECT_EQ(hw()->html.view_width, 300 - VerticalBarWidth(hw()) - 2 * st);
    int value, slider, inc, page, maximum;
    XmScrollBarGetValues(hw()->html.verticalScrollBar, &value, &slider, &inc, &page);
    XtVaGetValues(hw()->html.verticalScrollBar, XmNmaximum, &maximum, nullptr);
    EXPECT_EQ(value, 0);
    // The bar works in pixels of the document: the slider is as long as the View is high and the
    // maximum is the document height, so the largest value Motif accepts is doc_height -
    // view_height, which puts the document's end at the bottom of the View.
    EXPECT_EQ(slider, hw()->html.view_height);
    EXPECT_EQ(inc, 18);
    // A page is one step of 18 pixels less than the View, which leaves that much of the old page
    // in sight after paging.
    EXPECT_EQ(page, hw()->html.view_height - 18);
    EXPECT_EQ(maximum, hw()->html.doc_height);
}

TEST_F(View, AWidgetMadeWithNoWidthAndNoMarginIsTenPixelsWide) {
    Arg args[1];
    XtSetArg(args[0], HTMLNmarginWidth, 0);
    Make(nullptr, 0, 0, args, 1);
    // A widget not wider than the vertical bar is widened to the bar + 10.
    EXPECT_GE(hw()->core.width, 10);
    EXPECT_LE(hw()->core.width, VerticalBarWidth(hw()) + 10);
}

TEST_F(View, ScrollingByLessThanAViewCopiesAndDrawsOnlyTheUncoveredLines) {
    const std::string text = LongDocument(60);
    Make(text.c_str(), 300, 200);
    Show();
    ASSERT_TRUE(hw()->html.use_vbar);
    // This is well below the height of the View, so most of the old picture is still of use after
    // the scroll.
    const int d = 40;
    const long before = DrawnLineCount();
    // The last argument asks Motif to call the bar's value-changed callbacks. They are how the new
    // value reaches the View; with False the slider would move and scroll_y would stay 0.
    XmScrollBarSetValues(hw()->html.verticalScrollBar, d, hw()->html.view_height, 18,
                         hw()->html.view_height - 18, True);
    Settle();
    const long drawn = DrawnLineCount() - before;
    EXPECT_EQ(hw()->html.scroll_y, d);
    // Lines meeting the uncovered strip of 40 pixels: a few, not the whole View.
    const int step = HTMLFontLineHeight(hw()->html.font);
    EXPECT_GE(drawn, 1);
    EXPECT_LE(drawn, d / step + 3);
    // The scrolled picture is kept in a variable first, because FreshPaint repaints the same
    // window.
    const std::vector<unsigned long> scrolled = ViewPixels();
    EXPECT_EQ(scrolled, FreshPaint());
    EXPECT_EQ(XErrors(), 0);
}

TEST_F(View, ScrollingByMoreThanAViewRedrawsEverything) {
    const std::string text = LongDocument(60);
    Make(text.c_str(), 300, 200);
    Show();
    const long before = DrawnLineCount();
    // An offset of 500 is more than the 200 pixels of the widget, so no row of the old picture is
    // still in view and at least a full View of lines has to be drawn.
    XmScrollBarSetValues(hw()->html.verticalScrollBar, 500, hw()->html.view_height, 18,
                         hw()->html.view_height - 18, True);
    Settle();
    EXPECT_EQ(hw()->html.scroll_y, 500);
    EXPECT_GE(DrawnLineCount() - before, hw()->html.view_height / HTMLFontLineHeight(hw()->html.font));
    EXPECT_EQ(ViewPixels(), FreshPaint());
}

TEST_F(View, ScrollingBackUpwardsShowsTheSameAsAFreshPaint) {
    const std::string text = LongDocument(60);
    Make(text.c_str(), 300, 200);
    Show();
    ViewScrollTo(hw(), hw()->html.verticalScrollBar, 300);
    Settle();
    // Going from 300 back to 270 uncovers 30 pixels at the top of the View, where scrolling down
    // uncovers the bottom.
    ViewScrollTo(hw(), hw()->html.verticalScrollBar, 270);
    Settle();
    EXPECT_EQ(hw()->html.scroll_y, 270);
    EXPECT_EQ(ViewPixels(), FreshPaint());
}

TEST_F(View, ScrollingBeforeTheFirstExposureOnlyStoresTheOffset) {
    const std::string text = LongDocument(60);
    Make(text.c_str(), 300, 200);
    // Show is not called, so the shell is unrealized and the View has no window to draw in. The
    // offset has to be kept all the same, and the count of drawn lines must not move.
    const long before = DrawnLineCount();
    ViewScrollTo(hw(), hw()->html.verticalScrollBar, 123);
    EXPECT_EQ(hw()->html.scroll_y, 123);
    EXPECT_EQ(DrawnLineCount(), before);
}

TEST_F(View, AnExposureRedrawsTheLinesItUncovers) {
    const std::string text = LongDocument(30);
    Make(text.c_str(), 300, 200);
    Show();
    const std::vector<unsigned long> shown = ViewPixels();
    const long before = DrawnLineCount();
    // For XClearArea a width of 0 means up to the right edge, and True asks the server for an
    // Expose event. Rows 50 to 79 go blank, and the event alone has to bring their text back.
    XClearArea(display_, XtWindow(view()), 0, 50, 0, 30, True);
    Settle();
    const long drawn = DrawnLineCount() - before;
    EXPECT_GE(drawn, 1);
    EXPECT_LE(drawn, 30 / HTMLFontLineHeight(hw()->html.font) + 3);
    EXPECT_EQ(ViewPixels(), shown);
}

TEST_F(View, AHeightOnlyResizeKeepsTheLayoutAndResetsTheBars) {
    const std::string text = LongDocument(60);
    Make(text.c_str(), 300, 200);
    Show();
    LayoutElement* first = hw()->html.elements;
    const int doc_height = hw()->html.doc_height;
    XtResizeWidget(html_, 300, 260, 0);
    Settle();
    // The same first element at the same address shows that the element list was kept. The width
    // is still 300, so no line breaks differently.
    EXPECT_EQ(hw()->html.elements, first);
    EXPECT_EQ(hw()->html.doc_height, doc_height);
    EXPECT_EQ(hw()->html.view_height, 260 - 2 * hw()->manager.shadow_thickness);
    int value, slider, inc, page;
    XmScrollBarGetValues(hw()->html.verticalScrollBar, &value, &slider, &inc, &page);
    // The slider has to follow the new View height, or the bar would let the user scroll past the
    // end or stop short of it.
    EXPECT_EQ(slider, hw()->html.view_height);
    EXPECT_EQ(ViewPixels(), FreshPaint());
}

TEST_F(View, AWidthResizeLaysTheDocumentOutAgain) {
    const std::string text = LongDocument(10);
    Make(text.c_str(), 400, 300);
    Show();
    const int lines = hw()->html.line_count;
    XtResizeWidget(html_, 200, 300, 0);
    Settle();
    // At half the width the same paragraphs break into more lines.
    EXPECT_GT(hw()->html.line_count, lines);
    EXPECT_EQ(ViewPixels(), FreshPaint());
    Screenshot("view-narrow");
}

TEST_F(View, ANewTextPointerIsReparsedButTheSamePointerIsNot) {
    Make("<p>first</p>", 300, 200);
    Show();
    char* text = nullptr;
    XtVaGetValues(html_, HTMLNtext, &text, nullptr);
    ASSERT_NE(text, nullptr);
    // Index 3 is the "f" of "first", right after the three characters of the tag. Had the widget
    // parsed again, the element would read "Xirst" and the search for "first" below would give
    // null.
    text[3] = 'X';  // same pointer, changed contents
    XtVaSetValues(html_, HTMLNtext, text, nullptr);
    EXPECT_NE(TextElement("first"), nullptr);
    // Static storage keeps these bytes in place until the program ends, so they outlive the widget
    // that is given their address.
    static char other[] = "<p>second</p>";
    XtVaSetValues(html_, HTMLNtext, other, nullptr);
    EXPECT_NE(TextElement("second"), nullptr);
    EXPECT_EQ(hw()->html.scroll_y, 0);
}

}  // namespace

namespace {

// Adds nothing to View; it gives the tests below a suite name of their own while they use the same
// helpers.
class ViewMore : public View {};

TEST_F(ViewMore, AWidePreformattedLineGetsTheHorizontalBarAndScrollsSideways) {
    std::string text = "<pre>";
    // The loop makes one line of 110 characters: ten columns of 9 and two of 10, with their
    // trailing spaces. Preformatted text does not wrap, so even at 3 pixels a character it would
    // need 330 pixels, more than the 250 of the widget.
    for (int i = 0; i < 12; i++) text += "column" + std::to_string(i) + "  ";
    text += "</pre><p>after</p>";
    Make(text.c_str(), 250, 200);
    Show();
    ASSERT_TRUE(hw()->html.use_hbar);
    EXPECT_FALSE(hw()->html.use_vbar);
    EXPECT_GT(hw()->html.doc_width, hw()->html.view_width);
    const int st = hw()->manager.shadow_thickness;
    // The bar takes its height from the View and lies along the bottom edge of the widget, hence
    // its y of 200 less its own height.
    EXPECT_EQ(hw()->html.view_height, 200 - HorizontalBarHeight(hw()) - 2 * st);
    EXPECT_EQ(hw()->html.horizontalScrollBar->core.y, 200 - HorizontalBarHeight(hw()));
    ViewScrollTo(hw(), hw()->html.horizontalScrollBar, 60);
    Settle();
    EXPECT_EQ(hw()->html.scroll_x, 60);
    EXPECT_EQ(ViewPixels(), FreshPaint());
}

TEST_F(ViewMore, TheFrameAroundTheViewIsSunken) {
    Arg args[1];
    XtSetArg(args[0], XmNshadowThickness, 2);
    Make("<p>framed</p>", 200, 120, args, 1);
    Show();
    const int st = 2;
    EXPECT_EQ(hw()->html.view_width, 200 - 2 * st);
    EXPECT_EQ(view()->core.x, st);
    EXPECT_EQ(view()->core.y, st);
    // The image is taken from the widget's own window, not from the View's, because the shadow
    // lies in the border that the View leaves free.
    XImage* image = XGetImage(display_, XtWindow(html_), 0, 0, 200, 120, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    // A dark top and left with a light bottom and right looks sunken; swapped colours would look
    // raised. Row 119 and column 199 are the last ones of a 200 by 120 window.
    EXPECT_EQ(XGetPixel(image, 50, 0), hw()->manager.bottom_shadow_color);  // top edge
    EXPECT_EQ(XGetPixel(image, 0, 50), hw()->manager.bottom_shadow_color);  // left edge
    EXPECT_EQ(XGetPixel(image, 50, 119), hw()->manager.top_shadow_color);   // bottom edge
    EXPECT_EQ(XGetPixel(image, 199, 50), hw()->manager.top_shadow_color);   // right edge
    XDestroyImage(image);
}

TEST_F(ViewMore, AResizeThatNoLongerNeedsTheBarLaysOutAgainWithoutIt) {
    const std::string text = LongDocument(8);
    Make(text.c_str(), 400, 150);
    Show();
    ASSERT_TRUE(hw()->html.use_vbar);
    // At a height of 900 the eight paragraphs fit. Dropping the bar also widens the View, so the
    // lines have to be broken again although the widget's width is still 400.
    XtResizeWidget(html_, 400, 900, 0);
    Settle();
    EXPECT_FALSE(hw()->html.use_vbar);
    EXPECT_EQ(hw()->html.scroll_y, 0);
    EXPECT_EQ(ViewPixels(), FreshPaint());
}

TEST_F(ViewMore, ANewFontLaysTheDocumentOutInIt) {
    Make("<p>some words in the body font</p>", 400, 200);
    Show();
    // The number is copied out and the element is looked up again after the font change, since a
    // new layout may replace the elements and leave an old pointer dangling.
    const int before = TextElement("some")->width;
    XFontStruct* big = XLoadQueryFont(display_, "-adobe-times-medium-r-normal--24-*-75-75-*-*-iso8859-1");
    ASSERT_NE(big, nullptr);
    // TearDown frees the fonts in this list after it has destroyed the widget, so the new font
    // lives as long as the widget that uses it.
    fonts_.push_back(big);
    XtVaSetValues(html_, HTMLNfont, big, nullptr);
    Settle();
    LayoutElement* e = TextElement("some");
    ASSERT_NE(e, nullptr);
    EXPECT_GT(e->width, before);
    EXPECT_EQ(static_cast<XFontStruct*>(e->font->native()), big);
    EXPECT_EQ(ViewPixels(), FreshPaint());
}

TEST_F(ViewMore, AHorizontalBarOnTopMovesTheViewDown) {
    std::string text = "<pre>";
    for (int i = 0; i < 12; i++) text += "column" + std::to_string(i) + "  ";
    text += "</pre>";
    Arg args[1];
    XtSetArg(args[0], HTMLNhorizontalScrollOnTop, True);
    Make(text.c_str(), 250, 200, args, 1);
    Show();
    ASSERT_TRUE(hw()->html.use_hbar);
    EXPECT_EQ(hw()->html.horizontalScrollBar->core.y, 0);
    // With the bar at y 0, the View starts below both the bar and the upper shadow.
    EXPECT_EQ(view()->core.y, hw()->manager.shadow_thickness + HorizontalBarHeight(hw()));
}

}  // namespace
