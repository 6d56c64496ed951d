// Table layout on arbitrary tables: the input's bytes after the first two are
// read as table mark-up (rows, data and header cells with spans and alignments
// taken from the bytes, texts of every width, inline marks, nested and
// unclosed tables, captions), or, when the first byte is odd, as a document of
// its own inside a bordered table. The document is laid out at two widths with
// fonts made in memory; every table's cells are walked as the View draws them
// and checked against the table's own sizes.
#include "htmlwidget/core/HTMLFormat.h"
#include "htmlwidget/core/HTMLForms.h"
#include "htmlwidget/core/HTMLInstance.h"
#include "htmlwidget/core/HTMLLines.h"
#include "htmlwidget/core/HTMLMemoryFont.h"
#include "htmlwidget/core/HTMLTables.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const InlineMarks[] = {"<b>",  "<i>", "<tt>",     "<a href=x>", "</b>",      "<em>",  "<code>",
                                   "<br>", "<p>", "<ul><li>", "</ul>",      "<caption>", "</td>", "</tr>"};

std::string SpanAttribute(const char* name, uint8_t value) {
    static const int values[] = {0, 1, 2, 3, 5, 100, 101, -3, 7};
    return std::string(" ") + name + "=" + std::to_string(values[value % 9]);
}

// Each byte is one piece of mark-up; the bytes after a cell mark give its
// attributes and the words after it their lengths.
std::string TableOf(const uint8_t* data, std::size_t size) {
    std::string html = "<table border>";
    for (std::size_t i = 0; i < size; ++i) {
        const uint8_t b = data[i];
        switch (b % 8) {
            case 0:
                html += "<tr>";
                break;
            case 1:
            case 2: {
                html += b % 8 == 1 ? "<td" : "<th";
                if (b & 0x10 && i + 1 < size) html += SpanAttribute("colspan", data[++i]);
                if (b & 0x20 && i + 1 < size) html += SpanAttribute("rowspan", data[++i]);
                if (b & 0x40) html += b & 0x80 ? " align=left" : " align=RIGHT";
                html += ">";
                break;
            }
            case 3:
            case 4:
                html += std::string(1 + b / 8 % 12, static_cast<char>('a' + b % 26));
                html += b & 1 ? " " : "";
                break;
            case 5:
                html += std::string(static_cast<std::size_t>(b / 8) * 40, 'w');
                break;
            case 6:
                html += InlineMarks[b / 8 % (sizeof(InlineMarks) / sizeof(InlineMarks[0]))];
                break;
            default:
                html += b & 0x80 ? "</table>" : "<table>";
                break;
        }
    }
    return html;
}

void CheckTable(const LayoutElement* e) {
    const LayoutTable* t = e->table;
    if (!t->cells) {
        if (t->width != 0 || t->height != 0) std::abort();
        return;
    }
    long long width = 0, height = 0;
    for (int c = 0; c < t->columns; ++c) width += TableCell(t, c, 0).assigned_width;
    for (int r = 0; r < t->rows; ++r) height += TableCell(t, 0, r).assigned_height;
    if (width != t->width || height != t->height || t->columns * static_cast<long>(t->rows) > TableMaxCells)
        std::abort();
    long long lines = 0;
    VisitTableCells(t, e->x, e->y, LONG_MAX, [&](const TableCellBox& box) {
        const LayoutCell& cell = *box.cell;
        if (cell.colspan < 1 || cell.colspan > TableMaxSpan || cell.rowspan < 1 ||
            cell.rowspan > TableMaxSpan)
            std::abort();
        if (box.span_width < box.width || box.span_height < box.height) std::abort();
        if (!cell.has_text && cell.line_count != 0) std::abort();
        for (int l = 0; l < cell.line_count; ++l) {
            if (!cell.lines[l] || !cell.lines[l][0]) std::abort();  // no line is empty
            PlaceCellLine(box, l);
            ++lines;
        }
    });
    (void)lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static HTMLMemoryFont body(11, 2, 6), bold(11, 2, 7), fixed(10, 3, 7), italic(10, 2, 0);
    static bool ready = false;
    if (!ready) {
        // Widths of every kind, zero among them.
        for (int c = 0; c < 256; ++c) bold.setCharWidth(static_cast<unsigned char>(c), c % 9);
        for (int c = 0; c < 256; ++c) italic.setCharWidth(static_cast<unsigned char>(c), c % 3 ? 5 : 0);
        ready = true;
    }
    if (size < 2) return 0;
    const int width = 20 + data[1] * 4;
    const std::string text =
        data[0] & 1 ? "<table border>" + std::string(reinterpret_cast<const char*>(data + 2), size - 2)
                    : TableOf(data + 2, size - 2);
    HTMLPart hw;
    HTMLPartSetDefaults(&hw);
    hw.font = &body;
    hw.boldFont = hw.fixedboldFont = &bold;
    hw.plainboldFont = data[0] & 2 ? &bold : &fixed;
    hw.fixedFont = hw.plainFont = &fixed;
    hw.italicFont = &italic;
    hw.percentVerticalSpace = data[0] & 4 ? 250 : 90;
    hw.text = const_cast<char*>(text.c_str());
    HTMLPartParseTexts(&hw);
    for (int w : {width, width / 3 + 1}) {
        int laid = w;
        LayoutDocument(&hw, laid);
        for (const LayoutElement* e = hw.elements; e; e = e->next)
            if (e->type == ElementTable && e->table) CheckTable(e);
    }
    HTMLPartReleaseDocument(&hw);
    FreeFormControls(hw.form_controls);  // an ISINDEX makes a control
    return 0;
}
