// The table parser and sizing with fonts made in memory: spans and their
// continuation cells, span bounds, the two ways of sizing, cell wrapping, and
// tables that end early or are too large to make.
#include "LayoutFixture.h"

#include "htmlwidget/core/HTMLFormat.h"
#include "htmlwidget/core/HTMLLines.h"
#include "htmlwidget/core/HTMLMemoryFont.h"
#include "htmlwidget/core/HTMLParse.h"
#include "htmlwidget/core/HTMLTables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Tables : ::testing::Test {
    std::unique_ptr<FontSet> fonts = MemoryFontSet();
    LayoutRun run{*fonts};

    const LayoutTable* table(int n = 0) {
        for (const LayoutElement* e = run.hw.elements; e; e = e->next)
            if (e->type == ElementTable && n-- == 0) return e->table;
        return nullptr;
    }
    // The columns' widths as the first row has them.
    std::vector<int> widths(const LayoutTable* t) {
        std::vector<int> w;
        for (int c = 0; c < t->columns; ++c) w.push_back(TableCell(t, c, 0).assigned_width);
        return w;
    }
};

// The fixed font is 7 pixels a character, 13 high.
TEST_F(Tables, AFittingTableGivesEachColumnItsWidestTextAndEachRowItsTallestLine) {
    // 300 and 200 pixels of text in two columns: 300 + 20 < 622.
    run.layout("<table><tr><td>" + std::string(30, 'a') + "<td>" + std::string(10, 'b') + "<tr><td>" +
               std::string(10, 'c') + "<td>" + std::string(20, 'd') + "</table>");
    const LayoutTable* t = table();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(widths(t), (std::vector<int>{220, 150}));
    EXPECT_EQ(TableCell(t, 0, 1).assigned_width, 220);
    EXPECT_EQ(TableCell(t, 1, 1).assigned_height, 23);
    EXPECT_EQ(t->width, 370);
    EXPECT_EQ(t->height, 46);
    EXPECT_EQ(TableCell(t, 0, 0).line_count, 1);
}

TEST_F(Tables, AWideRowScalesTheColumnsAndWrapsTheirTexts) {
    // 763 pixels in three columns: s = 622 / 793.
    run.layout("<table><tr><td>" + std::string(50, 'a') + "<td>aaaa bbbb cccc dddd eeee ffff gggg hhhh" +
               "<td>" + std::string(10, 'c') + " " + std::string(9, 'c') + "</table>");
    const LayoutTable* t = table();
    ASSERT_NE(t, nullptr);
    const float s = 622.0f / 793.0f;
    EXPECT_EQ(widths(t), (std::vector<int>{static_cast<int>(s * 350), static_cast<int>(s * 273),
                                           static_cast<int>(s * 140)}));
    const LayoutCell& middle = TableCell(t, 1, 0);  // 214 wide
    ASSERT_EQ(middle.line_count, 2);
    EXPECT_STREQ(middle.lines[0], "aaaa bbbb cccc dddd eeee ffff");
    EXPECT_STREQ(middle.lines[1], "gggg hhhh");
    // A word as wide as its cell is broken by characters; no line is empty.
    const LayoutCell& first = TableCell(t, 0, 0);
    EXPECT_GE(first.line_count, 2);
    for (int l = 0; l < first.line_count; ++l) EXPECT_GT(std::string(first.lines[l]).size(), 0u);
    EXPECT_EQ(t->height, 13 * 2 * 1);  // the tallest cell: two lines of 13 at 90 percent
}

TEST_F(Tables, AColumnSpanSharesItsNaturalWidthBeforeTheColumnsAreSized) {
    // 98 pixels over two columns give 49 each; the row below is narrower.
    run.layout("<table><tr><td colspan=2>" + std::string(14, 'a') + "<tr><td>b<td>c</table>");
    const LayoutTable* t = table();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(TableCell(t, 0, 0).natural_width, 49);
    EXPECT_EQ(TableCell(t, 1, 0).natural_width, 49);
    EXPECT_EQ(widths(t), (std::vector<int>{59, 59}));
    int w = 0, h = 0;
    CellSpanSize(t, 0, 0, w, h);
    EXPECT_EQ(w, 118);
}

TEST_F(Tables, SpanValuesOutsideOneToAHundredCountAsOne) {
    struct Case {
        const char* mark;
        int columns, rows;
    } cases[] = {{"<td colspan=0>", 1, 1},  {"<td colspan=101>", 1, 1},
                 {"<td rowspan=-3>", 1, 1}, {"<td colspan=100>", 100, 1},
                 {"<td colspan=3x>", 3, 1}, {"<td colspan=99999999999999>", 1, 1},
                 {"<td rowspan=2>", 1, 1},  {"<td colspan=zz>", 1, 1}};
    for (const Case& c : cases) {
        run.layout(std::string("<table><tr>") + c.mark + "a</table>");
        const LayoutTable* t = table();
        ASSERT_NE(t, nullptr) << c.mark;
        EXPECT_EQ(t->columns, c.columns) << c.mark;
        EXPECT_EQ(t->rows, c.rows) << c.mark;
    }
}

TEST_F(Tables, SpanningCellsGetContinuationCellsRightAndBelow) {
    run.layout("<table><tr><th colspan=2 rowspan=3>a<td>b<tr><td>c<tr><td>d<tr><td>e<td>f<td>g</table>");
    const LayoutTable* t = table();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->columns, 3);
    ASSERT_EQ(t->rows, 4);
    std::string grid;
    for (int r = 0; r < t->rows; ++r) {
        for (int c = 0; c < t->columns; ++c) {
            const LayoutCell& cell = TableCell(t, c, r);
            grid += cell.has_text ? cell.text
                                  : (cell.continues_colspan   ? ">"
                                     : cell.continues_rowspan ? "v"
                                                              : ".");
            if (cell.header) grid += "h";
        }
        grid += "|";
    }
    // The continuation right of the header spans rows too, so it carries on
    // below as a column continuation.
    EXPECT_EQ(grid, "ah>hb|vh>hc|vh>hd|efg|");
    EXPECT_EQ(SpanRight(t, 0, 0), 1);
    EXPECT_EQ(SpanDown(t, 0, 0), 2);
}

TEST_F(Tables, ARowSpanOverAShorterRowNeverReadsPastThatRow) {
    // The middle row has one cell; the last row's later cells look above them.
    run.layout("<table><tr><td>a<td>b<td>c<tr><td rowspan=2>d<tr><td>x<td>y<td>z</table>");
    const LayoutTable* t = table();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->rows, 3);
    EXPECT_EQ(t->columns, 4);
    EXPECT_EQ(TableCell(t, 0, 2).continues_rowspan, 1);
    EXPECT_STREQ(TableCell(t, 1, 2).text, "x");
    EXPECT_STREQ(TableCell(t, 3, 2).text, "z");
    EXPECT_EQ(TableCell(t, 3, 1).has_text, 0);  // the middle row filled up at its end
}

TEST_F(Tables, ACellShowsItsFirstTextInTheFontOfTheMarksBeforeIt) {
    run.layout(
        "<table><tr><td><code>c</code> d<td><em>e</em><td>&lt;x&amp;amp;  y&gt;<th><tt>h</tt></table>");
    const LayoutTable* t = table();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(fonts->nameOf(TableCell(t, 0, 0).font), "fixed");
    EXPECT_STREQ(TableCell(t, 0, 0).text, "c");
    EXPECT_EQ(fonts->nameOf(TableCell(t, 1, 0).font), "italic");
    // Entities are decoded once, by the parser; blanks are squeezed.
    EXPECT_STREQ(TableCell(t, 2, 0).text, "<x&amp; y>");
    EXPECT_EQ(fonts->nameOf(TableCell(t, 3, 0).font), "fixedbold");
}

TEST_F(Tables, WrappingAlwaysTakesAtLeastOneCharacter) {
    HTMLMemoryFont font(11, 2, 7);
    for (int width : {0, -5, 1, 7}) {
        char** lines = nullptr;
        int count = 0, height = 0;
        EXPECT_EQ(WrapCellLines("ab cd", &font, width, height, 90, lines, count), 4) << width;
        for (int l = 0; l < count; ++l) std::free(lines[l]);
        std::free(lines);
    }
    // A long word is cut into lines of as many characters as fit; a short word
    // after it joins its last piece.
    {
        char** lines = nullptr;
        int count = 0, height = 0;
        ASSERT_EQ(WrapCellLines((std::string(25, 'x') + " yy").c_str(), &font, 70, height, 90, lines, count),
                  3);
        EXPECT_STREQ(lines[0], "xxxxxxxxxx");
        EXPECT_STREQ(lines[1], "xxxxxxxxxx");
        EXPECT_STREQ(lines[2], "xxxxx yy");
        for (int l = 0; l < count; ++l) std::free(lines[l]);
        std::free(lines);
    }
    // A limit on the height keeps the lines that fit.
    char** lines = nullptr;
    int count = 0, height = 30;
    EXPECT_EQ(WrapCellLines("aa bb cc", &font, 20, height, 0, lines, count), 2);
    EXPECT_EQ(height, 26);
    for (int l = 0; l < count; ++l) std::free(lines[l]);
    std::free(lines);
    // Vertical space of 100 percent doubles the line height.
    height = 0;
    WrapCellLines("aa bb", &font, 20, height, 100, lines, count);
    EXPECT_EQ(height, 2 * 26);
    for (int l = 0; l < count; ++l) std::free(lines[l]);
    std::free(lines);
}

TEST_F(Tables, ATableWithoutItsEndTakesTheRestOfTheDocument) {
    run.layout("before<table border><tr><td>a<td>b");
    const LayoutTable* t = table();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->columns, 2);
    EXPECT_TRUE(t->bordered);
}

TEST_F(Tables, AnEmptyTableIsAnEmptyBox) {
    run.layout("<table></table>after");
    const LayoutTable* t = table();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 0);
    EXPECT_EQ(t->height, 0);
    EXPECT_EQ(ElementTextOf(run.hw.elements->next->next), "after");
}

TEST_F(Tables, ATableWiderThanTheWindowWidensTheDocument) {
    run.layout("<table><tr><td>" + std::string(40, 'a') + "<td>" + std::string(40, 'b') + "</table>", 200);
    ASSERT_NE(table(), nullptr);
    EXPECT_EQ(table()->width, 580);
    EXPECT_EQ(run.width(), 20 + 580 + 1 + 20);
}

TEST_F(Tables, EveryLayoutFreesTheTablesItReplacesOrCutsOff) {
    // Under the leak checker: every relayout frees the records it replaces, and
    // a layout with fewer tables frees those cut off.
    run.layout("<table><tr><td>a b c<td>d</table><table><tr><td>x</table>", 400);
    for (int width : {100, 300, 800}) {
        run.relayout(width);
        ASSERT_NE(table(1), nullptr);
    }
    const std::string shorter = "<table><tr><td>only</table>";
    run.layout(shorter, 400);
    EXPECT_NE(table(0), nullptr);
    EXPECT_EQ(table(1), nullptr);
}

// A table does not depend on the width: a layout again keeps it while its
// marks, the fonts and the spacing are the same, however the elements before
// it change; a changed mark or font makes it again.
TEST_F(Tables, ALayoutAgainKeepsATableWhileItsMarksAndFontsAreUnchanged) {
    run.layout("one two three four five six seven eight nine ten <table><tr><td>a b c<td>dd</table> end",
               400);
    const LayoutTable* first = table(0);
    ASSERT_NE(first, nullptr);
    run.relayout(60);  // many more lines, and elements, before the table
    EXPECT_EQ(table(0), first);
    run.relayout(400);
    EXPECT_EQ(table(0), first);

    // New text in the same mark records, as a parse into freed records can give.
    for (mark_up* m = run.hw.html_objects; m; m = m->next())
        if (m->type == MarkText && m->text() && std::string(m->text()) == "dd") m->text()[1] = 'e';
    run.relayout(400);
    const LayoutTable* again = table(0);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, first);
    EXPECT_STREQ(TableCell(again, 1, 0).text, "de");

    HTMLMemoryFont wide(11, 3, 9);
    const HTMLFont* plain = run.hw.plainFont;
    run.hw.plainFont = &wide;
    run.relayout(400);
    ASSERT_NE(table(0), nullptr);
    EXPECT_NE(table(0), again);
    EXPECT_EQ(TableCell(table(0), 1, 0).font, &wide);
    EXPECT_EQ(TableCell(table(0), 1, 0).natural_width, 2 * 9);
    run.hw.plainFont = plain;
    run.relayout(400);
}

TEST_F(Tables, ATableOfTooManyCellsIsLeftOutAndWhatFollowsIsShown) {
    // One wide row and many short rows would make a grid of rows x columns.
    std::string html = "<table><tr>";
    for (int i = 0; i < 600; ++i) html += "<td>w";
    for (int i = 0; i < 600; ++i) html += "<tr><td>s";
    html += "</table>end";
    run.layout(html);
    EXPECT_EQ(table(), nullptr);
    std::string texts;
    for (const LayoutElement* e = run.hw.elements; e; e = e->next)
        if (e->type == ElementText) texts += ElementTextOf(e);
    EXPECT_EQ(texts, "end");
}

TEST_F(Tables, TablesInsideATableTooLargeAreNotReadAgain) {
    // Every cell begins a table of its own: the first table holds them all and
    // is too large; none of the others is parsed on its own afterwards.
    std::string html;
    for (long i = 0; i < TableMaxCells + 10; ++i) html += "<table><td>";
    html += "</table>end";
    run.layout(html);
    EXPECT_EQ(table(), nullptr);
    std::string texts;
    for (const LayoutElement* e = run.hw.elements; e; e = e->next)
        if (e->type == ElementText) texts += ElementTextOf(e);
    EXPECT_EQ(texts, "end");
}

}  // namespace
