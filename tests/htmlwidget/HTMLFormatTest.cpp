/*
 * Lays out small HTML documents with in-memory fonts and checks the elements, form controls, form
 * records and title they leave in the widget part. One parameterised suite compares whole dumps
 * with a case table, and most other tests use a fixture that owns the fonts and one run. Settings
 * and hooks are put into the part before a layout; layout takes a new document, while relayout
 * formats the current one again at another width. A layout reuses or frees the earlier element
 * records, so tests fetch their element pointers again afterwards. Two tests call text helpers
 * directly, with no layout.
 */
#include "htmlwidget/core/HTMLFormat.h"

#include "htmlwidget/core/HTMLForms.h"
#include "htmlwidget/core/HTMLImages.h"
#include "htmlwidget/core/HTMLLines.h"
#include "htmlwidget/core/HTMLTables.h"
#include "LayoutCases.h"
#include "LayoutFixture.h"

#include "htmlwidget/core/HTMLParse.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The parameter is an index into LayoutCases, so a new row in that table becomes a test without a
// change here.
class DocumentLayouts : public ::testing::TestWithParam<int> {};

TEST_P(DocumentLayouts, PlacesTheElements) {
    const LayoutCase& c = LayoutCases[GetParam()];
    auto fonts = MemoryFontSet();
    LayoutRun run(*fonts);
    run.hw.resolveImageFunction = TestResolveImage;
    const int height = run.layout(c.html, c.width);
    EXPECT_EQ(run.dump(), c.elements) << c.html;
    EXPECT_EQ(height, c.height);
}

// Range leaves out its upper bound, so the indexes run from 0 to LayoutCaseCount - 1. The names
// become part of the test names, for which GoogleTest demands unique names made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(MemoryFonts, DocumentLayouts, ::testing::Range(0, LayoutCaseCount),
                         [](const auto& info) { return std::string(LayoutCases[info.param].name); });

}  // namespace

namespace {

struct Format : ::testing::Test {
    // Must stay declared before run, which is built from a reference to it: members are built in
    // this order and destroyed in reverse, so the fonts outlive the run.
    std::unique_ptr<FontSet> fonts = MemoryFontSet();
    LayoutRun run{*fonts};

    // Follows the part's linked list, so the indexes used in the tests are list positions. The
    // pointers are borrowed from the part.
    std::vector<FormControl*> controls() const {
        std::vector<FormControl*> all;
        for (FormControl* c = run.hw.form_controls; c; c = c->next) all.push_back(c);
        return all;
    }
};

TEST_F(Format, TitleIsCollectedAndNotShown) {
    run.layout("<title>  The  Title </title>text");
    EXPECT_STREQ(run.hw.titleText, "  The  Title ");
    EXPECT_EQ(ElementTextOf(run.hw.elements), "text");
}

TEST_F(Format, UnclosedTitleTakesItsTextAndTheRestIsShown) {
    // META ends the open title, so the title keeps only the text before it and the heading is
    // shown as usual.
    run.layout("<html><head><title>Lost<meta x=y></head><body><h1>Visible</h1>");
    EXPECT_STREQ(run.hw.titleText, "Lost");
    ASSERT_NE(run.hw.elements, nullptr);
    EXPECT_EQ(ElementTextOf(run.hw.elements), "Visible");
}

TEST_F(Format, ASecondLayoutReplacesTheTitle) {
    run.layout("<title>One</title>x");
    // Formatting the same document again has to find the title again; the new document below has
    // none, and must clear the pointer rather than leave One standing.
    run.relayout(300);
    EXPECT_STREQ(run.hw.titleText, "One");
    run.layout("no title");
    EXPECT_EQ(run.hw.titleText, nullptr);
}

TEST_F(Format, TextareaKeepsDoubleQuotesAndTheFormattersAttributes) {
    // The document tries to set the type and the value itself. The control must still be a
    // multi-line text whose value is the content between the tags, while the name is taken from
    // the document.
    run.layout(
        "<form><textarea name=t type=password value=\"forged\" rows=4>"
        "He said \"it's C:\\dir\"</textarea></form>");
    const auto all = controls();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->type, ControlMultiLineText);
    EXPECT_STREQ(all[0]->name, "t");
    EXPECT_STREQ(all[0]->value, "He said \"it's C:\\dir\"");
}

TEST_F(Format, AppendTextAreaTextEscapesForTheControl) {
    // A double quote turns into a single one, while a real single quote and a backslash get a
    // backslash in front. That keeps the two quotes apart, so UnescapeValue can turn a bare ' back
    // into a double quote and \' into a single one.
    char* text = AppendTextAreaText(nullptr, "a\"b'c\\d");
    EXPECT_STREQ(text, "a'b\\'c\\\\d");
    // Appending nothing must keep the text. The result is assigned back because the function hands
    // over the string to go on with, starting a new one when given null.
    text = AppendTextAreaText(text, "");
    EXPECT_STREQ(text, "a'b\\'c\\\\d");
    UnescapeValue(text);
    EXPECT_STREQ(text, "a\"b'c\\d");
    std::free(text);
}

TEST_F(Format, SelectBecomesOneSynthesisedControl) {
    // The first option is selected and has no VALUE; the second has one.
    run.hw.make_form_control = [](HTMLPart* hw, const char* text, int x, int y, int id, FormRecord* form) {
        return AppendFormControl(hw, form, nullptr, ControlOptionMenu, id, x, y, 50, 20, strdup(text),
                                 nullptr, nullptr, 0);
    };
    run.layout(
        "<form><select name=s type=text options=forged><option selected> first  one "
        "<option value=v2>se,cond</select></form>");
    const auto all = controls();
    ASSERT_EQ(all.size(), 1u);
    // The comma inside the second option is escaped, so the options still split into two. The
    // returns list starts with an empty entry for the option without a VALUE, and the selected
    // option's text becomes the value. The document's own attributes come last.
    EXPECT_STREQ(all[0]->name,
                 "input type=select options=\"first one,se\\,cond\" returns=\",v2\" "
                 "value=\"first one\" name=s type=text options=forged");
    // The name now holds two type attributes, and the lookup must give the formatter's select,
    // which stands before the document's text. The string returned is the caller's to free.
    char* type = MarkAttributeValue(all[0]->name, "input", "type");
    EXPECT_STREQ(type, "select");
    std::free(type);
}

TEST_F(Format, OptionEndMarkStartsAnEmptyOption) {
    run.hw.make_form_control = [](HTMLPart* hw, const char* text, int x, int y, int id, FormRecord* form) {
        return AppendFormControl(hw, form, nullptr, ControlOptionMenu, id, x, y, 50, 20, strdup(text),
                                 nullptr, nullptr, 0);
    };
    run.layout("<form><isindex><select><option>a</option><option value=b>b</select></form>");
    EXPECT_EQ(run.hw.isIndex, 1);  // inside an open form ISINDEX only sets the flag
    const auto all = controls();
    ASSERT_EQ(all.size(), 1u);
    // The end mark after a opens an option of its own, and the next OPTION opens a third: a,
    // empty, b. The returns list keeps the same three places, with b's value in the last, and with
    // nothing selected the value is empty.
    EXPECT_STREQ(all[0]->name, "input type=select options=\"a,,b\" returns=\",,b\" value=\"\"");
}

TEST_F(Format, UnclosedSelectAndTextareaDoNotSwallowTheDocument) {
    // Each P ends the control left open before it. So x stays in the select and y in the textarea,
    // and neither shows up as text, while one and two do.
    run.layout("<form><select name=a><option>x<p>one</form><form><textarea>y<p>two");
    const auto all = controls();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_STREQ(all[1]->value, "y");
    std::string texts;
    for (LayoutElement* e = run.hw.elements; e; e = e->next)
        if (e->type == ElementText) texts += std::string(ElementTextOf(e)) + "|";
    EXPECT_EQ(texts, "one|two|");
}

TEST_F(Format, HiddenInputsAreNumberedWithoutElements) {
    run.layout("<form><input type=hidden name=h value=1><input name=t></form>");
    const auto all = controls();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->type, ControlHidden);
    // The hidden input takes number 1 although nothing is drawn for it, so the visible one is 2.
    // Numbers therefore count controls, not control elements.
    EXPECT_EQ(all[0]->id, 1);
    EXPECT_EQ(all[1]->id, 2);
    int elements = 0;
    for (LayoutElement* e = run.hw.elements; e; e = e->next) elements += e->type == ElementControl;
    EXPECT_EQ(elements, 1);
}

TEST_F(Format, FormsAreRecordedAndReusedOnEveryLayout) {
    run.layout(
        "<form action=/a method=post><input name=x></form><form action=/b><form action=/c>"
        "<input name=y></form>");
    FormRecord* first = run.hw.form_records;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(first->next->next, nullptr);  // a FORM inside a form is ignored
    EXPECT_STREQ(first->action, "/a");
    EXPECT_STREQ(first->method, "post");
    // The two numbers bound a half-open range of controls: start counts those before the form and
    // end those up to its close. The first form holds x, 0 to 1, and the second holds y, 1 to 2.
    EXPECT_EQ(first->start, 0);
    EXPECT_EQ(first->end, 1);
    EXPECT_STREQ(first->next->action, "/b");
    EXPECT_EQ(first->next->start, 1);
    EXPECT_EQ(first->next->end, 2);
    run.relayout(200);
    EXPECT_EQ(run.hw.form_records, first);  // the controls hold these records
    EXPECT_EQ(controls().size(), 2u);
}

TEST_F(Format, IsIndexMakesItsOwnForm) {
    // Outside a form ISINDEX builds everything itself: a form record with its action, one control
    // named isindex, the prompt text and two rules. It does so even from inside HEAD.
    run.layout("<head><isindex action=/search></head>body");
    EXPECT_EQ(run.hw.isIndex, 1);
    ASSERT_NE(run.hw.form_records, nullptr);
    EXPECT_STREQ(run.hw.form_records->action, "/search");
    const auto all = controls();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_STREQ(all[0]->name, "isindex");
    std::string texts;
    int rules = 0;
    for (LayoutElement* e = run.hw.elements; e; e = e->next) {
        if (e->type == ElementText) texts += std::string(ElementTextOf(e)) + "|";
        rules += e->type == ElementRule;
    }
    // Flow text: the double blank of the prompt becomes one.
    EXPECT_EQ(texts, "This is a searchable index. Enter search keywords: |body|");
    EXPECT_EQ(rules, 2);
}

TEST_F(Format, HeaderAndFooterAreSeparatedByLineBreaksOnly) {
    // These strings must live through the layout, since the part is given pointers into them and
    // not copies. The header leaves its PRE open on purpose.
    std::string header = "<pre>head", footer = "foot";
    run.hw.headerText = header.data();
    run.hw.footerText = footer.data();
    run.layout("body");
    std::string got;
    for (LayoutElement* e = run.hw.elements; e; e = e->next)
        if (e->type == ElementText) got += std::string(ElementTextOf(e)) + "@" + std::to_string(e->y) + " ";
    // The three texts are 13 apart, one line each, with no blank line between header, body and
    // footer.
    EXPECT_EQ(got, "head@20 body@33 foot@46 ");
    EXPECT_EQ(run.hw.font, fonts->byRole("body"));  // the PRE left unclosed gave it back
}

TEST_F(Format, WidestLineIsReportedBack) {
    run.layout("<pre>a very long preformatted line</pre>", 100);
    // The line has 29 characters of 7 pixels with a margin of 20 on both sides, 243 in all.
    // Preformatted text is not wrapped, so this width is reported although only 100 was asked for.
    EXPECT_EQ(run.width(), 20 + 29 * 7 + 20);
}

TEST_F(Format, BlankLineFollowsPercentVerticalSpace) {
    const int full = run.layout("a<p>b");
    run.hw.percentVerticalSpace = 0;
    // The sum swaps the default gap of 11 for the new one. A setting of zero does not remove the
    // gap but gives 13, and 50 gives 6, which is half of 13 rounded down.
    EXPECT_EQ(run.relayout(400), full + 13 - 11);
    run.hw.percentVerticalSpace = 50;
    EXPECT_EQ(run.relayout(400), full + 6 - 11);
}

TEST_F(Format, ReLayoutReusesRecordsAndFreesTheRest) {
    run.layout("one two three four five six seven", 60);
    LayoutElement* first = run.hw.elements;
    int before = 0;
    for (LayoutElement* e = first; e; e = e->next) ++before;
    run.relayout(400);
    int after = 0;
    for (LayoutElement* e = run.hw.elements; e; e = e->next) ++after;
    EXPECT_EQ(run.hw.elements, first);
    EXPECT_LT(after, before);
    // At 400 the words fit on one line: one text element and one line end. The first record is the
    // same one as before, now holding the longer text.
    EXPECT_EQ(after, 2);
    run.layout("<!-- nothing -->");
    EXPECT_EQ(run.hw.elements, nullptr);
    // A document that shows nothing has no elements, but still counts one line.
    EXPECT_EQ(run.hw.line_count, 1);
}

// A table record belongs to its element: reusing or cutting off the element
// frees it (the sanitizer build reports any record left behind).
TEST_F(Format, TableRecordsAreFreedWithTheirElements) {
    // Builds a one-cell table with a separate allocation for the cells, the text, the line array
    // and the line, so that a part which is not freed shows up as its own leak.
    auto table = [] {
        auto* t = static_cast<LayoutTable*>(std::calloc(1, sizeof(LayoutTable)));
        t->rows = t->columns = 1;
        t->cells = static_cast<LayoutCell*>(std::calloc(1, sizeof(LayoutCell)));
        t->cells[0].text = strdup("cell");
        t->cells[0].line_count = 1;
        t->cells[0].lines = static_cast<char**>(std::calloc(1, sizeof(char*)));
        t->cells[0].lines[0] = strdup("cell");
        return t;
    };
    run.layout("aaaa bbbb cccc", 70);
    auto hold = [&](LayoutElement* e) {
        e->type = ElementTable;
        e->table = table();
    };
    hold(run.hw.elements);                    // reused by the next layout
    // At width 70 the list is aaaa, end, bbbb, end, cccc, end, so this is the line end after bbbb.
    // The layout at 400 needs two elements only: the first record is used again and this one is
    // dropped, which covers both ways of freeing a table.
    hold(run.hw.elements->next->next->next);  // cut off by it
    run.relayout(400);
    EXPECT_EQ(run.hw.elements->table, nullptr);
    EXPECT_EQ(run.hw.elements->next->next, nullptr);
}

// An element keeps its list depth and its count of underlines in a byte each:
// a depth past 255 still draws the deepest bullet, and more underlines than 127
// are drawn as 127, never wrapped round to a few or none.
TEST_F(Format, DeepListsAndManyUnderlinesKeepTheirMeaningInAByte) {
    std::string deep;
    // A depth of 300 stored in a byte unchecked would read 44, so 255 shows that the value was
    // limited before it was stored. The 300 underlines below work the same way with a limit of
    // 127.
    for (int i = 0; i < 300; ++i) deep += "<ul>";
    run.layout(deep + "<li>item");
    const LayoutElement* bullet = run.hw.elements;
    ASSERT_NE(bullet, nullptr);
    ASSERT_EQ(bullet->type, ElementBullet);
    EXPECT_EQ(bullet->indent_level, 255);

    run.hw.anchorUnderlines = 300;
    run.layout("<a href=\"x\">link</a>");
    ASSERT_NE(run.hw.elements, nullptr);
    EXPECT_EQ(run.hw.elements->underlines, 127);
}

TEST_F(Format, LineIndexHoldsTheFirstElementOfEachLine) {
    run.layout("aaaa bbbb cccc", 70);
    // Three lines of text count as four: the last line end opens a line that gets no element, and
    // its entry in the index is null.
    ASSERT_EQ(run.hw.line_count, 4);
    EXPECT_EQ(ElementTextOf(run.hw.line_index[0]), "aaaa");
    EXPECT_EQ(ElementTextOf(run.hw.line_index[1]), "bbbb");
    EXPECT_EQ(ElementTextOf(run.hw.line_index[2]), "cccc");
    EXPECT_EQ(run.hw.line_index[3], nullptr);
}

// A text element is the bytes of its mark's text where the layout keeps them as
// they stand, and its own copy only where the layout changed them (a tab
// expanded, blanks squeezed, a line end made a blank); it reads the same either
// way, and again after a layout at another width.
TEST_F(Format, TextElementsPointIntoTheirMarksUnlessTheLayoutChangedThem) {
    // Compares addresses, not characters: an element holding a copy of the same text gives false.
    // That is how the test tells borrowed text from the element's own.
    const auto insideAMark = [&](const LayoutElement* e) {
        for (const mark_up* m = run.hw.html_objects; m; m = m->next())
            if (const char* t = m->text();
                t && e->text >= t && e->text + e->text_length - 1 <= t + std::strlen(t))
                return true;
        return false;
    };
    for (const int width : {800, 300}) {
        run.layout("<pre>as is\n\tx\n</pre>one two  three<b>\n</b>end", width);
        std::vector<std::pair<std::string, bool>> texts;
        for (const LayoutElement* e = run.hw.elements; e; e = e->next)
            if (e->type == ElementText) texts.emplace_back(ElementTextOf(e), insideAMark(e));
        // The tab fills eight columns, the double blank shrinks to one, and the line end in the
        // bold text becomes a blank; these three need copies. The first and last texts stand
        // unchanged in their marks.
        const std::vector<std::pair<std::string, bool>> want = {
            {"as is", true}, {"        x", false}, {"one two three", false}, {" ", false}, {"end", true}};
        EXPECT_EQ(texts, want) << "at width " << width;
    }
}

// The browser's icons repeat on every line of a listing: each name is held
// once for the whole layout; any other image source is the element's own.
TEST_F(Format, IconNamesAreHeldOnceForTheWholeLayout) {
    run.hw.resolveImageFunction = TestResolveImage;
    run.layout(
        "<img src=\"internal-gopher-text\"><img src=\"internal-gopher-menu\">"
        "<img src=\"internal-gopher-text\"><img src=\"a.gif\"><img src=\"a.gif\">");
    std::vector<const LayoutElement*> images;
    for (const LayoutElement* e = run.hw.elements; e; e = e->next)
        if (e->type == ElementImage) images.push_back(e);
    ASSERT_EQ(images.size(), 5u);
    EXPECT_STREQ(images[0]->text, "internal-gopher-text");
    EXPECT_STREQ(images[1]->text, "internal-gopher-menu");
    // EXPECT_EQ on two char pointers compares the addresses, so this checks that the name is
    // shared. The two a.gif sources below must differ in the same sense although they read alike.
    EXPECT_EQ(images[0]->text, images[2]->text);
    EXPECT_STREQ(images[3]->text, "a.gif");
    EXPECT_NE(images[3]->text, images[4]->text);
}

TEST_F(Format, ElementIdsAndPositionOrder) {
    run.layout("one");
    LayoutElement* text = run.hw.elements;
    LayoutElement* end = text->next;
    EXPECT_EQ(text->element_id, 1);
    // The line end has the same id as the text before it, so an id alone cannot put the two in
    // order.
    EXPECT_EQ(end->element_id, 1);
    // Between different elements the place in the list decides, whatever the offsets say: 5 in the
    // text still comes before 0 in the line end. Offsets count only within one element, and a null
    // element sorts before a real one.
    EXPECT_EQ(PositionBefore(text, end, 5, 0), 1);
    EXPECT_EQ(PositionBefore(end, text, 0, 5), 0);
    EXPECT_EQ(PositionAfter(end, text, 0, 5), 1);
    EXPECT_EQ(PositionBefore(text, text, 1, 2), 1);
    EXPECT_EQ(PositionAfter(text, text, 1, 2), 0);
    EXPECT_EQ(PositionBefore(nullptr, text, 0, 0), 1);
    EXPECT_EQ(PositionBefore(text, nullptr, 0, 0), 0);
}

TEST_F(Format, DelayedImagesGetTheirIconAndMarker) {
    // Answers null when asked not to load, which is what makes an image a delayed one. Any other
    // request gets a 10x10 picture, so a width of 10 below means that the hook was asked to load.
    run.hw.resolveImageFunction = [](Widget, char*, int noload) -> InlineImage* {
        return noload ? nullptr : TestResolveImage(nullptr, const_cast<char*>("10x10"), 0);
    };
    run.hw.delayImageLoads = 1;
    run.layout("<img src=p.gif><a href=u><img src=q.gif></a><img src=internal-gopher-menu>");
    LayoutElement* plain = run.hw.elements;
    LayoutElement* anchored = plain->next;
    LayoutElement* internal = anchored->next;
    EXPECT_EQ(plain->image->width, 40);
    EXPECT_EQ(plain->image->height, 30);
    EXPECT_STREQ(plain->anchor_href, "Delayed Image");
    EXPECT_EQ(plain->marker, MarkerDelayedImage);
    EXPECT_EQ(plain->fg, run.hw.anchorColor);
    // An image inside an anchor gets a different icon, 42 high instead of 30, and keeps the
    // anchor's own href, where the plain one gets the marker text as its href.
    EXPECT_EQ(anchored->image->height, 42);
    EXPECT_EQ(anchored->image->delayed, 1);
    EXPECT_STREQ(anchored->anchor_href, "u");
    // The internal icon is loaded even with delayed images turned on.
    EXPECT_EQ(internal->image->width, 10);
    EXPECT_EQ(internal->image->internal, 1);
}

TEST_F(Format, ImageElementsKeepTheirOwnNameIsmapAndForm) {
    run.layout(
        "<form><img src=none1 name=first ismap><img src=none2 name=second>"
        "<a href=\"Delayed Image\"><img src=none3 ismap></a></form>");
    // The same again after a layout at another width, which keeps them anew.
    for (int width : {4000, 300}) {
        // The width 4000 only stands for the layout already made above; 300 is the one that
        // formats again.
        if (width != 4000) run.relayout(width);
        LayoutElement* first = run.hw.elements;
        LayoutElement* second = first->next;
        LayoutElement* forged = second->next;
        // Since the two elements point to one image record, their name, ISMAP flag and form cannot
        // be kept in it: second would then show what belongs to first.
        ASSERT_EQ(first->image, second->image);  // both show the shared no-image record
        EXPECT_EQ(IsIconRecord(first->image), 1);
        EXPECT_STREQ(ElementImageName(&run.hw, first), "first");
        EXPECT_STREQ(ElementImageName(&run.hw, second), "second");
        EXPECT_EQ(first->ismap, 1);
        EXPECT_EQ(ElementForm(&run.hw, first), run.hw.form_records);
        EXPECT_EQ(first->marker, MarkerFormMap);
        EXPECT_STREQ(first->anchor_href, "ISMAP Form");
        EXPECT_EQ(second->ismap, 0);
        // Both images stand inside the form, but only the one with ISMAP is tied to it.
        EXPECT_EQ(ElementForm(&run.hw, second), nullptr);
        EXPECT_EQ(second->marker, MarkerNone);
        // A document's own anchor named like the marker is an ordinary anchor.
        EXPECT_STREQ(forged->anchor_href, "Delayed Image");
        EXPECT_EQ(forged->marker, MarkerNone);
        EXPECT_EQ(ElementForm(&run.hw, forged), nullptr);
        EXPECT_EQ(ElementImageName(&run.hw, forged), nullptr);
    }
}

TEST_F(Format, LineEndBeforeAnAnchorThatWrapsAtOnceHasNoHref) {
    run.layout("aaaa <a href=u>bbbbbbbbbb</a>", 80);
    LayoutElement* end = run.hw.elements->next;
    ASSERT_EQ(end->type, static_cast<unsigned>(ElementLineEnd));
    // The line end is made while the anchor is already open, because its first word does not fit.
    // It still belongs to the line before, so it must have neither the href nor the anchor colour,
    // or the link would reach past aaaa.
    EXPECT_EQ(end->anchor_href, nullptr);
    EXPECT_EQ(end->fg, run.hw.foreground);
    EXPECT_STREQ(end->next->anchor_href, "u");
    EXPECT_EQ(end->next->fg, run.hw.anchorColor);
}

TEST_F(Format, ImagesAtTheStartOfALineStayThereAndAnchoredOnesGetABorder) {
    run.hw.resolveImageFunction = TestResolveImage;
    run.layout("<img src=500x10.gif><a href=u><img src=10x10.gif>x<img src=internal-10x10></a>", 100);
    LayoutElement* wide = run.hw.elements;
    EXPECT_EQ(wide->line_number, 1);  // wider than the line, but first on it
    ASSERT_EQ(wide->next->type, static_cast<unsigned>(ElementLineEnd));
    LayoutElement* anchored = wide->next->next;
    EXPECT_EQ(anchored->line_number, 2);
    LayoutElement* x = anchored->next;
    // The picture is 10 wide and the border adds 4 in all, so x starts 14 after the image.
    EXPECT_EQ(x->x, anchored->x + 10 + 4);  // the border of an anchored image
    LayoutElement* internal = x->next;
    EXPECT_EQ(internal->image->internal, 1);
    EXPECT_EQ(internal->next->x, internal->x + 10);  // no border for internal images
}

TEST_F(Format, ControlThatDoesNotFitMovesDownWithItsNumber) {
    run.hw.make_form_control = [](HTMLPart* hw, const char* text, int x, int y, int id, FormRecord* form) {
        return AppendFormControl(hw, form, nullptr, ControlText, id, x, y, 100, 20, strdup(text), nullptr,
                                 nullptr, 0);
    };
    // The control is 100 wide and does not fit after the word at width 150. It must move to the
    // next line as the same control: still one in the list, still number 1, with its position
    // updated.
    run.layout("<form>word <input name=a></form>", 150);
    const auto all = controls();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->id, 1);
    LayoutElement* control = run.hw.elements->next->next;
    ASSERT_EQ(control->type, static_cast<unsigned>(ElementControl));
    EXPECT_EQ(control->line_number, 2);
    EXPECT_EQ(control->control, all[0]);
    // The margin of 20 plus an inset of 2; the control also sits 2 below the top of its element.
    EXPECT_EQ(all[0]->x, 20 + 2);
    EXPECT_EQ(all[0]->y, control->y + 2);
}

TEST_F(Format, PreformattedCarriageReturnsAreDropped) {
    run.layout("<pre>a\r\nb\r\n</pre>");
    EXPECT_EQ(ElementTextOf(run.hw.elements), "a");
    EXPECT_EQ(ElementTextOf(run.hw.elements->next->next), "b");
}

TEST(Columns, CountLineColumnsExpandsTabs) {
    int columns = 3;
    const char* text = "ab\tc\nrest";
    const char* end = CountLineColumns(text, &columns);
    // The tab runs on to column 8, so c is the ninth column. The pointer returned stands on the
    // line end, not behind it.
    EXPECT_EQ(columns, 9);
    EXPECT_EQ(*end, '\n');
    // Starting on that line end, the call steps over it and counts rest afresh: 4, not 9 + 4.
    CountLineColumns(end, &columns);
    EXPECT_EQ(columns, 4);
    EXPECT_EQ(CountLineColumns(nullptr, &columns), nullptr);
}

TEST(EscapedLists, JoinAndSplitRoundTrip) {
    char item0[] = "a,b\\c'd\"e";
    char item1[] = "";
    char* items[] = {item0, item1, nullptr};
    char* joined = JoinEscapedList(items, 3);
    // Commas, backslashes and single quotes get a backslash, and the double quote is written as a
    // single one. The null third item is written like an empty one, hence the two commas at the
    // end, and it comes back as an empty string, not as null.
    EXPECT_STREQ(joined, "a\\,b\\\\c\\'d'e,,");
    int count = 0;
    char** split = SplitEscapedList(joined, &count);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(split[0], "a,b\\c'd\"e");
    EXPECT_STREQ(split[1], "");
    EXPECT_STREQ(split[2], "");
    FreeStringArray(split, count);
    std::free(joined);
    // An empty list gives no array at all, and the count left at 3 by the call above must be set
    // to 0.
    EXPECT_EQ(SplitEscapedList("", &count), nullptr);
    EXPECT_EQ(count, 0);
}

}  // namespace

namespace {

// Every element of one anchor shares the anchor's href: a long href around many
// words is held once, not once per word (and once per line end).
TEST_F(Format, TheElementsOfAnAnchorShareItsHrefAndName) {
    const std::string href = "http://example.org/" + std::string(2000, 'h');
    std::string words;
    for (int i = 0; i < 200; i++) words += "word ";
    run.layout("<a href=\"" + href + "\" name=\"n\">" + words + "</a> <a href=\"" + href + "\">again</a>",
               300);
    const char* shared = nullptr;
    const char* shared_name = nullptr;
    int anchored = 0;
    for (LayoutElement* e = run.hw.elements; e; e = e->next) {
        if (!e->anchor_href) continue;
        // Compared with a std::string this checks the characters; the comparison with shared
        // further down checks the address. Both are needed, since equal copies would pass the
        // first alone.
        EXPECT_EQ(e->anchor_href, href);
        if (!ElementAnchorName(&run.hw, e)) break;  // the second anchor (it has no NAME), with its own string
        anchored++;
        if (!shared) {
            shared = e->anchor_href;
            shared_name = ElementAnchorName(&run.hw, e);
        }
        EXPECT_EQ(e->anchor_href, shared) << "element " << e->element_id;
        EXPECT_EQ(ElementAnchorName(&run.hw, e), shared_name) << "element " << e->element_id;
    }
    // Guards against an empty pass: with few or no anchored elements the loop would have proved
    // nothing about sharing.
    EXPECT_GT(anchored, 10);
    // A second layout (a resize) keeps the sharing and frees the old strings.
    run.relayout(200);
    // After the second layout only the characters are compared, because the strings may stand at
    // other addresses.
    for (LayoutElement* e = run.hw.elements; e; e = e->next) {
        if (!e->anchor_href) continue;
        EXPECT_EQ(e->anchor_href, std::string(href));
    }
}

// A layout again takes the hrefs and NAMEs of the layout before only for marks
// whose text is the same: a new document of the same shape, parsed into records
// that may stand where the old ones stood, shows its own. The visited test is
// asked again each time.
int VisitedAnswer = 0;
// The hook's arguments carry nothing that leads back to the test, so the answer comes from a
// variable outside it.
int VisitedTest(Widget, char*) { return VisitedAnswer; }

TEST_F(Format, ALayoutAgainReadsTheAnchorsOfTheDocumentItIsGiven) {
    auto page = [](const std::string& tag, int anchors = 50) {
        std::string html;
        for (int i = 0; i < anchors; i++)
            html += "<a href=\"" + tag + std::to_string(i) + "\" name=\"" + tag + "n" + std::to_string(i) +
                    "\">w" + std::to_string(i) + "</a> ";
        return html;
    };
    auto check = [&](const std::string& tag, Pixel fg, int anchors = 50) {
        int seen = 0;
        for (LayoutElement* e = run.hw.elements; e; e = e->next) {
            if (e->type != ElementText || !ElementTextOf(e).starts_with('w'))
                continue;  // not the blanks between
            // The number after the w tells which anchor the word came from, so w12 of page a must
            // have the href a12 and the name an12. An element that kept another anchor's strings
            // would fail here.
            const std::string i = std::string(ElementTextOf(e)).substr(1);
            EXPECT_STREQ(e->anchor_href, (tag + i).c_str());
            EXPECT_STREQ(ElementAnchorName(&run.hw, e), (tag + "n" + i).c_str());
            EXPECT_EQ(e->fg, fg);
            seen++;
        }
        EXPECT_EQ(seen, anchors);
    };
    run.hw.previouslyVisitedTestFunction = VisitedTest;
    run.hw.anchorColor = 5;
    run.hw.visitedAnchorColor = 6;
    VisitedAnswer = 0;
    run.layout(page("a"), 4000);
    check("a", 5);
    VisitedAnswer = 1;
    // Only the answer of the visited test has changed, so the colour must go from 5 to 6 although
    // the hrefs stay the same. Keeping the colour together with the href would break this.
    run.relayout(3000);
    check("a", 6);
    run.layout(page("b"), 4000);
    check("b", 6);
    VisitedAnswer = 0;
    run.relayout(4000);
    check("b", 5);
    // A text of the same length parsed into the records just freed (the only
    // spare ones, after an empty text gave all back; a short text takes one
    // block): the anchors' marks stand where the old ones stood, with other
    // text.
    run.layout("", 3000);
    run.layout(page("b", 3), 3000);
    check("b", 5, 3);
    // Records where the anchors' texts stand for page b. Page c has texts of the same lengths, so
    // the same addresses below show that its marks took over the old places.
    std::vector<const char*> before;
    for (mark_up* m = run.hw.html_objects; m; m = m->next())
        if (m->type == MarkAnchor && m->start()) before.push_back(m->start());
    run.layout(page("c", 3), 3000);
    std::vector<const char*> after;
    for (mark_up* m = run.hw.html_objects; m; m = m->next())
        if (m->type == MarkAnchor && m->start()) after.push_back(m->start());
    // A check of the test's own footing: if the addresses differ, the next check would pass even
    // when old hrefs were matched by address alone.
    ASSERT_EQ(after, before) << "the parse no longer reuses the records; this case then shows nothing";
    check("c", 5, 3);
}

}  // namespace

namespace {

TEST_F(Format, InlineMarksInsideATitleKeepItsText) {
    struct Case {
        const char* html;
        const char* title;
    };
    // Inline marks leave the title open, and the pieces of text around them are joined: A, bold
    // and word become one title. META is the contrast, as it ends the title.
    const Case cases[] = {
        {"<head><title><strong>Name</strong></title></head><body>x", "Name"},
        {"<html><head><title>A <b>bold</b> <a href=\"u\">word</a></title></head>x", "A bold word"},
        {"<head><title>The <span>Name</span></title></head>x", "The Name"},
        {"<title><i>Slanted</i></title>x", "Slanted"},
        {"<head><title>Lost<meta x=y></head><body>x", "Lost"},  // an unclosed title still ends
    };
    for (const Case& c : cases) {
        run.layout(c.html);
        EXPECT_STREQ(run.hw.titleText, c.title) << c.html;
        ASSERT_NE(run.hw.elements, nullptr) << c.html;
        EXPECT_EQ(ElementTextOf(run.hw.elements), "x") << "the title is not shown: " << c.html;
    }
}

TEST_F(Format, AnEmptyNamedAnchorMarksWhatFollowsIt) {
    struct Case {
        const char* html;
        const char* named;  // text of the element that carries the name "x"
    };
    const Case cases[] = {
        {"<p>before</p><a name=\"x\"></a><h2>Title</h2>", "Title"},
        {"<p>before</p><h2><a name=\"x\"></a>Title</h2>", "Title"},
        {"<a name=\"x\"></a><a href=\"u\">link</a>", "link"},
        {"<a name=\"x\">inside</a> after", "inside"},
    };
    for (const Case& c : cases) {
        run.layout(c.html);
        const LayoutElement* named = nullptr;
        // Stops at the first element that carries the name, so a line end or blank that took it
        // before the expected text would fail the test as well.
        for (const LayoutElement* e = run.hw.elements; e && !named; e = e->next)
            if (const char* name = ElementAnchorName(&run.hw, e); name && std::strcmp(name, "x") == 0)
                named = e;
        ASSERT_NE(named, nullptr) << c.html;
        // An empty anchor has no element of its own to hold the name, so the next text takes it.
        // In the third case that text lies in another anchor, which has an href but no NAME.
        EXPECT_EQ(ElementTextOf(named), c.named) << c.html;
    }
}

// An image aligned on its middle hangs its lower half below the baseline: the
// next line starts below the image, whatever stood on the line before it.
TEST_F(Format, AMiddleAlignedImageIsNotCutByTheNextLine) {
    run.hw.resolveImageFunction = TestResolveImage;
    // The pictures are of different heights, with text on both sides or after a word in a heading,
    // so the result does not rest on one font or on what follows the image.
    for (const char* html : {"<p>text <img src=\"40x40.gif\" align=middle> more<br>next",
                             "<p>text <img src=\"10x20.gif\" align=middle> more<br>next",
                             "<h1>Big <img src=\"4x30.gif\" align=MIDDLE></h1>next"}) {
        run.layout(html);
        const LayoutElement* img = nullptr;
        const LayoutElement* next = nullptr;
        for (const LayoutElement* e = run.hw.elements; e; e = e->next) {
            if (e->type == ElementImage) img = e;
            if (e->type == ElementText && ElementTextOf(e).starts_with("next")) next = e;
        }
        ASSERT_NE(img, nullptr) << html;
        ASSERT_NE(next, nullptr) << html;
        // The sum is the bottom edge of the image: the element's top, the shift that aligns it,
        // and the height. The next line may touch that edge but not start above it.
        EXPECT_GE(next->y, img->y + img->y_offset + img->image->height) << html;
    }
    ForgetTestImages();
}

}  // namespace
