// Table records of table elements: the marks from a TABLE start mark to its
// end become a grid of cells, with continuation cells completing row and column
// spans, sized for a fixed available width. Each cell shows the first text run
// after its TD or TH mark, in one font. Nothing here knows X: the cells' fonts
// are formatter fonts, and the geometry the View draws is computed here too.
#pragma once

#include <cstddef>

#include "htmlwidget/core/HTMLInstance.h"

struct mark_up;

struct LayoutCell {
    int colspan;
    int rowspan;
    unsigned char continues_rowspan;
    unsigned char continues_colspan;
    int align;  // 3 left, 4 center, 5 right
    int natural_width;
    int natural_height;
    int assigned_width;
    int assigned_height;
    unsigned char header;
    int has_text;
    char* text;
    const HTMLFont* font;
    char** lines;
    int line_count;
};

struct LayoutTable {
    unsigned char bordered;
    int width;
    int height;
    int columns;
    int rows;
    LayoutCell* cells;  // rows x columns, row by row
    // What the table was made from: its TABLE mark, the marks up to its end
    // (types, end flags and texts, one after another, heap), and the fonts and
    // spacing it was sized with. A table does not depend on the widget's width,
    // so a layout again keeps it while all of these are the same.
    const mark_up* source_mark;
    char* source;
    std::size_t source_size;
    const HTMLFont* source_fonts[6];
    int source_percent;
};

enum CellAlign { CellAlignLeft = 3, CellAlignCenter = 4, CellAlignRight = 5 };

// Every table is sized for this width, whatever the widget's width.
constexpr int TableAvailableWidth = 622;
// Span values outside 1 .. TableMaxSpan count as 1.
constexpr int TableMaxSpan = 100;
// A table of more cells than this (continuation and filling cells included) is
// not made, and shows nothing.
constexpr long TableMaxCells = 250000;

// The table of the TABLE start mark at *position, or null. The position is left
// on the table's end mark, or null when the list ends first, also when the
// table cannot be made (too many cells, or no memory).
LayoutTable* ParseTable(HTMLPart* hw, mark_up** position);
// Frees a table with its cells' texts and lines; null is accepted.
void FreeLayoutTable(LayoutTable* table);
// True when `table` was made from the marks at *position as they are now, with
// the widget's fonts and spacing as they are now; the position is then left
// where ParseTable leaves it.
bool TableStillMatches(HTMLPart* hw, const LayoutTable* table, mark_up** position);

// A cell with the defaults of a new cell.
LayoutCell NewCell();
// Sizes the grid for `available` pixels: natural sizes, spans shared, then
// column widths and row heights, the cells' texts broken into lines.
void SizeTable(HTMLPart* hw, LayoutTable* table, int available);
// Breaks `text` into lines no wider than `width` where words allow (a word at
// least as wide is broken by characters, and every line takes at least one
// character); `height` > 0 limits the lines kept, and becomes their height.
// The lines are heap strings in a heap array; returns their count.
int WrapCellLines(const char* text, const HTMLFont* font, int width, int& height, int percent, char**& lines,
                  int& line_count);

LayoutCell& TableCell(LayoutTable* table, int column, int row);
const LayoutCell& TableCell(const LayoutTable* table, int column, int row);
// Continuation cells directly right of, or below, a cell.
int SpanRight(const LayoutTable* table, int column, int row);
int SpanDown(const LayoutTable* table, int column, int row);
// The size of a cell together with its continuation cells.
void CellSpanSize(const LayoutTable* table, int column, int row, int& width, int& height);

// Where a table drawn with its top left corner at (x0, y0) puts a cell: the
// cell's own box (x, y, its assigned width, the row's height) and the box its
// text is placed in (the cell with its continuation cells).
struct TableCellBox {
    const LayoutCell* cell;
    int column, row;
    long x, y, width, height;
    long span_width, span_height;
};
// Calls visit(box) for every cell, row by row, of the rows that begin at or
// above `bottom` (a row above the View may still span down into it).
template <typename Visit>
void VisitTableCells(const LayoutTable* table, long x0, long y0, long bottom, Visit&& visit);

// The left end and baseline of line `line` of a cell whose text box is the
// span box of `box`.
struct CellLinePlace {
    long x, baseline;
};
CellLinePlace PlaceCellLine(const TableCellBox& box, int line);

template <typename Visit>
void VisitTableCells(const LayoutTable* table, long x0, long y0, long bottom, Visit&& visit) {
    if (!table || !table->cells) return;
    long y = y0;
    for (int r = 0; r < table->rows && y <= bottom; ++r) {
        const long rh = TableCell(table, 0, r).assigned_height;
        long cx = x0;
        for (int c = 0; c < table->columns; ++c) {
            const LayoutCell& cell = TableCell(table, c, r);
            int sw = 0, sh = 0;
            CellSpanSize(table, c, r, sw, sh);
            visit(TableCellBox{&cell, c, r, cx, y, cell.assigned_width, rh, sw, sh});
            cx += cell.assigned_width;
        }
        y += rh;
    }
}
