// Tables in a window: borders where the cells meet, columns aligned over rows
// of unequal texts, every cell's text inside its own box, tables in lists and
// lists in cells, and a table wider than the window scrolled across.
#include "WidgetFixture.h"

#include "htmlwidget/core/HTMLTables.h"
#include "htmlwidget/xt/HTMLView.h"

#include <string>
#include <vector>

namespace {

class TableDrawing : public WidgetFixture {
protected:
    unsigned long black() const { return BlackPixel(display_, DefaultScreen(display_)); }

    int CountIn(const std::vector<unsigned long>& all, long x, long y, long w, long h, unsigned long value) {
        const int vw = view()->core.width, vh = view()->core.height;
        int n = 0;
        for (long j = std::max(y, 0L); j < std::min(y + h, static_cast<long>(vh)); j++)
            for (long i = std::max(x, 0L); i < std::min(x + w, static_cast<long>(vw)); i++)
                if (all[static_cast<size_t>(j) * vw + i] == value) n++;
        return n;
    }

    LayoutElement* Table(int n = 0) {
        for (LayoutElement* e = hw()->html.elements; e; e = e->next)
            if (e->type == ElementTable && e->table && n-- == 0) return e;
        return nullptr;
    }

    std::vector<TableCellBox> Boxes(const LayoutElement* e) {
        std::vector<TableCellBox> boxes;
        VisitTableCells(e->table, ViewXOf(e), ViewYOf(e), LONG_MAX,
                        [&](const TableCellBox& b) { boxes.push_back(b); });
        return boxes;
    }

    // Every cell with text shows it inside its span's box and nowhere on its
    // padding of 5 pixels above (a cell narrower than its padding, whose text
    // overflows it, is passed over).
    void ExpectTextsInTheirCells(const LayoutElement* e) {
        const std::vector<unsigned long> all = ViewPixels();
        for (const TableCellBox& b : Boxes(e)) {
            if (!b.cell->has_text || b.span_width <= 10 || b.x < 0 || b.x + b.span_width > view()->core.width)
                continue;
            const long inner = b.span_height - 10;
            EXPECT_GT(CountIn(all, b.x + 1, b.y + 5, b.span_width - 1, inner, black()), 0)
                << b.cell->text << " at column " << b.column << " row " << b.row;
            EXPECT_EQ(CountIn(all, b.x + 1, b.y + 1, b.span_width - 2, 3, black()), 0) << b.cell->text;
        }
    }
};

// Columns of unequal texts: "a" beside "bbbbbbbbbb", "cccccccccc" beside "d".
const char kUnequal[] =
    "<p>Before the table.</p>"
    "<table %s><tr><td>a<td>bbbbbbbbbb<td align=left>e<tr><td>cccccccccc<td>d<td align=right>ffffff"
    "<tr><th>head<td colspan=2>spanning both</table>"
    "<p>After the table.</p>";

std::string Unequal(const char* border) {
    std::string html = kUnequal;
    html.replace(html.find("%s"), 2, border);
    return html;
}

TEST_F(TableDrawing, BorderedCellsMeetInAlignedColumnsAndRowsSideBySide) {
    const std::string html = Unequal("border");
    Make(html.c_str(), 500, 300);
    Show();
    LayoutElement* e = Table();
    ASSERT_NE(e, nullptr);
    const LayoutTable* t = e->table;
    ASSERT_EQ(t->columns, 3);
    ASSERT_EQ(t->rows, 3);
    const std::vector<unsigned long> all = ViewPixels();
    const int x0 = ViewXOf(e), y0 = ViewYOf(e);
    // Each column's left edge is one vertical line through all its rows (the
    // spanning cell's continuation draws none), and each row's top edge is
    // one line across the table.
    long cx = x0;
    for (int c = 0; c < t->columns; ++c) {
        long ry = y0;
        for (int r = 0; r < t->rows; ++r) {
            const LayoutCell& cell = TableCell(t, c, r);
            const int mid = static_cast<int>(ry + cell.assigned_height / 2);
            if (cell.continues_colspan)
                EXPECT_NE(PixelAt(static_cast<int>(cx), mid), black()) << c << "," << r;
            else
                EXPECT_EQ(PixelAt(static_cast<int>(cx), mid), black()) << c << "," << r;
            EXPECT_EQ(PixelAt(static_cast<int>(cx + cell.assigned_width / 2), static_cast<int>(ry)), black());
            ry += cell.assigned_height;
        }
        cx += TableCell(t, c, 0).assigned_width;
    }
    // The outline closes the right and bottom sides.
    EXPECT_EQ(CountIn(all, x0 + t->width, y0, 1, t->height - 1, black()), t->height - 1);
    EXPECT_EQ(CountIn(all, x0, y0 + t->height - 1, t->width + 1, 1, black()), t->width + 1);
    ExpectTextsInTheirCells(e);
    // The text after the table starts below it.
    LayoutElement* after = TextElement("After");
    ASSERT_NE(after, nullptr);
    EXPECT_GE(after->y, e->y + t->height);
    Screenshot("table-bordered");
    EXPECT_EQ(XErrors(), 0);
}

TEST_F(TableDrawing, WithoutABorderOnlyTheTextsAreDrawnInTheSameColumns) {
    const std::string html = Unequal("");
    Make(html.c_str(), 500, 300);
    Show();
    LayoutElement* e = Table();
    ASSERT_NE(e, nullptr);
    const LayoutTable* t = e->table;
    const std::vector<unsigned long> all = ViewPixels();
    // No edge: the column lines between the texts stay clear.
    long cx = ViewXOf(e);
    for (int c = 0; c < t->columns; ++c) {
        EXPECT_EQ(CountIn(all, cx, ViewYOf(e), 1, t->height, black()), 0) << c;
        cx += TableCell(t, c, 0).assigned_width;
    }
    ExpectTextsInTheirCells(e);
    Screenshot("table-plain");
    EXPECT_EQ(XErrors(), 0);
}

TEST_F(TableDrawing, ATableInAListItemAndAListInACell) {
    Make(
        "<ul><li>item before<table border><tr><td>in the item<td>x</table>item after</ul>"
        "<table border><tr><td><ul><li>listed<li>second</ul><td>beside</table>",
        500, 300);
    Show();
    LayoutElement* inner = Table(0);
    LayoutElement* outer = Table(1);
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(outer, nullptr);
    LayoutElement* item = TextElement("item before");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(inner->x, item->x);  // indented with the item's text
    EXPECT_LT(outer->x, inner->x);
    EXPECT_STREQ(TableCell(outer->table, 0, 0).text, "listed");
    ExpectTextsInTheirCells(inner);
    ExpectTextsInTheirCells(outer);
    Screenshot("table-lists");
    EXPECT_EQ(XErrors(), 0);
}

TEST_F(TableDrawing, FixtureTablesDrawTheirCellsWhereTheLayoutPutsThem) {
    const std::string html =
        "<table border><tr><td colspan=2>spans two<td rowspan=2>down<tr><td>a<td>b</table>"
        "<table border><tr><tr><td><td align=right>empty left<tr><tr><td>b</table>"
        "<table border><tr><td><table><tr><td>inner</table><td>outer</table>"
        "<table border><tr><td>" +
        std::string(60, 'w') + " " + std::string(40, 'v') +
        "<td>n<td colspan=6>ab</table>"
        "<table border><tr><td>narrow<td>" +
        std::string(30, 'x') + "</table>";
    Make(html.c_str(), 700, 500);
    Show();
    for (int n = 0; n < 4; ++n) {
        LayoutElement* e = Table(n);
        ASSERT_NE(e, nullptr) << n;
        ExpectTextsInTheirCells(e);
    }
    Screenshot("table-fixtures");
    EXPECT_EQ(XErrors(), 0);
}

TEST_F(TableDrawing, ATableWiderThanTheWindowScrollsAcross) {
    const std::string html = "<table border><tr><td>" + std::string(40, 'l') + "<td>" + std::string(40, 'r') +
                             "<tr><td>left<td>right</table>";
    Make(html.c_str(), 300, 200);
    Show();
    LayoutElement* e = Table();
    ASSERT_NE(e, nullptr);
    ASSERT_GT(e->table->width, 300);
    ASSERT_TRUE(hw()->html.use_hbar);
    ViewScrollTo(hw(), hw()->html.horizontalScrollBar, e->table->width / 2);
    Settle();
    EXPECT_GT(hw()->html.scroll_x, 0);
    // The right column's text is now in the window, at its cell.
    ExpectTextsInTheirCells(e);
    const std::vector<unsigned long> all = ViewPixels();
    const int right_edge = ViewXOf(e) + e->table->width;
    if (right_edge < view()->core.width) {
        EXPECT_GT(CountIn(all, right_edge, ViewYOf(e), 1, e->table->height - 1, black()), 0);
    }
    Screenshot("table-scrolled");
    EXPECT_EQ(XErrors(), 0);
}

}  // namespace
