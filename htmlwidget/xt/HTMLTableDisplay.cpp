/*
 * Paints the table of one layout element into the View window, turning document positions into
 * window positions by subtracting the scroll offsets. DrawTable drops a table that lies wholly out
 * of sight, sets up the widget's draw_gc once, draws the outline, and lets VisitTableCells hand it
 * the placed cells. A TablePainter on the stack carries the window, GC and View size through these
 * steps, and its methods skip or cut what cannot show before a request goes out. The attributes
 * set on the GC stay in force after the call.
 */
#include "htmlwidget/xt/HTMLTableDisplay.h"

#include "htmlwidget/xt/HTMLWidgetP.h"
#include "htmlwidget/core/HTMLTables.h"

#include <algorithm>
#include <cstring>

namespace {

// X coordinates are 16 bits on the wire: lines are cut to the View (with a
// pixel to spare) before they are sent, and text is sent only where it can show.
constexpr long kMaxCoord = 32767;

// The limit is symmetric: 40000 becomes 32767 and -40000 becomes -32767.
int Coord(long v) { return static_cast<int>(std::clamp(v, -kMaxCoord, kMaxCoord)); }

struct TablePainter {
    HTMLWidget hw;
    Display* display;
    Window window;
    GC gc;
    long view_width, view_height;

    // Meant for horizontal and vertical lines: cutting each end by itself would change the slope
    // of a slanted one. With a view_width of 600, an edge from -50 to 900 is sent as -1 to 601, so
    // both cut ends fall just outside the window.
    void line(long x0, long y0, long x1, long y1) const {
        if (std::max(x0, x1) < -1 || std::min(x0, x1) > view_width + 1) return;
        if (std::max(y0, y1) < -1 || std::min(y0, y1) > view_height + 1) return;
        const auto cut = [](long v, long limit) { return std::clamp(v, -1L, limit + 1); };
        XDrawLine(display, window, gc, Coord(cut(x0, view_width)), Coord(cut(y0, view_height)),
                  Coord(cut(x1, view_width)), Coord(cut(y1, view_height)));
    }

    // The outline; when it does not fit the server's coordinates, its four
    // edges, each cut to the View.
    void outline(long x, long y, long w, long h) const {
        // The sizes become unsigned below, where a negative one would turn huge; a bordered table
        // of height 0 arrives here with h at -1.
        if (w < 0 || h < 0) return;
        if (x >= -kMaxCoord && y >= -kMaxCoord && x + w <= kMaxCoord && y + h <= kMaxCoord) {
            XDrawRectangle(display, window, gc, Coord(x), Coord(y), static_cast<unsigned>(w),
                           static_cast<unsigned>(h));
            return;
        }
        line(x, y, x + w, y);
        line(x, y + h, x + w, y + h);
        line(x, y, x, y + h);
        line(x + w, y, x + w, y + h);
    }

    void cellLines(const TableCellBox& box) const {
        const LayoutCell& cell = *box.cell;
        if (!cell.has_text || !cell.font) return;
        auto* font = static_cast<XFontStruct*>(cell.font->native());
        if (!font) return;
        // A line above or below the View costs its place only: it is measured,
        // and the font set, only for the lines that may show.
        bool font_set = false;
        for (int l = 0; l < cell.line_count; ++l) {
            const CellLinePlace p = PlaceCellLine(box, l);
            if (p.baseline - font->max_bounds.ascent > view_height ||
                p.baseline + font->max_bounds.descent < 0)
                continue;
            const char* text = cell.lines[l];
            const long n = static_cast<long>(std::strlen(text));
            const long width = cell.font->textWidth(text, n);
            // A string cannot be cut like a line, so one that leaves the coordinate range is left
            // out whole.
            if (p.x > view_width || p.x + width < 0 || p.x < -kMaxCoord || p.x + width > kMaxCoord) continue;
            if (!font_set) {
                XSetFont(display, gc, font->fid);
                font_set = true;
            }
            XDrawString(display, window, gc, Coord(p.x), Coord(p.baseline), text, static_cast<int>(n));
        }
    }
};

}  // namespace

void DrawTable(HTMLWidget hw, LayoutElement* e) {
    const LayoutTable* table = e->table;
    if (!table || !XtIsRealized(hw->html.view)) return;
    TablePainter paint{hw,
                       XtDisplay(hw->html.view),
                       XtWindow(hw->html.view),
                       hw->html.draw_gc,
                       hw->html.view_width,
                       hw->html.view_height};
    const long x0 = static_cast<long>(e->x) - hw->html.scroll_x;
    const long y0 = static_cast<long>(e->y) - hw->html.scroll_y;
    if (x0 > paint.view_width || y0 > paint.view_height || x0 + table->width < 0 || y0 + table->height < 0)
        return;
    XSetLineAttributes(paint.display, paint.gc, 1, LineSolid, CapButt, JoinBevel);
    XSetForeground(paint.display, paint.gc, e->fg);
    XSetBackground(paint.display, paint.gc, e->bg);
    if (table->bordered) paint.outline(x0, y0, table->width, table->height - 1);
    VisitTableCells(table, x0, y0, paint.view_height + 1, [&](const TableCellBox& box) {
        if (box.x > paint.view_width + 1 || box.x + box.span_width < -1) return;
        if (table->bordered) {
            // A cell that continues a span omits the edge it shares with the cell before it, so no
            // line crosses the spanned area.
            if (!box.cell->continues_rowspan) paint.line(box.x, box.y, box.x + box.width, box.y);
            if (!box.cell->continues_colspan) paint.line(box.x, box.y, box.x, box.y + box.height);
        }
        paint.cellLines(box);
    });
}
