// The application's calls: showing documents with a scroll target, positions by
// element id, scrolling to elements, search and selecting its match, collecting
// links and sources, visited anchors.
#include "WidgetFixture.h"

#include "htmlwidget/core/HTMLForms.h"
#include "htmlwidget/xt/HTMLView.h"

#include <Xm/PushB.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Forty paragraphs on either side of `middle` make the document far taller than the 200-pixel
// windows used here, so scrolling to the middle is not cut short by either end of the document.
std::string Tall(const char* middle) {
    std::string text;
    for (int i = 0; i < 40; i++) text += "<p>Filler paragraph " + std::to_string(i) + ".</p>";
    text += middle;
    for (int i = 0; i < 40; i++) text += "<p>More filler " + std::to_string(i) + ".</p>";
    return text;
}

class Public : public WidgetFixture {
protected:
    // Shows `text` (kept alive by the fixture) and returns the widget.
    void ShowText(const std::string& text, int id = 0, const char* target = nullptr) {
        shown_.push_back(text);
        // The third argument is a header text, the fifth an element id to scroll to, the sixth an
        // anchor name to scroll to and the last a list of form controls.
        HTMLShowDocument(html_, shown_.back().data(), nullptr, nullptr, id, const_cast<char*>(target),
                         nullptr);
        Settle();
    }
    std::vector<std::string> shown_;
};

TEST_F(Public, ANamedTargetScrollsToItsAnchor) {
    Make(nullptr, 300, 200);
    Show();
    ShowText(Tall("<p><a name=\"here\">Target text</a></p>"), 0, "here");
    LayoutElement* target = TextElement("Target");
    ASSERT_NE(target, nullptr);
    // Scrolling to an element leaves it two pixels below the top edge of the View; the other
    // scroll tests count on the same margin.
    EXPECT_EQ(hw()->html.scroll_y, target->y - 2);
    int x, y;
    EXPECT_EQ(HTMLNamedAnchorPosition(html_, const_cast<char*>("here"), &x, &y), 1);
    EXPECT_EQ(y, target->y);
    EXPECT_EQ(HTMLNamedAnchorId(html_, const_cast<char*>("here")), target->element_id);
    EXPECT_EQ(HTMLNamedAnchorId(html_, const_cast<char*>("nowhere")), 0);
    // A missing name gives -1 for a position but 0 for an id, and the coordinates are overwritten:
    // x still held the anchor's value from the call above and must now read 0.
    EXPECT_EQ(HTMLNamedAnchorPosition(html_, const_cast<char*>("nowhere"), &x, &y), -1);
    EXPECT_EQ(x, 0);
    // What the View shows is the document at that offset.
    const std::vector<unsigned long> shown = ViewPixels();
    // Draws everything afresh and compares, so pixels left stale by the scroll would show up as a
    // difference.
    RepaintWholeView(hw());
    Settle();
    EXPECT_EQ(ViewPixels(), shown);
}

TEST_F(Public, AnUnknownTargetLeavesTheIdInForceAndScrollsAreClamped) {
    Make(nullptr, 300, 200);
    Show();
    const std::string text = Tall("<p>Middle</p>");
    // With neither a known name nor an id there is nothing to scroll to, and the document stays at
    // its top.
    ShowText(text, 0, "missing");
    EXPECT_EQ(hw()->html.scroll_y, 0);
    LayoutElement* middle = TextElement("Middle");
    ASSERT_NE(middle, nullptr);
    // Only the id is carried over from the first showing. The same text is shown again, so the id
    // names the same element, and the unknown name must not cancel it.
    ShowText(text, middle->element_id, "missing");
    // The element is looked up again because `middle` was found in the previous showing.
    EXPECT_EQ(hw()->html.scroll_y, TextElement("Middle")->y - 2);
    // An element near the end gives the last possible offset.
    LayoutElement* last = TextElement("More filler 39");
    ASSERT_NE(last, nullptr);
    HTMLScrollToElement(html_, last->element_id);
    Settle();
    EXPECT_EQ(hw()->html.scroll_y, hw()->html.doc_height - hw()->html.view_height);
    // Id 0 names no element and stands for the top of the document.
    HTMLScrollToElement(html_, 0);
    Settle();
    EXPECT_EQ(hw()->html.scroll_y, 0);
}

// The point passed in is relative to the View. At offset 0 the answer is 0 even though text is
// there, which fits id 0 meaning the top when it is handed back to a scroll call.
TEST_F(Public, ElementIdAtIsZeroAtTheTopAndTheElementThereOtherwise) {
    Make(nullptr, 300, 200);
    Show();
    ShowText(Tall("<p>Middle</p>"));
    EXPECT_EQ(HTMLElementIdAt(html_, 0, 3), 0);
    LayoutElement* middle = TextElement("Middle");
    HTMLScrollToElement(html_, middle->element_id);
    Settle();
    // The View now starts two pixels above the element, so y 3 in the View falls at `middle->y +
    // 1` in the document.
    const int id = HTMLElementIdAt(html_, 0, 3);
    EXPECT_GT(id, 0);
    int x, y;
    ASSERT_EQ(HTMLElementPosition(html_, id, &x, &y), 1);
    // The id found need not be that of "Middle" itself; it is enough that its element starts no
    // lower, so that scrolling back to it does not skip the line.
    EXPECT_LE(y, middle->y);
    EXPECT_EQ(HTMLElementPosition(html_, 99999, &x, &y), -1);
}

TEST_F(Public, AnEmptyTextClearsAndANullTextKeepsWhatIsShown) {
    Make("<p>Body words</p>", 300, 200);
    Show();
    static char header[] = "<p>Header words</p>";
    // A null text with a header replaces the header alone: the body given to Make must still be
    // found afterwards.
    HTMLShowDocument(html_, nullptr, header, nullptr, 0, nullptr, nullptr);
    Settle();
    EXPECT_NE(TextElement("Body"), nullptr);
    EXPECT_NE(TextElement("Header"), nullptr);
    static char empty[] = "";
    HTMLShowDocument(html_, empty, nullptr, nullptr, 0, nullptr, nullptr);
    // Starts out non-null, so that the null expected below can only have been written by
    // XtVaGetValues.
    char* text = empty;
    XtVaGetValues(html_, HTMLNtext, &text, nullptr);
    // After an empty text the resource reads back as null, not as a pointer to an empty string.
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(TextElement("Body"), nullptr);
}

TEST_F(Public, LinksSourcesAndBaseMarksAreCollected) {
    Make(
        "<base href=\"http://base/\" role=\"r\"><a href=\"a\">one</a> <a href=\"b\">two</a> "
        "<a href=\"a\">three</a><img src=\"i1\"><img src=\"\"><img src=\"i2\">",
        300, 200);
    int count = 0;
    // Each href is listed once, in order of first appearance: a, b, a gives a, b.
    char** hrefs = HTMLCollectHrefs(html_, &count);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(hrefs[0], "a");
    EXPECT_STREQ(hrefs[1], "b");
    // The caller owns the strings as well as the array, so each string is freed before the array
    // that holds it.
    for (int i = 0; i < count; i++) free(hrefs[i]);
    free(hrefs);
    char** sources = HTMLCollectImageSources(html_, &count);
    // The image with an empty src is left out, so three images give two sources.
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(sources[0], "i1");
    EXPECT_STREQ(sources[1], "i2");
    for (int i = 0; i < count; i++) free(sources[i]);
    free(sources);
    // Here the array holds the structures themselves: the two strings of an entry are freed one by
    // one, then the block as a whole.
    BaseLinkData* links = HTMLCollectBaseLinks(html_, &count);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(links[0].href, "http://base/");
    EXPECT_STREQ(links[0].role, "r");
    free(links[0].href);
    free(links[0].role);
    free(links);
}

std::vector<std::string> Reported;
void NoteBase(Widget, XtPointer, XtPointer call) {
    // A mark without an href is recorded as an empty string, since a std::string cannot be built
    // from null.
    Reported.push_back(static_cast<BaseLinkData*>(call)->href ? static_cast<BaseLinkData*>(call)->href : "");
}

TEST_F(Public, ANewTextReportsItsBaseMarks) {
    Make(nullptr, 300, 200);
    // The list outlives a single test, so it is emptied before the callback can add to it.
    Reported.clear();
    XtAddCallback(html_, HTMLNlinkCallback, NoteBase, nullptr);
    ShowText("<base href=\"http://x/\"><p>text</p>");
    EXPECT_EQ(Reported, (std::vector<std::string>{"http://x/"}));
}

// Nonzero means visited.
int VisitedB(Widget, char* href) { return strcmp(href, "b") == 0; }

TEST_F(Public, RecheckingVisitedAnchorsRecoloursThem) {
    Make("<a href=\"a\">one</a> <a href=\"b\">two</a>", 300, 200);
    Show();
    HTMLRecheckVisited(html_, VisitedB);
    EXPECT_EQ(TextElement("one")->fg, hw()->html.anchorColor);
    EXPECT_EQ(TextElement("two")->fg, hw()->html.visitedAnchorColor);
}

int VisitedTests = 0;
int CountVisited(Widget, char*) {
    VisitedTests++;
    return 0;
}

// The elements of one anchor share its href: the test runs once per anchor, not
// once per word or line, however long the href.
TEST_F(Public, RecheckingTestsEachAnchorOnce) {
    // A hundred words cannot fit on one line of a 300-pixel window, so each anchor is spread over
    // several elements and a test per element would count well above 2.
    std::string words;
    for (int i = 0; i < 100; i++) words += "word ";
    const std::string html = "<a href=\"a\">" + words + "</a> <a href=\"b\">" + words + "</a>";
    Make(html.c_str(), 300, 200);
    Show();
    // Reset after Show, so that only calls made by the recheck itself are counted.
    VisitedTests = 0;
    HTMLRecheckVisited(html_, CountVisited);
    EXPECT_EQ(VisitedTests, 2);
}

// ---------------------------------------------------------------- search

class Find : public Public {
protected:
    // Character offset of a position in the plain text of the document.
    int Find1(const char* pattern, DocPosition& start, DocPosition& end, int backward = 0, int caseless = 0) {
        // Returns 1 for a match and -1 for none. `start` and `end` work both ways: they say where
        // to continue from and receive the match, `end` lying one past its last character. Id 0 in
        // both begins a new search.
        return HTMLFindString(html_, const_cast<char*>(pattern), &start, &end, backward, caseless);
    }
    // All matches forward, as the application continues them (start := end).
    std::vector<std::pair<DocPosition, DocPosition>> AllForward(const char* pattern) {
        std::vector<std::pair<DocPosition, DocPosition>> out;
        DocPosition start{0, 0}, end{0, 0};
        // The bound of 20 ends the loop if a search keeps returning the same match; the size
        // checks in the tests then fail instead of hanging.
        while (out.size() < 20 && Find1(pattern, start, end) == 1) {
            out.push_back({start, end});
            // Continuing from the end of the match keeps the next search from finding it again.
            // Going backward, the positions are passed on unchanged.
            start = end;
        }
        return out;
    }
    std::vector<DocPosition> AllBackward(const char* pattern) {
        std::vector<DocPosition> out;
        DocPosition start{0, 0}, end{0, 0};
        while (out.size() < 20 && Find1(pattern, start, end, 1) == 1) out.push_back(start);
        return out;
    }
};

TEST_F(Find, FindsAPatternWhoseStartRepeatsInsideAPartialMatch) {
    Make("<p>xx ababac aaab</p>", 300, 200);
    const int id = TextElement("xx")->element_id;
    DocPosition start{0, 0}, end{0, 0};
    // "abab" at 3 agrees for three letters and fails on the fourth. The match at 5 begins inside
    // that failed attempt, so a search that resumed after the mismatch would miss it.
    ASSERT_EQ(Find1("abac", start, end), 1);
    EXPECT_EQ(start.id, id);
    EXPECT_EQ(start.pos, 5);
    EXPECT_EQ(end.pos, 9);
    start = {0, 0};
    // The same with a run of one letter: "aaab" begins at 10, and the match is its second letter
    // onward, at 11.
    ASSERT_EQ(Find1("aab", start, end), 1);
    EXPECT_EQ(start.pos, 11);
}

TEST_F(Find, ContinuingFindsEveryOccurrenceOnceForwardAndBackward) {
    Make("<p>ab ab ab</p><p>ab</p>", 300, 200);
    const auto forward = AllForward("ab");
    ASSERT_EQ(forward.size(), 4u);
    EXPECT_EQ(forward[0].first.pos, 0);
    EXPECT_EQ(forward[1].first.pos, 3);
    EXPECT_EQ(forward[2].first.pos, 6);
    EXPECT_EQ(AllBackward("ab").size(), 4u);
    // A one-letter pattern searched backwards moves past the previous match.
    EXPECT_EQ(AllBackward("b").size(), 4u);
}

TEST_F(Find, ABlankMatchesALineEndAndAMatchAtALineEndIsNotFoundAgain) {
    Make("<p>alpha beta<br>gamma</p>", 300, 200);
    DocPosition start{0, 0}, end{0, 0};
    ASSERT_EQ(Find1("beta gamma", start, end), 1);
    EXPECT_EQ(start.id, TextElement("alpha")->element_id);
    // The blank in the pattern uses up the line end, so the next search starts on the following
    // line and "beta" is not reported twice.
    const auto at_end = AllForward("beta ");
    EXPECT_EQ(at_end.size(), 1u);
    // "alpha ", "beta" + line end, "gamma" + line end: each once.
    const auto blanks = AllForward("a ");
    ASSERT_EQ(blanks.size(), 3u);
    // Positions count within an element: "beta" ends its line with the a at 9, "gamma" with the a
    // at 4. Equal values would mean one line end was found twice.
    EXPECT_NE(blanks[1].first.pos, blanks[2].first.pos);
}

TEST_F(Find, CaselessFindsMixedCaseAndCasefulDoesNot) {
    Make("<p>some word here</p>", 300, 200);
    DocPosition start{0, 0}, end{0, 0};
    EXPECT_EQ(Find1("WoRd", start, end), -1);
    EXPECT_EQ(start.id, 0);
    EXPECT_EQ(Find1("WoRd", start, end, 0, 1), 1);
    EXPECT_EQ(start.pos, 5);
    DocPosition bad{9999, 0};
    // A start whose id is not in the document fails rather than falling back to the beginning.
    EXPECT_EQ(Find1("word", bad, end), -1);
    EXPECT_EQ(Find1("", start, end), -1);
}

TEST_F(Find, SelectingTheMatchHighlightsExactlyItsCharacters) {
    Make("<p>find the needle here</p>", 300, 200);
    Show();
    DocPosition start{0, 0}, end{0, 0};
    ASSERT_EQ(Find1("needle", start, end), 1);
    HTMLSelectRange(html_, start, end);
    Settle();
    LayoutElement* e = TextElement("find");
    EXPECT_TRUE(e->selected);
    EXPECT_EQ(e->start_pos, 9);
    // The highlight's `end_pos` is inclusive, unlike the end of a match: "needle" covers 9 to 14,
    // while the search returned 15.
    EXPECT_EQ(e->end_pos, 14);
    char *first = nullptr, *last = nullptr, *insert = nullptr;
    char* text = HTMLTextWithSelection(html_, &first, &last, &insert);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(first, nullptr);
    // `first` and `last` point into `text`, with `last` on the final character, so they can be
    // used only until it is freed.
    EXPECT_EQ(std::string(first, last + 1), "needle");
    free(text);
    // The cut buffer holds the selection's text.
    int bytes = 0;
    char* cut = XFetchBuffer(display_, &bytes, 0);
    ASSERT_NE(cut, nullptr);
    // The buffer is raw bytes with a count, so the length is passed explicitly.
    EXPECT_EQ(std::string(cut, bytes), "needle");
    XFree(cut);
    HTMLDropSelection(html_);
    EXPECT_FALSE(e->selected);
}

// What a found match selects, as the Find dialog does it: the matched characters
// exactly, a line end standing for the blank that matched it.
TEST_F(Find, SelectingAMatchTakesExactlyItsCharactersAndLineEnds) {
    struct Case {
        const char* pattern;
        const char* selected;
    };
    const Case cases[] = {
        {"needle", "needle"},          {" gamma", "\ngamma"},    {"beta ", "beta\n"},
        {"beta gamma", "beta\ngamma"}, {"a\ngamma", "a\ngamma"},  // a newline in the pattern matches nothing
    };
    Make("<p>the needle<br>alpha beta<br>gamma</p>", 300, 200);
    Show();
    for (const Case& c : cases) {
        DocPosition start{0, 0}, end{0, 0};
        // Line ends are matched by a blank only, so this pattern fails although its text looks
        // like the export; its `selected` value is not used.
        if (strchr(c.pattern, '\n')) {
            EXPECT_EQ(Find1(c.pattern, start, end), -1);
            continue;
        }
        ASSERT_EQ(Find1(c.pattern, start, end), 1) << c.pattern;
        HTMLSelectRange(html_, start, end);
        char *first = nullptr, *last = nullptr, *insert = nullptr;
        char* text = HTMLTextWithSelection(html_, &first, &last, &insert);
        ASSERT_NE(text, nullptr);
        ASSERT_NE(first, nullptr) << c.pattern;
        ASSERT_NE(last, nullptr) << c.pattern;
        EXPECT_EQ(std::string(first, last + 1), c.selected) << c.pattern;
        free(text);
        if (c.selected[0] == '\n') {
            // The selection begins after the last character of "alpha beta", so no part of that
            // line may be highlighted.
            EXPECT_FALSE(TextElement("alpha")->selected) << "it starts at the line end";
        }
    }
}

TEST_F(Find, PlainTextExportHasTheWordsAndLineEnds) {
    Make("<p>first line<br>second line</p>", 300, 200);
    char* text = HTMLExportText(html_, 0);
    ASSERT_NE(text, nullptr);
    // Searching backward from position 0 can only match there, so this tests the beginning of the
    // export and leaves what follows open.
    EXPECT_EQ(std::string(text).rfind("first line\nsecond line\n", 0), 0u) << text;
    free(text);
}

}  // namespace

namespace {

bool ControlDestroyed = false;
void NoteDestroyed(Widget, XtPointer, XtPointer) { ControlDestroyed = true; }

TEST_F(Public, TheWidgetAdoptsTheControlsItIsGivenAndHandsThemBack) {
    ControlDestroyed = false;
    Make(nullptr, 300, 200);
    Show();
    // calloc leaves the fields not set below at zero.
    auto* control = static_cast<FormControl*>(calloc(1, sizeof(FormControl)));
    control->widget = XtVaCreateManagedWidget("field", xmPushButtonWidgetClass, view(), nullptr);
    control->type = ControlText;
    control->id = 1;
    control->name = strdup("q");
    control->value = strdup("v");
    ShowText("<p>a document</p>");
    EXPECT_EQ(HTMLFormControlList(html_), nullptr);
    static char again[] = "<p>the same document</p>";
    HTMLShowDocument(html_, again, nullptr, nullptr, 0, nullptr, control);
    // The very same pointer comes back: the list is taken over, not copied.
    EXPECT_EQ(HTMLFormControlList(html_), control);
    XtAddCallback(control->widget, XtNdestroyCallback, NoteDestroyed, nullptr);
    // Showing a document with no controls makes the widget let go of the list without destroying
    // it; the next line still uses `control`.
    HTMLShowDocument(html_, again, nullptr, nullptr, 0, nullptr, nullptr);
    HTMLDestroyFormControls(control);  // the application's, after it took the list back
    // Xt can put off the destroy callbacks until the current event is done, so the flag is read
    // only after settling.
    Settle();
    EXPECT_TRUE(ControlDestroyed);
    EXPECT_EQ(XErrors(), 0);
}

}  // namespace
