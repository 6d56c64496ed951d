#include "htmlwidget/core/HTMLTables.h"

#include "htmlwidget/core/HTMLFont.h"
#include "htmlwidget/core/HTMLMemory.h"
#include "htmlwidget/core/HTMLParse.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Sizes of the document can add up past an int; they are kept within this.
constexpr long long MaxTableSize = INT_MAX / 4;

int BoundSize(long long v) { return static_cast<int>(std::clamp<long long>(v, 0, MaxTableSize)); }

// A cell of one line shows its text itself as that line.
void FreeCellContents(LayoutCell& cell) {
    for (int l = 0; l < cell.line_count; ++l)
        if (cell.lines[l] != cell.text) std::free(cell.lines[l]);
    std::free(cell.lines);
    cell.lines = nullptr;
    cell.line_count = 0;
    std::free(cell.text);
    cell.text = nullptr;
}

// The rows of a table being read. Each cell is kept as its spans and flags
// alone, and the cells of TD and TH marks (with their texts and fonts) beside
// them: the cells that continue spans, which can be most of a table, cost
// little until the grid is made. Rows lie one after another in one array. The
// arrays are kept from table to table, so that a page of many tables, or the
// same tables laid out again, does not allocate them each time.
struct PendingCell {
    int colspan;
    int rowspan;
    unsigned char continues_rowspan;
    unsigned char continues_colspan;
    unsigned char header;
    int real;  // index of the TD or TH cell in `real`, or -1
};

// What a TD or TH cell has of its own beyond its spans.
struct RealCell {
    char* text;
    const HTMLFont* font;
    int align;
    int has_text;
};

struct PendingRows {
    std::vector<PendingCell> cells;
    std::vector<std::size_t> row_starts;
    std::vector<RealCell> real;
    long count = 0;

    void start() {
        cells.clear();
        row_starts.assign(1, 0);
        real.clear();
        count = 0;
    }
    // The texts of cells the grid did not take.
    void finish() {
        for (RealCell& cell : real) std::free(cell.text);
        real.clear();
        // The spans of the largest table that can be made take a few MB and are
        // kept; so are the cells of up to 65536 TD marks.
        if (real.capacity() > (std::size_t{1} << 16)) std::vector<RealCell>().swap(real);
    }
    std::size_t rows() const { return row_starts.size(); }
    std::size_t rowBegin(std::size_t r) const { return row_starts[r]; }
    std::size_t rowEnd(std::size_t r) const {
        return r + 1 < row_starts.size() ? row_starts[r + 1] : cells.size();
    }
    std::size_t rowSize(std::size_t r) const { return rowEnd(r) - rowBegin(r); }
    void newRow() { row_starts.push_back(cells.size()); }
    bool append(const PendingCell& cell) {
        if (++count > TableMaxCells) return false;
        cells.push_back(cell);
        return true;
    }
};

PendingCell Filler() { return PendingCell{1, 1, 0, 0, 0, -1}; }

// The marks a table is made from, as its source records them, in a buffer
// that the table takes over.
class SourceBuffer {
public:
    SourceBuffer() = default;
    SourceBuffer(const SourceBuffer&) = delete;
    SourceBuffer& operator=(const SourceBuffer&) = delete;
    ~SourceBuffer() { std::free(data_); }

    // A mark: type, end flag, and its start and text strings, each a presence
    // byte and its characters with the terminator.
    void append(const mark_up* m) {
        const std::size_t start = m->start() ? std::strlen(m->start()) + 1 : 0;
        const std::size_t text = m->text() ? std::strlen(m->text()) + 1 : 0;
        char* p = grow(sizeof(int) + 3 + start + text);
        std::memcpy(p, &m->type, sizeof(int));
        p += sizeof(int);
        *p++ = static_cast<char>(m->end_tag_flag != 0);
        *p++ = m->start() ? '\1' : '\0';
        if (start) std::memcpy(p, m->start(), start);
        p += start;
        *p++ = m->text() ? '\1' : '\0';
        if (text) std::memcpy(p, m->text(), text);
    }
    void appendByte(char c) { *grow(1) = c; }
    std::size_t size() const { return size_; }
    char* release() {
        char* data = data_;
        data_ = nullptr;
        size_ = capacity_ = 0;
        return data;
    }

private:
    char* grow(std::size_t n) {
        if (capacity_ - size_ < n) {
            const std::size_t capacity = std::max(2 * capacity_, size_ + n + 256);
            char* data = static_cast<char*>(std::realloc(data_, capacity));
            if (!data) throw std::bad_alloc();
            data_ = data;
            capacity_ = capacity;
        }
        char* p = data_ + size_;
        size_ += n;
        return p;
    }
    char* data_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0;
};

// Compares mark `m` with the source at `at`, moving `at` past it; false when
// they differ.
bool MatchSource(const char*& at, const char* end, const mark_up* m) {
    if (static_cast<std::size_t>(end - at) < sizeof(int) + 1) return false;
    int type;
    std::memcpy(&type, at, sizeof(int));
    if (type != m->type || at[sizeof(int)] != static_cast<char>(m->end_tag_flag != 0)) return false;
    at += sizeof(int) + 1;
    for (const char* text : {m->start(), m->text()}) {
        if (at == end || *at != (text ? '\1' : '\0')) return false;
        ++at;
        if (!text) continue;
        const std::size_t n = std::strlen(text) + 1;
        if (static_cast<std::size_t>(end - at) < n || std::memcmp(at, text, n) != 0) return false;
        at += n;
    }
    return true;
}

void NoteSourceFonts(HTMLPart* hw, const HTMLFont* (&fonts)[6]) {
    const HTMLFont* now[6] = {hw->font,     hw->plainFont, hw->italicFont,
                              hw->boldFont, hw->fixedFont, hw->plainboldFont};
    std::copy(std::begin(now), std::end(now), fonts);
}

// The decimal value of a span attribute; 1 when absent or outside 1 .. 100.
int SpanValue(const char* mark_text, const char* mark_name, const char* attribute) {
    char* value = MarkAttributeValue(mark_text, mark_name, attribute);
    if (!value) return 1;
    errno = 0;
    const long n = std::strtol(value, nullptr, 10);
    std::free(value);
    return errno == 0 && n >= 1 && n <= TableMaxSpan ? static_cast<int>(n) : 1;
}

int AlignValue(const char* mark_text, const char* mark_name) {
    char* value = MarkAttributeValue(mark_text, mark_name, "align");
    int align = CellAlignCenter;
    if (value && NoCaseEqual(value, "left"))
        align = CellAlignLeft;
    else if (value && NoCaseEqual(value, "right"))
        align = CellAlignRight;
    std::free(value);
    return align;
}

// Adds the continuation cells the current row needs at its end: one below a
// cell of the row above that spans further down (only where that row has a
// cell at this column), then those right of a last cell spanning columns.
// False when nothing was added; `failed` is set when the table grew too large.
bool InsertSpanFillers(PendingRows& pending, int& cell_count, bool& failed) {
    const std::size_t row = pending.rows() - 1;
    bool added = false;
    if (row > 0) {
        const std::size_t above = row - 1;
        if (cell_count >= 0 && static_cast<std::size_t>(cell_count) < pending.rowSize(above)) {
            const PendingCell up = pending.cells[pending.rowBegin(above) + cell_count];
            if (up.rowspan > 1) {
                PendingCell filler = Filler();
                filler.rowspan = up.rowspan - 1;
                filler.continues_rowspan = 1;
                filler.continues_colspan = up.continues_colspan;
                filler.header = up.header;
                if (!pending.append(filler)) {
                    failed = true;
                    return false;
                }
                ++cell_count;
                added = true;
            }
        }
    }
    while (pending.rowSize(row) > 0 && pending.cells.back().colspan > 1) {
        const PendingCell last = pending.cells.back();
        PendingCell filler = Filler();
        filler.colspan = last.colspan - 1;
        filler.continues_colspan = 1;
        filler.header = last.header;
        if (last.rowspan > 1) filler.rowspan = last.rowspan;
        if (!pending.append(filler)) {
            failed = true;
            return false;
        }
        ++cell_count;
        added = true;
    }
    return added;
}

bool IsTableMark(int type) {
    return type == MarkTable || type == MarkTableRow || type == MarkTableData || type == MarkTableHeader;
}

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool AllBlank(const char* text) {
    for (; *text; ++text)
        if (!IsBlank(*text)) return false;
    return true;
}

// The cell's font from the marks between its mark and its text, and the text:
// the first run after the mark that holds more than white space, its blanks
// squeezed. False when the copy cannot be made.
bool CellFontAndText(HTMLPart* hw, LayoutCell& cell, mark_up* mark) {
    cell.font = hw->plainFont;
    mark_up* m = mark->next();
    for (; m; m = m->next()) {
        if (m->type == MarkText) {
            if (m->text() && !AllBlank(m->text())) break;
            continue;
        }
        if (IsTableMark(m->type)) break;
        if (m->end_tag_flag) continue;
        switch (m->type) {
            case MarkItalic:
            case MarkEmphasis:
            case MarkVariable:
                cell.font = hw->italicFont;
                break;
            case MarkAnchor:
            case MarkBold:
            case MarkStrong:
                cell.font = hw->boldFont;
                break;
            case MarkTypewriter:
            case MarkCode:
            case MarkSample:
            case MarkKeyboard:
                cell.font = hw->fixedFont;
                break;
            default:
                break;
        }
    }
    if (cell.header) cell.font = hw->plainboldFont;
    if (!cell.font) cell.font = hw->font;
    if (!m || m->type != MarkText || !cell.font) return true;
    cell.text = HTMLCopyOrReport(m->text(), nullptr);
    if (!cell.text) return false;
    SqueezeBlanks(cell.text);
    cell.has_text = 1;
    return true;
}

LayoutTable* BuildCellGrid(PendingRows& pending, bool bordered) {
    const std::size_t rows = pending.rows();
    std::size_t columns = 0;
    for (std::size_t r = 0; r < rows; ++r) columns = std::max(columns, pending.rowSize(r));
    if (static_cast<long double>(columns) * rows > TableMaxCells) return nullptr;
    auto* table = static_cast<LayoutTable*>(HTMLZeroAllocOrReport(1, sizeof(LayoutTable), nullptr));
    if (!table) return nullptr;
    table->bordered = bordered ? 1 : 0;
    table->columns = static_cast<int>(columns);
    table->rows = static_cast<int>(rows);
    if (columns > 0) {
        table->cells =
            static_cast<LayoutCell*>(HTMLZeroAllocOrReport(columns * rows, sizeof(LayoutCell), nullptr));
        if (!table->cells) {
            std::free(table);
            return nullptr;
        }
    }
    LayoutCell* out = table->cells;
    for (std::size_t r = 0; r < rows; ++r) {
        const std::size_t begin = pending.rowBegin(r), size = pending.rowSize(r);
        for (std::size_t c = 0; c < columns; ++c) {
            LayoutCell cell = NewCell();
            if (c < size) {
                const PendingCell& p = pending.cells[begin + c];
                cell.colspan = p.colspan;
                cell.rowspan = p.rowspan;
                cell.continues_rowspan = p.continues_rowspan;
                cell.continues_colspan = p.continues_colspan;
                cell.header = p.header;
                if (p.real >= 0) {
                    // The grid takes the cell's text over.
                    RealCell& real = pending.real[p.real];
                    cell.text = real.text;
                    cell.font = real.font;
                    cell.align = real.align;
                    cell.has_text = real.has_text;
                    real.text = nullptr;
                }
            }
            *out++ = cell;
        }
    }
    return table;
}

// Passes white space from `pos`; the word then runs to the next white space.
// False when only white space is left.
bool CellNextWord(const char* text, std::size_t& pos, std::size_t end, std::size_t& word_start) {
    while (pos < end && IsBlank(text[pos])) ++pos;
    if (pos >= end) return false;
    word_start = pos;
    while (pos < end && !IsBlank(text[pos])) ++pos;
    return true;
}

int FontHeight(const HTMLFont* font) { return font ? font->maxAscent() + font->maxDescent() : 0; }

// Gives every cell of each column span, then of each row span, an equal share of
// what `size` holds for the cell that starts it.
void ShareSpans(LayoutTable* t, int LayoutCell::*width, int LayoutCell::*height) {
    for (int r = 0; r < t->rows; ++r)
        for (int c = 0; c < t->columns;) {
            const int d = SpanRight(t, c, r);
            if (d > 0) {
                const int share = TableCell(t, c, r).*width / (d + 1);
                for (int k = 0; k <= d; ++k) TableCell(t, c + k, r).*width = share;
            }
            c += d + 1;
        }
    for (int c = 0; c < t->columns; ++c)
        for (int r = 0; r < t->rows;) {
            const int d = SpanDown(t, c, r);
            if (d > 0) {
                const int share = TableCell(t, c, r).*height / (d + 1);
                for (int k = 0; k <= d; ++k) TableCell(t, c, r + k).*height = share;
            }
            r += d + 1;
        }
}

bool OneLineOfText(LayoutCell& cell) {
    if (!cell.has_text) return true;
    cell.lines = static_cast<char**>(HTMLZeroAllocOrReport(1, sizeof(char*), "Out of Memory\n"));
    if (!cell.lines) return false;
    cell.lines[0] = cell.text;
    cell.line_count = 1;
    return true;
}

}  // namespace

LayoutCell NewCell() {
    LayoutCell cell{};
    cell.colspan = 1;
    cell.rowspan = 1;
    cell.align = CellAlignCenter;
    cell.natural_width = 30;
    cell.natural_height = 20;
    return cell;
}

LayoutCell& TableCell(LayoutTable* table, int column, int row) {
    return table->cells[static_cast<std::size_t>(row) * table->columns + column];
}

const LayoutCell& TableCell(const LayoutTable* table, int column, int row) {
    return table->cells[static_cast<std::size_t>(row) * table->columns + column];
}

int SpanRight(const LayoutTable* table, int column, int row) {
    int n = 0;
    for (int c = column + 1; c < table->columns && TableCell(table, c, row).continues_colspan; ++c) ++n;
    return n;
}

int SpanDown(const LayoutTable* table, int column, int row) {
    int n = 0;
    for (int r = row + 1; r < table->rows && TableCell(table, column, r).continues_rowspan; ++r) ++n;
    return n;
}

void CellSpanSize(const LayoutTable* table, int column, int row, int& width, int& height) {
    const LayoutCell& cell = TableCell(table, column, row);
    long long w = cell.assigned_width, h = cell.assigned_height;
    for (int c = column + 1; c < table->columns && TableCell(table, c, row).continues_colspan; ++c)
        w += TableCell(table, c, row).assigned_width;
    for (int r = row + 1; r < table->rows && TableCell(table, column, r).continues_rowspan; ++r)
        h += TableCell(table, column, r).assigned_height;
    width = BoundSize(w);
    height = BoundSize(h);
}

int WrapCellLines(const char* text, const HTMLFont* font, int width, int& height, int percent, char**& lines,
                  int& line_count) {
    lines = nullptr;
    line_count = 0;
    if (!text || !font) {
        height = 0;
        return 0;
    }
    const std::size_t n = std::strlen(text);
    std::vector<std::string> made;
    const bool built = HTMLReportingAllocation("Out of Memory\n", false, [&] {
        if (font->textWidth(text, n) < width) {
            made.emplace_back(text, n);
            return true;
        }
        const long long blank = font->textWidth(" ", 1);
        std::string line;
        long long used = 0;
        auto finish = [&] {
            if (!line.empty()) made.push_back(line);
            line.clear();
        };
        std::size_t pos = 0, start = 0;
        while (CellNextWord(text, pos, n, start)) {
            // The word is measured once; what is left of it after a break by
            // characters is known by the widths taken, so that a long word is
            // broken in time linear in its length.
            long long word = font->textWidth(text + start, pos - start);
            while (start < pos) {
                if (used + blank + word < width) {
                    if (!line.empty()) {
                        line += ' ';
                        used += blank;
                    }
                    line.append(text + start, pos - start);
                    used += word;
                    break;
                }
                finish();
                if (word < width) {
                    line.assign(text + start, pos - start);
                    used = word;
                    break;
                }
                // A word as wide as the cell or wider: as many characters as
                // stay within the width (a line never crosses into the next
                // cell), and never none, so that a cell of no width still gets
                // through its text. They are the line so far; the rest of the
                // word follows as a word of its own.
                std::size_t k = start;
                long long taken = font->textWidth(text + k++, 1);
                for (; k < pos; ++k) {
                    const long long next = font->textWidth(text + k, 1);
                    if (taken + next > width) break;
                    taken += next;
                }
                line.assign(text + start, k - start);
                used = taken;
                word = std::max(word - taken, 0LL);
                start = k;
            }
        }
        finish();
        return true;
    });
    if (!built) made.clear();
    const int factor = std::clamp(1 + percent / 100, 1, 10);
    const long long line_height = static_cast<long long>(FontHeight(font)) * factor;
    std::size_t count = made.size();
    if (height > 0)
        while (count > 0 && height < line_height * static_cast<long long>(count)) --count;
    made.resize(count);
    if (count > 0) {
        lines = static_cast<char**>(HTMLZeroAllocOrReport(count, sizeof(char*), "Out of Memory\n"));
        bool copied = lines != nullptr;
        for (std::size_t i = 0; copied && i < count; ++i) {
            lines[i] = HTMLCopyOrReport(made[i], "Out of Memory\n");
            copied = lines[i] != nullptr;
        }
        if (!copied) {
            if (lines)
                for (std::size_t i = 0; i < count; ++i) std::free(lines[i]);
            std::free(lines);
            lines = nullptr;
            count = 0;
        }
    }
    line_count = static_cast<int>(count);
    height = BoundSize(line_height * static_cast<long long>(count));
    return line_count;
}

void SizeTable(HTMLPart* hw, LayoutTable* t, int available) {
    if (!t || !t->cells) return;
    long long widest_row = 0;
    for (int r = 0; r < t->rows; ++r) {
        long long sum = 0;
        for (int c = 0; c < t->columns; ++c) {
            LayoutCell& cell = TableCell(t, c, r);
            if (cell.has_text) {
                cell.natural_width = BoundSize(cell.font->textWidth(cell.text, std::strlen(cell.text)));
                cell.natural_height = FontHeight(cell.font);
            } else {
                cell.natural_width = 0;
            }
            sum += cell.natural_width;
        }
        widest_row = std::max(widest_row, sum);
    }
    ShareSpans(t, &LayoutCell::natural_width, &LayoutCell::natural_height);

    std::vector<int> widest(t->columns, 0);
    for (int r = 0; r < t->rows; ++r)
        for (int c = 0; c < t->columns; ++c)
            widest[c] = std::max(widest[c], TableCell(t, c, r).natural_width);

    const long long needed = widest_row + 10LL * t->columns;
    if (needed < available) {
        std::vector<int> tallest(t->rows, 0);
        for (int r = 0; r < t->rows; ++r)
            for (int c = 0; c < t->columns; ++c)
                tallest[r] = std::max(tallest[r], TableCell(t, c, r).natural_height);
        for (int r = 0; r < t->rows; ++r)
            for (int c = 0; c < t->columns; ++c) {
                LayoutCell& cell = TableCell(t, c, r);
                cell.assigned_width = widest[c] + 10;
                cell.assigned_height = BoundSize(tallest[r] + 10LL);
                OneLineOfText(cell);
            }
    } else {
        const float scale = static_cast<float>(available) / static_cast<float>(needed);
        for (int c = 0; c < t->columns; ++c)
            for (int r = 0; r < t->rows; ++r) {
                LayoutCell& cell = TableCell(t, c, r);
                cell.assigned_width = static_cast<int>(scale * widest[c]);
                int wrap = cell.assigned_width;
                for (int k = 1; k < cell.colspan && c + k < t->columns; ++k)
                    wrap = BoundSize(static_cast<long long>(scale * widest[c + k] + wrap));
                int height = 0;
                WrapCellLines(cell.has_text ? cell.text : nullptr, cell.font, wrap, height,
                              hw->percentVerticalSpace, cell.lines, cell.line_count);
                cell.assigned_height = height;
            }
        ShareSpans(t, &LayoutCell::assigned_width, &LayoutCell::assigned_height);
        for (int r = 0; r < t->rows; ++r) {
            int tallest = 0;
            for (int c = 0; c < t->columns; ++c)
                tallest = std::max(tallest, TableCell(t, c, r).assigned_height);
            for (int c = 0; c < t->columns; ++c) TableCell(t, c, r).assigned_height = tallest;
        }
        for (int c = 0; c < t->columns; ++c) {
            int widest_assigned = 0;
            for (int r = 0; r < t->rows; ++r)
                widest_assigned = std::max(widest_assigned, TableCell(t, c, r).assigned_width);
            for (int r = 0; r < t->rows; ++r) TableCell(t, c, r).assigned_width = widest_assigned;
        }
    }
    long long width = 0, height = 0;
    for (int c = 0; c < t->columns; ++c) width += TableCell(t, c, 0).assigned_width;
    for (int r = 0; r < t->rows; ++r) height += TableCell(t, 0, r).assigned_height;
    t->width = BoundSize(width);
    t->height = BoundSize(height);
}

LayoutTable* ParseTable(HTMLPart* hw, mark_up** position) {
    mark_up* start = position ? *position : nullptr;
    if (!start || start->type != MarkTable || start->end_tag_flag || !start->start()) return nullptr;
    // The marks up to the end are the table's whether or not it can be made, so
    // that none of them is read as a table again. The marks are read once: the
    // walk that reads the cells finds the end, and a table given up on the way
    // passes over the rest.
    auto is_end = [](const mark_up* m) { return m->type == MarkTable && m->end_tag_flag; };
    mark_up* m = start->next();
    struct SetPosition {
        mark_up** position;
        mark_up*& m;
        bool (*is_end)(const mark_up*);
        ~SetPosition() {
            while (m && !is_end(m)) m = m->next();
            *position = m;
        }
    } set_position{position, m, +is_end};
    return HTMLReportingAllocation<LayoutTable*>(nullptr, nullptr, [&]() -> LayoutTable* {
        char* border = MarkAttributeValue(start->start(), "table", "border");
        const bool bordered = border != nullptr;
        std::free(border);

        SourceBuffer source;
        source.append(start);
        static PendingRows pending;
        pending.start();
        struct Finish {
            ~Finish() { pending.finish(); }
        } finish;
        int cell_count = 0;
        bool failed = false;
        auto fill = [&] {
            while (!failed && InsertSpanFillers(pending, cell_count, failed)) {
            }
        };
        for (; m && !is_end(m) && !failed; m = m->next()) {
            source.append(m);
            if (m->end_tag_flag || !m->start()) continue;
            if (m->type == MarkTableRow) {
                fill();
                if (pending.rowSize(0) > 0) pending.newRow();
                cell_count = 0;
                InsertSpanFillers(pending, cell_count, failed);
            } else if (m->type == MarkTableData || m->type == MarkTableHeader) {
                fill();
                const char* name = m->type == MarkTableData ? "td" : "th";
                LayoutCell cell = NewCell();
                cell.header = m->type == MarkTableHeader ? 1 : 0;
                cell.colspan = SpanValue(m->start(), name, "colspan");
                cell.rowspan = SpanValue(m->start(), name, "rowspan");
                cell.align = AlignValue(m->start(), name);
                if (!CellFontAndText(hw, cell, m)) {
                    std::free(cell.text);
                    return nullptr;
                }
                try {
                    pending.real.push_back(RealCell{cell.text, cell.font, cell.align, cell.has_text});
                } catch (const std::bad_alloc&) {
                    std::free(cell.text);
                    throw;
                }
                const PendingCell p{
                    cell.colspan, cell.rowspan, 0, 0, cell.header, static_cast<int>(pending.real.size() - 1)};
                if (!pending.append(p)) return nullptr;
                ++cell_count;
            }
        }
        fill();
        if (failed) return nullptr;
        source.appendByte(m ? '\1' : '\0');  // the end, or its absence, is part of the source
        LayoutTable* table = BuildCellGrid(pending, bordered);
        if (!table) return nullptr;
        SizeTable(hw, table, TableAvailableWidth);
        table->source_size = source.size();
        table->source = source.release();
        table->source_mark = start;
        NoteSourceFonts(hw, table->source_fonts);
        table->source_percent = hw->percentVerticalSpace;
        return table;
    });
}

bool TableStillMatches(HTMLPart* hw, const LayoutTable* table, mark_up** position) {
    mark_up* start = position ? *position : nullptr;
    if (!table || !table->source || !start || table->source_mark != start) return false;
    if (table->source_percent != hw->percentVerticalSpace) return false;
    const HTMLFont* fonts[6];
    NoteSourceFonts(hw, fonts);
    if (!std::equal(std::begin(fonts), std::end(fonts), table->source_fonts)) return false;
    const char* at = table->source;
    const char* end = table->source + table->source_size;
    if (!MatchSource(at, end, start)) return false;
    mark_up* m = start->next();
    for (; m && !(m->type == MarkTable && m->end_tag_flag); m = m->next())
        if (!MatchSource(at, end, m)) return false;
    if (end - at != 1 || *at != (m ? '\1' : '\0')) return false;
    *position = m;
    return true;
}

void FreeLayoutTable(LayoutTable* table) {
    if (!table) return;
    std::free(table->source);
    const long cells = table->cells ? static_cast<long>(table->rows) * table->columns : 0;
    for (long i = 0; i < cells; ++i) FreeCellContents(table->cells[i]);
    std::free(table->cells);
    std::free(table);
}

CellLinePlace PlaceCellLine(const TableCellBox& box, int line) {
    const LayoutCell& cell = *box.cell;
    const HTMLFont* font = cell.font;
    if (!font || line < 0 || line >= cell.line_count) return {box.x, box.y};
    const long ascent = font->maxAscent(), line_height = ascent + font->maxDescent();
    const long top =
        box.y + 5 + (box.span_height - 10 - line_height * cell.line_count) / 2 + line_height * line;
    const char* text = cell.lines[line];
    const long m = font->textWidth(text, std::strlen(text));
    long x = box.x + (box.span_width - 10 - m) / 2 + 5;
    if (cell.align == CellAlignLeft)
        x = box.x + 5;
    else if (cell.align == CellAlignRight)
        x = box.x + box.span_width - 5 - m;
    return {x, top + ascent};
}
