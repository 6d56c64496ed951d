/*
 * Lays out small documents with fonts made in memory and compares the text exported from a range
 * of elements with expected strings. The fixture's helpers run the plain and the formatted export
 * over the same range, so a test can hold the two results side by side. Both go through Taken,
 * which copies the returned string and frees it. A document has to be laid out first, since the
 * helpers and the element lookup read the list that the layout leaves in the run.
 */
#include "htmlwidget/core/HTMLTextExport.h"

#include "htmlwidget/core/HTMLLines.h"
#include "LayoutFixture.h"

#include "htmlwidget/core/HTMLParse.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

constexpr int kMargin = 20;  // the layout's margins

// A file that can't be opened gives an empty string, so an absent expected file shows up as a
// mismatch. Binary mode keeps the line ends as stored, because the comparison is byte for byte.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Takes over a string the export returned; "(none)" for null.
std::string Taken(char* text) {
    if (!text) return "(none)";
    std::string s(text);
    free(text);
    return s;
}

struct TextExport : ::testing::Test {
    std::unique_ptr<FontSet> fonts = MemoryFontSet();
    // Declared after the fonts because it keeps pointers to them: members are destroyed in reverse
    // order, so the run goes first.
    LayoutRun run{*fonts};
    // The body font's width, 6 pixels here, is the unit in which the exports count indentation.
    int column() const { return run.hw.font->maxCharWidth(); }
    std::string plain(LayoutElement* s, LayoutElement* e, int sp, int ep) {
        return Taken(PlainTextOfRange(s, e, sp, ep, column(), kMargin));
    }
    std::string fancy(LayoutElement* s, LayoutElement* e, int sp, int ep) {
        return Taken(FancyTextOfRange(&run.hw, s, e, sp, ep, column(), kMargin));
    }
    // A null end element with both positions 0 asks for everything from the first element on.
    std::string plainDocument() { return plain(run.hw.elements, nullptr, 0, 0); }
    std::string fancyDocument() { return fancy(run.hw.elements, nullptr, 0, 0); }
    // The first element whose text is `text`.
    LayoutElement* textElement(const std::string& text) {
        for (LayoutElement* e = run.hw.elements; e; e = e->next)
            if (e->type == ElementText && text == ElementTextOf(e)) return e;
        // ASSERT macros can't be used in a function that returns a value, so the failure is
        // recorded and null is returned.
        ADD_FAILURE() << "no text element " << text;
        return nullptr;
    }
};

// Each fixture document against its plain (.txt) and formatted (.fancy.txt) text.
class FixtureExport : public TextExport, public ::testing::WithParamInterface<const char*> {};

TEST_P(FixtureExport, MatchesTheExpectedFiles) {
    const std::string base = std::string(VARLIN_FIXTURES) + "/textexport/" + GetParam();
    run.layout(ReadFile(base + ".html"), 400);
    EXPECT_EQ(plainDocument(), ReadFile(base + ".txt")) << run.dump();
    EXPECT_EQ(fancyDocument(), ReadFile(base + ".fancy.txt")) << run.dump();
}

INSTANTIATE_TEST_SUITE_P(Documents, FixtureExport,
                         ::testing::Values("lists", "pre", "headings", "rules", "anchors"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(TextExport, EmptyDocumentExportsAsNone) {
    run.layout("", 400);
    EXPECT_EQ(plain(nullptr, nullptr, 0, 0), "(none)");
    EXPECT_EQ(fancy(nullptr, nullptr, 0, 0), "(none)");
    EXPECT_EQ(plainDocument(), fancyDocument());
}

TEST_F(TextExport, WithinOneTextElementBothEndsAreIncluded) {
    run.layout("<ul><li>abcdefgh</ul>", 400);
    LayoutElement* e = textElement("abcdefgh");
    // Positions count from 0 and the end position is included: 2 to 5 takes c, d, e and f.
    EXPECT_EQ(plain(e, e, 2, 5), "cdef");
    EXPECT_EQ(fancy(e, e, 2, 5), "cdef");
    // Given backwards, the ends are swapped.
    EXPECT_EQ(plain(e, e, 5, 2), "cdef");
    EXPECT_EQ(fancy(e, e, 5, 2), "cdef");
}

TEST_F(TextExport, SelectionFromAListItemsFirstCharacterTakesItsBullet) {
    run.layout("<ul><li>one<li>two</ul>after", 400);
    LayoutElement* one = textElement("one");
    LayoutElement* after = textElement("after");
    // (38 - 20) / 6 = 3 columns: a blank, then the bullet.
    EXPECT_EQ(fancy(one, after, 0, 4), " o one\n o two\n\nafter");
    // Plain text has no bullets: the second item keeps its three columns as blanks, while the
    // first line starts directly with the selected text.
    EXPECT_EQ(plain(one, after, 0, 4), "one\n   two\n\nafter");
    // From the middle of a line: no indentation, no bullet.
    EXPECT_EQ(fancy(one, after, 1, 1), "ne\n o two\n\naf");
    // Backwards gives the same text.
    EXPECT_EQ(fancy(after, one, 4, 0), " o one\n o two\n\nafter");
}

TEST_F(TextExport, SelectionWithoutALineEndIsNotIndented) {
    run.layout("<ul><li>one</ul>", 400);
    LayoutElement* one = textElement("one");
    // Unlike the selection above, this one stops before the line end, so even from the first
    // character it gets no bullet.
    EXPECT_EQ(fancy(one, one, 0, 2), "one");
}

TEST_F(TextExport, UnfinishedHeadingLineIsUnderlined) {
    run.layout("<h1>Title</h1>", 400);
    LayoutElement* title = textElement("Title");
    EXPECT_EQ(fancy(title, title, 0, 4), "Title\n*****");
    // The underline is as long as the selected part, not the heading: three characters give three
    // stars.
    EXPECT_EQ(fancy(title, title, 1, 3), "itl\n***");
    EXPECT_EQ(plain(title, title, 0, 4), "Title");
}

TEST_F(TextExport, InternalElementsAreSkipped) {
    run.layout("one<p>two", 400);
    for (LayoutElement* e = run.hw.elements; e; e = e->next)
        if (e->type == ElementText && e->text && std::string(ElementTextOf(e)) == "one") e->internal = 1;
    // The line ends around the hidden text are still exported, which leaves the two leading
    // newlines.
    EXPECT_EQ(plainDocument(), "\n\ntwo\n");
    EXPECT_EQ(fancyDocument(), "\n\ntwo\n");
}

TEST(PreformattedWidth, CountsTheWidestLineWithTabsExpanded) {
    auto fonts = MemoryFontSet();
    LayoutRun run(*fonts);
    // A tab to column 8, then 72 more: 80 columns; the fixed font is 7 wide.
    const std::string widest = "ab\t" + std::string(72, 'x');
    // The paragraph of 200 characters is wider than the preformatted text but lies outside it, so
    // it must not count. The result, 560 pixels, may also exceed the layout width of 400.
    run.layout("<pre>short\n" + widest + "\nend</pre><p>" + std::string(200, 'y'), 400);
    EXPECT_EQ(PreformattedWidth(&run.hw, run.hw.html_objects), 80 * 7);
}

}  // namespace
