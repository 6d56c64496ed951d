/*
 * Supplies what the layout tests share: a table of font metrics, fonts made from it in memory,
 * images whose size is read from their name, and a run that parses, lays out and dumps a document.
 * A run points the part's font fields at a font set, so the set has to outlive it. Parsing comes
 * before any layout, and a relayout reuses the parsed marks at another width. The dump turns the
 * resulting elements into text that tests compare with expected layouts. The images are global to
 * all runs and are cleared when a run ends.
 */
#include "LayoutFixture.h"

#include "htmlwidget/core/HTMLFormat.h"
#include "htmlwidget/core/HTMLForms.h"
#include "htmlwidget/core/HTMLImages.h"
#include "htmlwidget/core/HTMLLines.h"
#include "htmlwidget/core/HTMLMemoryFont.h"
#include "htmlwidget/core/HTMLParse.h"
#include "htmlwidget/core/HTMLTables.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <sstream>

// Used both to build the fonts in memory and to load the real ones by name, so the numbers have to
// agree with the server's. In an X font name the number after the spacing letter is the average
// width in tenths of a pixel: c-60 goes with a width of 6, c-100 with 10.
const std::vector<FontSpec>& TestFontSpecs() {
    static const std::vector<FontSpec> specs = {
        {"body", "-misc-fixed-medium-r-semicondensed--13-120-75-75-c-60-iso8859-1", 11, 2, 11, 2, 6, 2, 6},
        {"bold", "-misc-fixed-bold-r-semicondensed--13-120-75-75-c-60-iso8859-1", 11, 2, 11, 2, 6, 2, 6},
        {"italic", "-misc-fixed-medium-o-normal--13-120-75-75-c-70-iso8859-1", 11, 2, 10, 2, 7, 3, 7},
        {"fixed", "-misc-fixed-medium-r-normal--13-120-75-75-c-70-iso8859-1", 11, 2, 11, 2, 7, 3, 7},
        {"fixedbold", "-misc-fixed-bold-r-normal--13-120-75-75-c-70-iso8859-1", 11, 2, 11, 2, 7, 2, 7},
        {"h1", "-misc-fixed-medium-r-normal--20-200-75-75-c-100-iso8859-1", 16, 4, 16, 4, 10, 4, 10},
        {"h2", "-misc-fixed-medium-r-normal--15-140-75-75-c-90-iso8859-1", 12, 3, 12, 3, 9, 4, 9},
        {"h3", "-misc-fixed-medium-r-normal--13-120-75-75-c-80-iso8859-1", 11, 2, 11, 2, 8, 3, 8},
    };
    return specs;
}

// Compares addresses, not metrics, so a font that a test puts in by itself comes out as "?" even
// if it measures the same as one of the set.
std::string FontSet::nameOf(const HTMLFont* f) const {
    for (const auto& [role, font] : roles_)
        if (font == f) return role;
    return "?";
}

// There are more font fields than roles, so several share one font. A dump can't tell these apart:
// text in plainFont and in fixedFont both show as "fixed".
void FontSet::assignTo(HTMLPart* hw) const {
    hw->font = byRole("body");
    hw->boldFont = byRole("bold");
    hw->italicFont = byRole("italic");
    hw->addressFont = byRole("italic");
    hw->plainitalicFont = byRole("italic");
    hw->fixeditalicFont = byRole("italic");
    hw->fixedFont = byRole("fixed");
    hw->plainFont = byRole("fixed");
    hw->fixedboldFont = byRole("fixedbold");
    hw->plainboldFont = byRole("fixedbold");
    hw->header1Font = byRole("h1");
    hw->header2Font = byRole("h2");
    hw->header3Font = hw->header4Font = hw->header5Font = hw->header6Font = byRole("h3");
    hw->listingFont = byRole("body");
    hw->supSubFont = byRole("body");
}

namespace {

class MemoryFonts : public FontSet {
public:
    MemoryFonts() {
        for (const FontSpec& s : TestFontSpecs()) {
            auto font = std::make_unique<HTMLMemoryFont>(s.ascent, s.descent, s.width);
            font->setMaxExtents(s.max_ascent, s.max_descent).setMaxBearings(s.lbearing, s.rbearing);
            // The plain pointer stays valid after the move below, which hands over ownership
            // without moving the font itself.
            add(s.role, font.get());
            fonts_.push_back(std::move(font));
        }
    }

private:
    std::vector<std::unique_ptr<HTMLMemoryFont>> fonts_;
};

// A deque, because adding at its end leaves the existing images in place; elements hold pointers
// to them while further images are resolved.
std::deque<InlineImage> TestImages;

const char* TypeName(unsigned type) {
    switch (type) {
        case ElementText:
            return "text";
        case ElementBullet:
            return "bullet";
        case ElementLineEnd:
            return "end";
        case ElementImage:
            return "image";
        case ElementControl:
            return "control";
        case ElementRule:
            return "rule";
        case ElementTable:
            return "table";
        default:
            return "unknown";
    }
}

}  // namespace

std::unique_ptr<FontSet> MemoryFontSet() { return std::make_unique<MemoryFonts>(); }

// The name gives the size: "30x20" makes an image 30 wide and 20 high, and so does
// "internal-30x20". Names that begin with "none", or that don't start with two numbers joined by
// an x, give null. Each successful call adds a new image, even for a name seen before.
InlineImage* TestResolveImage(Widget, char* src, int) {
    if (std::strncmp(src, "none", 4) == 0) return nullptr;
    int w = 0, h = 0;
    // Skips the 9 characters of the prefix by moving the local pointer; the caller's string is
    // unchanged.
    if (std::strncmp(src, "internal-", 9) == 0) src += 9;
    if (std::sscanf(src, "%dx%d", &w, &h) != 2) return nullptr;
    TestImages.emplace_back();
    InlineImage& image = TestImages.back();
    image.width = w;
    image.height = h;
    return &image;
}

// Pointers handed out by TestResolveImage are invalid after this.
void ForgetTestImages() { TestImages.clear(); }

LayoutRun::LayoutRun(const FontSet& fonts) : fonts_(fonts) {
    // The defaults come first, so that they can't overwrite the fonts and colours set below. The
    // four colours differ, which lets a test tell which one was used.
    HTMLPartSetDefaults(&hw);
    fonts.assignTo(&hw);
    hw.foreground = 1;
    hw.background = 0;
    hw.anchorColor = 2;
    hw.visitedAnchorColor = 3;
}

LayoutRun::~LayoutRun() {
    HTMLPartReleaseDocument(&hw);
    FreeFormControls(hw.form_controls);
    // Last, since elements of the document may point to these images until it is released.
    ForgetTestImages();
}

int LayoutRun::layout(const std::string& html, int width) {
    // The run keeps its own copy, because hw.text is a plain pointer and callers pass temporary
    // strings.
    text_ = html;
    hw.text = text_.data();
    HTMLPartParseTexts(&hw);
    return relayout(width);
}

int LayoutRun::relayout(int width) {
    width_ = width;
    const int height = LayoutDocument(&hw, width_);
    // The index the layout keeps as it goes is the one a walk over the list makes.
    LayoutElement** walked = BuildLineIndex(hw.elements, hw.line_count);
    for (int i = 0; i < hw.line_count; i++)
        if (walked[i] != hw.line_index[i])
            ADD_FAILURE() << "line " << i + 1 << " starts elsewhere in the index";
    std::free(walked);
    return height;
}

// One line a cell: column and row, its box as drawn, continuation flags, the
// box of its span when larger, then its font, text and where each line goes.
void LayoutRun::dumpCells(std::ostream& out, const LayoutElement* e) const {
    VisitTableCells(e->table, e->x, e->y, LONG_MAX, [&](const TableCellBox& b) {
        const LayoutCell& cell = *b.cell;
        out << "  c" << b.column << "r" << b.row << " (" << b.x << "," << b.y << ") " << b.width << "x"
            << b.height;
        if (cell.continues_colspan) out << " +col";
        if (cell.continues_rowspan) out << " +row";
        // A cell over two columns of 59 pixels, for example, has a span box 118 wide, which is
        // printed after its own box.
        if (b.span_width != b.width || b.span_height != b.height)
            out << " span " << b.span_width << "x" << b.span_height;
        // Continuation cells without text show neither font nor text, just their box and flags.
        if (cell.has_text) out << " " << fonts_.nameOf(cell.font) << " \"" << cell.text << "\"";
        for (int l = 0; l < cell.line_count; ++l) {
            const CellLinePlace p = PlaceCellLine(b, l);
            out << " [" << p.x << "," << p.baseline << " " << cell.lines[l] << "]";
        }
        out << "\n";
    });
}

// Expected layouts are stored in exactly this format, so changing a blank or the order of the
// parts breaks the comparison for every stored document.
std::string LayoutRun::dump() const {
    std::ostringstream out;
    for (const LayoutElement* e = hw.elements; e; e = e->next) {
        out << TypeName(e->type) << " L" << e->line_number << " (" << e->x << "," << e->y;
        // The offset within the line is printed for everything but line ends, which give the
        // line's height instead.
        if (e->type != ElementLineEnd) out << "+" << e->y_offset;
        out << ")";
        switch (e->type) {
            case ElementText:
                out << " " << fonts_.nameOf(e->font) << " \"" << ElementTextOf(e) << "\"";
                break;
            case ElementBullet:
                // The cast prints the level as a number even if the field is a character type.
                out << " level" << static_cast<int>(e->indent_level);
                break;
            case ElementLineEnd:
                out << " h" << e->line_height;
                break;
            case ElementImage:
                out << " " << e->image->width << "x" << e->image->height;
                break;
            case ElementControl:
                if (e->control) out << " #" << e->control->id;
                break;
            case ElementTable:
                if (e->table) out << " " << e->table->width << "x" << e->table->height;
                if (e->table && e->table->bordered) out << " border";
                break;
            default:
                break;
        }
        if (e->anchor_href) out << " href=" << e->anchor_href;
        out << "\n";
        // The cells follow on lines of their own, indented by two blanks, once the table's line is
        // finished.
        if (e->type == ElementTable) dumpCells(out, e);
    }
    return out.str();
}
