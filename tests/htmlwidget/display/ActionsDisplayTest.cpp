// Clicks on the View: an anchor is reported to the application, a delayed image
// loads, and pointer motion over anchors is reported.
#include "WidgetFixture.h"

#include "htmlwidget/xt/HTMLDraw.h"

#include <string>
#include <vector>

namespace {

// Filled by NoteAnchor, one "href|text" entry for each report. It outlives a test, so SetUp
// empties it; within a test it keeps growing, which is why a click that must report nothing is
// checked by an unchanged size.
std::vector<std::string> Activated;
void NoteAnchor(Widget, XtPointer, XtPointer call) {
    auto* data = static_cast<AnchorActivateData*>(call);
    // A null text is stored as nothing after the bar. The href has no such fallback and must not
    // be null.
    Activated.push_back(std::string(data->href) + "|" + (data->text ? data->text : ""));
}

// Holds the hrefs in the order reported, with an empty string as an entry of its own.
std::vector<std::string> Motions;
void NoteMotion(Widget, char* href) { Motions.push_back(href); }

// The application's side: a delayed image is fetched on request and from then
// on answered from its cache, also when the layout asks without loading.
int Resolved = 0;
// Static because layout elements keep a pointer to the record; the delayed-image test compares
// that address.
InlineImage Fetched{};
// Answers null until ResolveLater has run, whatever the source or the no-load argument, so the
// first layout has no picture to show.
InlineImage* ResolveFromCache(Widget, char*, int) { return Resolved ? &Fetched : nullptr; }
InlineImage* ResolveLater(Widget, char*) {
    Resolved++;
    // Clears whatever an earlier use left in the record, including its delayed flag, before the
    // size is set.
    Fetched = InlineImage{};
    Fetched.width = 30;
    Fetched.height = 20;
    return &Fetched;
}

class Actions : public WidgetFixture {
protected:
    // These variables are shared by the whole program, so a count or entry left by one test would
    // otherwise reach the next.
    void SetUp() override {
        WidgetFixture::SetUp();
        Activated.clear();
        Motions.clear();
        Resolved = 0;
    }
    XEvent Button(int type, int x, int y, Time time, unsigned button = Button1) {
        XEvent event{};
        event.xbutton.type = type;
        event.xbutton.display = display_;
        event.xbutton.window = XtWindow(view());
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.time = time;
        event.xbutton.button = button;
        return event;
    }
    // Calls the press and release actions directly on the View. The times are only numbers in the
    // events, so a test can state how long the button was held without waiting. Both events have
    // the same position, so the pointer does not move in between.
    void Click(int x, int y, Time down, Time up) {
        XEvent press = Button(ButtonPress, x, y, down);
        XtCallActionProc(view(), "select-start", &press, nullptr, 0);
        XEvent release = Button(ButtonRelease, x, y, up);
        String params[] = {const_cast<String>("PRIMARY"), const_cast<String>("CUT_BUFFER0")};
        XtCallActionProc(view(), "extend-end", &release, params, 2);
        Settle();
    }
};

TEST_F(Actions, AQuickClickOnAnAnchorReportsItsHrefAndText) {
    Make("<p>Go <a href=\"http://example.org/next\">to the next</a> page.</p>", 300, 200);
    XtAddCallback(html_, HTMLNanchorCallback, NoteAnchor, nullptr);
    Show();
    LayoutElement* a = TextElement("to the next");
    ASSERT_NE(a, nullptr);
    // Held for 1499 - 1000 = 499 ms, the longest time still expected to count as a click.
    Click(ViewXOf(a) + 3, ViewYOf(a) + 5, 1000, 1499);
    ASSERT_EQ(Activated.size(), 1u);
    EXPECT_EQ(Activated[0], "http://example.org/next|to the next");
    // Held 500 ms: not a click.
    Click(ViewXOf(a) + 3, ViewYOf(a) + 5, 2000, 2500);
    EXPECT_EQ(Activated.size(), 1u);
    // A click on plain text reports nothing.
    LayoutElement* plain = TextElement("Go");
    Click(ViewXOf(plain) + 2, ViewYOf(plain) + 5, 3000, 3100);
    EXPECT_EQ(Activated.size(), 1u);
}

// The text of an anchor that wraps inside a list item: the line break becomes a
// blank and the next line is indented in columns of the widest character from
// the margin, as the selection's text is, not one blank per pixel.
TEST_F(Actions, AWrappedAnchorsTextIsIndentedInColumns) {
    Make(
        "<ul><li><a href=\"http://example.org/long\">alpha beta gamma delta epsilon zeta eta theta iota "
        "kappa lambda</a></ul>",
        200, 300);
    XtAddCallback(html_, HTMLNanchorCallback, NoteAnchor, nullptr);
    Show();
    LayoutElement* a = TextElement("alpha");
    ASSERT_NE(a, nullptr);
    // Skips to the end of the anchor's first line, then to the first text after it. Both loops
    // stop at null, so a document that did not wrap fails the assertion below.
    LayoutElement* next = a;
    while (next && next->type != ElementLineEnd) next = next->next;
    while (next && next->type != ElementText) next = next->next;
    ASSERT_NE(next, nullptr) << "the anchor wraps";
    // An element's x includes the margin, while the indentation is counted from the margin.
    const int indent = next->x - hw()->html.marginWidth;
    const int column = hw()->html.font->maxCharWidth();
    // Makes indent / column at least 1, so the gap below is longer than a single blank.
    ASSERT_GT(indent, column) << "the wrapped line is indented";
    Click(ViewXOf(a) + 3, ViewYOf(a) + 5, 1000, 1100);
    ASSERT_EQ(Activated.size(), 1u);
    const std::string text = Activated[0].substr(Activated[0].find('|') + 1);
    // The newline's blank, then the indentation.
    const std::string gap = " " + std::string(indent / column, ' ');
    // With an indent of 40 and a column of 7, the gap is 1 + 40 / 7 = 6 blanks. This finds too few
    // blanks, but a longer run would also contain the gap.
    EXPECT_NE(text.find(gap + std::string(ElementTextOf(next))), std::string::npos) << text;
    std::string joined = text;
    // Folds each line's gap into one blank and resumes after it. Surplus blanks would survive
    // this, so the comparison below catches an indentation that is too long.
    for (std::size_t at = joined.find(gap); at != std::string::npos; at = joined.find(gap, at + 1))
        joined.replace(at, gap.size(), " ");
    EXPECT_EQ(joined, "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda") << text;
}

// An unloaded image carries this same string as its anchor_href, so the click must not tell the
// two apart by comparing the text.
TEST_F(Actions, ADocumentsOwnMarkerTextIsAnOrdinaryAnchor) {
    Make("<p><a href=\"Delayed Image\">looks like a marker</a></p>", 300, 200);
    XtAddCallback(html_, HTMLNanchorCallback, NoteAnchor, nullptr);
    Show();
    LayoutElement* a = TextElement("looks");
    ASSERT_NE(a, nullptr);
    Click(ViewXOf(a) + 3, ViewYOf(a) + 5, 1000, 1100);
    ASSERT_EQ(Activated.size(), 1u);
    EXPECT_EQ(Activated[0], "Delayed Image|looks like a marker");
}

TEST_F(Actions, AClickOnADelayedImageAsksForItAgain) {
    Arg args[3];
    XtSetArg(args[0], HTMLNresolveImageFunction, reinterpret_cast<XtArgVal>(ResolveFromCache));
    XtSetArg(args[1], HTMLNresolveDelayedImage, reinterpret_cast<XtArgVal>(ResolveLater));
    XtSetArg(args[2], HTMLNdelayImageLoads, True);
    Make("<p><img src=\"later.gif\"></p>", 300, 200, args, 3);
    XtAddCallback(html_, HTMLNanchorCallback, NoteAnchor, nullptr);
    Show();
    LayoutElement* img = ElementOfType(ElementImage);
    ASSERT_NE(img, nullptr);
    // The image can sit below the top of its line, so y_offset is added to land on it.
    Click(ViewXOf(img) + 5, ViewYOf(img) + img->y_offset + 5, 1000, 1100);
    EXPECT_EQ(Resolved, 1);
    EXPECT_TRUE(Activated.empty());
    // Looked up again, so that the check does not rest on an element from before the click.
    img = ElementOfType(ElementImage);
    EXPECT_EQ(img->image, &Fetched);
    EXPECT_FALSE(img->image->delayed);
}

TEST_F(Actions, PointerMotionReportsAnchorsAndTheEmptyStringOnce) {
    Arg args[1];
    XtSetArg(args[0], HTMLNpointerMotionCallback, reinterpret_cast<XtArgVal>(NoteMotion));
    Make("<p>Plain <a href=\"target\">anchor</a> plain</p>", 300, 200, args, 1);
    Show();
    LayoutElement* a = TextElement("anchor");
    LayoutElement* plain = TextElement("Plain");
    // XtCallActionProc runs the action before it returns, so Motions is up to date after each
    // move.
    auto move = [&](int x, int y) {
        XEvent event{};
        event.xmotion.type = MotionNotify;
        event.xmotion.display = display_;
        event.xmotion.window = XtWindow(view());
        event.xmotion.x = x;
        event.xmotion.y = y;
        XtCallActionProc(view(), "track-motion", &event, nullptr, 0);
    };
    move(ViewXOf(a) + 2, ViewYOf(a) + 5);
    move(ViewXOf(plain) + 2, ViewYOf(plain) + 5);
    // Still over plain text: the empty string was reported on leaving the anchor and is not
    // repeated.
    move(ViewXOf(plain) + 4, ViewYOf(plain) + 5);
    EXPECT_EQ(Motions, (std::vector<std::string>{"target", ""}));
}

}  // namespace

namespace {

InlineImage Shared{};
// Both sources get the same record, wiped at each call, so anything kept there for one element
// would be lost or shared with the other.
InlineImage* ResolveShared(Widget, char*, int) {
    Shared = InlineImage{};
    Shared.width = 20;
    Shared.height = 10;
    return &Shared;
}

TEST_F(Actions, TwoElementsOfOnePictureKeepTheirOwnIsmapAndName) {
    Arg args[1];
    XtSetArg(args[0], HTMLNresolveImageFunction, reinterpret_cast<XtArgVal>(ResolveShared));
    Make(
        "<p><a href=\"map\"><img src=\"p\" ismap name=\"first\"></a> "
        "<a href=\"plain\"><img src=\"p\" name=\"second\"></a></p>",
        300, 200, args, 1);
    XtAddCallback(html_, HTMLNanchorCallback, NoteAnchor, nullptr);
    Show();
    LayoutElement* first = ElementOfType(ElementImage);
    ASSERT_NE(first, nullptr);
    LayoutElement* second = first->next;
    while (second && second->type != ElementImage) second = second->next;
    ASSERT_NE(second, nullptr);
    // Without a common record the checks below would prove nothing about sharing.
    ASSERT_EQ(first->image, second->image);
    EXPECT_EQ(first->ismap, 1);
    EXPECT_EQ(second->ismap, 0);
    EXPECT_STREQ(ElementImageName(&hw()->html, first), "first");
    EXPECT_STREQ(ElementImageName(&hw()->html, second), "second");
    // The offsets 5 and 4 come back as "?5,4" on the ismap anchor's href. The second click uses
    // the same offsets, but its image has no ismap, so its href stays bare.
    Click(ViewXOf(first) + 5, ViewYOf(first) + 4, 1000, 1100);
    Click(ViewXOf(second) + 5, ViewYOf(second) + 4, 2000, 2100);
    ASSERT_EQ(Activated.size(), 2u);
    // Cuts the entry at the bar, so only the href is compared and not the anchor's text.
    EXPECT_EQ(Activated[0].substr(0, Activated[0].find('|')), "map?5,4");
    EXPECT_EQ(Activated[1].substr(0, Activated[1].find('|')), "plain");
}

}  // namespace
