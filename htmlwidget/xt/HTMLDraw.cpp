#include "htmlwidget/xt/HTMLDraw.h"

#include "htmlwidget/xt/HTMLFormDisplay.h"
#include "htmlwidget/xt/HTMLImageDisplay.h"
#include "htmlwidget/xt/HTMLWidgetP.h"
#include "htmlwidget/xt/HTMLTableDisplay.h"
#include "htmlwidget/xt/HTMLXFont.h"

#include <algorithm>
#include <climits>
#include <cstring>

// X coordinates and sizes are 16 bits on the wire: whatever a document makes
// larger is cut to the View (with a pixel to spare on each side) before it
// reaches the server, so that nothing wraps round.
static constexpr int kMaxCoord = 32767;
static inline int ClampCoord(long v) { return static_cast<int>(std::clamp<long>(v, -kMaxCoord, kMaxCoord)); }
static inline unsigned ClampSize(long v) { return static_cast<unsigned>(std::clamp<long>(v, 0, kMaxCoord)); }

// The part of [from, from + length) that lies within [-1, limit + 1].
struct Span {
    long from, length;
};
static Span ClipSpan(long from, long length, long limit) {
    const long start = std::max(from, -1L), end = std::min(from + length, limit + 1);
    return {start, std::max(end - start, 0L)};
}

static inline Display* DisplayOf(HTMLWidget hw) { return XtDisplay(hw->html.view); }
static inline Window ViewWindow(HTMLWidget hw) { return XtWindow(hw->html.view); }
static inline int ViewX(HTMLWidget hw, const LayoutElement* e) { return e->x - hw->html.scroll_x; }
static inline int ViewY(HTMLWidget hw, const LayoutElement* e) { return e->y - hw->html.scroll_y; }

// The part of a box (View coordinates, any size) that meets the View; false
// when none does.
static bool ClipBox(HTMLWidget hw, long x, long y, long w, long h, XRectangle& out) {
    const Span sx = ClipSpan(x, w, hw->html.view_width), sy = ClipSpan(y, h, hw->html.view_height);
    if (sx.length <= 0 || sy.length <= 0) return false;
    out = {static_cast<short>(ClampCoord(sx.from)), static_cast<short>(ClampCoord(sy.from)),
           static_cast<unsigned short>(ClampSize(sx.length)),
           static_cast<unsigned short>(ClampSize(sy.length))};
    return true;
}

// Fills the box where it meets the View.
static void FillClipped(HTMLWidget hw, GC gc, long x, long y, long w, long h) {
    XRectangle r;
    if (ClipBox(hw, x, y, w, h, r))
        XFillRectangle(DisplayOf(hw), ViewWindow(hw), gc, r.x, r.y, r.width, r.height);
}

// A horizontal line from x0 to x1 at y, where it meets the View.
static void HorizontalLineClipped(HTMLWidget hw, GC gc, long x0, long x1, long y) {
    if (y < -1 || y > hw->html.view_height + 1) return;
    const Span sx = ClipSpan(x0, x1 - x0 + 1, hw->html.view_width);
    if (sx.length <= 0) return;
    XDrawLine(DisplayOf(hw), ViewWindow(hw), gc, ClampCoord(sx.from), ClampCoord(y),
              ClampCoord(sx.from + sx.length - 1), ClampCoord(y));
}

// The X font behind a formatter font; null for fonts made in memory, which
// cannot be drawn.
static XFontStruct* XFontOf(const HTMLFont* font) {
    return font ? static_cast<XFontStruct*>(font->native()) : nullptr;
}

static int FontLineHeight(const HTMLFont* f) { return f ? HTMLFontLineHeight(f) : 0; }

// True when a box of the View's coordinates cannot show: drawing it is skipped, so
// that far-away coordinates never wrap round into the View.
static bool OutsideView(HTMLWidget hw, long x, long y, long w, long h) {
    return x > hw->html.view_width || y > hw->html.view_height || x + w < 0 || y + h < 0;
}

int TextWidthOf(const HTMLFont* font, const char* text, int count) {
    if (!font || !text || count <= 0) return 0;
    return font->textWidth(text, static_cast<size_t>(count));
}

static int TextChars(const LayoutElement* e) { return e->text ? std::max(e->text_length - 1, 0) : 0; }

// What one piece of a text element sends to the server, worked out before any of
// it is sent: the bands above and below the font's own ascent and descent that
// the tallest glyphs may reach, filled with the background, then the visible
// characters as image text (their box in the background, their glyphs in the
// foreground), then the underlines and the strike-out line.
//
// Only the characters that meet the View are sent, from the first whose right
// edge lies inside it to the last whose left edge does, so that the positions of
// a line of any width fit the server's 16 bits: an 8000-character line shows its
// first character at the margin and its last at its end.
struct TextPiece {
    XFontStruct* xfont;
    long px, ty, w;  // the piece's box in View coordinates
    long baseline;
    int first, visible;          // the characters sent
    long first_x;                // where the first of them starts
    long text_width;             // their overall width: the image text's box
    int band_above, band_below;  // heights of the background bands
};

// False when nothing of the piece can show: then nothing is sent for it.
static bool MeasureTextPiece(HTMLWidget hw, const LayoutElement* e, int a, int b, TextPiece& p) {
    const HTMLFont* font = e->font;
    p.xfont = XFontOf(font);
    const int chars = TextChars(e);
    if (!p.xfont || !e->text || chars == 0) return false;
    a = std::max(a, 0);
    b = std::min(b, chars - 1);
    if (b < a) return false;
    p.px = ViewX(hw, e) + TextWidthOf(font, e->text, a);
    const int length = b - a + 1;
    p.w = (a == 0 && b == chars - 1 && e->width != 0) ? e->width : TextWidthOf(font, e->text + a, length);
    p.ty = ViewY(hw, e) + e->y_offset;
    const int max_ascent = font->maxAscent(), max_descent = font->maxDescent();
    const int ascent = font->ascent(), descent = font->descent();
    if (OutsideView(hw, p.px, p.ty, p.w, max_ascent + std::max(max_descent, descent))) return false;
    p.baseline = p.ty + max_ascent;
    p.band_above = std::max(max_ascent - ascent, 0);
    p.band_below = std::max(max_descent - descent, 0);

    // The visible run of characters; glyphs may reach a bearing beyond their cell.
    const long slack = std::max(font->maxLeftBearing(), 0) + std::max(font->maxRightBearing(), 0);
    const long right = static_cast<long>(hw->html.view_width) + slack;
    long x = p.px;
    int first = a;
    // Whole blocks left of the View are passed over at once, then single characters.
    constexpr int kBlock = 256;
    while (first + kBlock <= b) {
        const long bw = font->textWidth(e->text + first, kBlock);
        if (x + bw + slack > 0) break;
        x += bw;
        first += kBlock;
    }
    for (; first <= b; first++) {
        const long cw = font->textWidth(e->text + first, 1);
        if (x + cw + slack > 0) break;
        x += cw;
    }
    p.first = first;
    p.first_x = x;
    int last = first;
    long cx = x;
    for (; last <= b && cx < right; last++) cx += font->textWidth(e->text + last, 1);
    p.visible = last - first;
    p.text_width = cx - x;
    return true;
}

// The underlines and the strike-out line of a piece, in the GC's foreground.
static void DrawPieceLines(HTMLWidget hw, const LayoutElement* e, const TextPiece& p) {
    Display* display = DisplayOf(hw);
    GC gc = hw->html.draw_gc;
    const HTMLFont* font = e->font;
    const long descent_line = p.baseline + font->descent() - 1;
    if (e->underlines > 0) {
        XSetLineAttributes(display, gc, 1, e->dashed ? LineDoubleDash : LineSolid, CapButt, JoinBevel);
        long uy = descent_line;
        for (int i = 0; i < e->underlines; i++, uy -= 2) HorizontalLineClipped(hw, gc, p.px, p.px + p.w, uy);
    }
    if (e->strikeout) {
        XSetLineAttributes(display, gc, 1, LineSolid, CapButt, JoinBevel);
        const HTMLFont* base = hw->html.font ? hw->html.font : font;
        const long sy = descent_line - (base->maxAscent() + base->descent()) / 2;
        HorizontalLineClipped(hw, gc, p.px, p.px + p.w, sy);
    }
}

void DrawTextPiece(HTMLWidget hw, LayoutElement* e, int a, int b, Pixel fg, Pixel bg) {
    TextPiece p;
    if (!MeasureTextPiece(hw, e, a, b, p)) return;
    Display* display = DisplayOf(hw);
    GC gc = hw->html.draw_gc;
    const int descent = e->font->descent();
    XSetFont(display, gc, p.xfont->fid);
    XSetForeground(display, gc, bg);
    if (p.band_above > 0) FillClipped(hw, gc, p.px, p.ty, p.w, p.band_above);
    if (p.band_below > 0) FillClipped(hw, gc, p.px, p.baseline + descent, p.w, p.band_below);
    XSetForeground(display, gc, fg);
    XSetBackground(display, gc, bg);
    if (p.visible > 0)
        XDrawImageString(display, ViewWindow(hw), gc, ClampCoord(p.first_x), ClampCoord(p.baseline),
                         e->text + p.first, p.visible);
    DrawPieceLines(hw, e, p);
}

void DrawText(HTMLWidget hw, LayoutElement* e, int a, int b) {
    if (!e->selected) {
        DrawTextPiece(hw, e, a, b, e->fg, e->bg);
        return;
    }
    const int s = e->start_pos, end = e->end_pos;
    if (a < s) {
        DrawTextPiece(hw, e, a, s - 1, e->fg, e->bg);
        a = s;
    }
    if (a >= s && end >= b) {
        DrawTextPiece(hw, e, a, b, e->bg, e->fg);
        return;
    }
    if (end < b) {
        DrawTextPiece(hw, e, end + 1, b, e->fg, e->bg);
        b = end;
    }
    DrawTextPiece(hw, e, a, b, e->bg, e->fg);
}

void DrawBullet(HTMLWidget hw, LayoutElement* e) {
    const HTMLFont* font = e->font;
    if (!font) return;
    const int l = font->maxLeftBearing() + font->maxRightBearing();
    const int size = l / 2;
    const long left = ViewX(hw, e) - l;
    const long top = ViewY(hw, e) + e->y_offset + FontLineHeight(font) / 2 - l / 4;
    if (size <= 0 || OutsideView(hw, left, top, size, size)) return;
    Display* display = DisplayOf(hw);
    GC gc = hw->html.draw_gc;
    XSetForeground(display, gc, e->fg);
    XSetBackground(display, gc, e->bg);
    const int x = ClampCoord(left), y = ClampCoord(top);
    if (e->indent_level <= 1) {
        XFillArc(display, ViewWindow(hw), gc, x, y, size, size, 0, 360 * 64);
    } else if (e->indent_level == 2) {
        XSetLineAttributes(display, gc, 1, LineSolid, CapButt, JoinBevel);
        XDrawRectangle(display, ViewWindow(hw), gc, x, y, size, size);
    } else {
        XSetLineAttributes(display, gc, 1, LineSolid, CapButt, JoinBevel);
        XDrawArc(display, ViewWindow(hw), gc, x, y, size, size, 0, 360 * 64);
    }
}

void DrawLineEnd(HTMLWidget hw, LayoutElement* e) {
    const long x = ViewX(hw, e), y = ViewY(hw, e);
    const long width = std::max<long>(static_cast<long>(hw->core.width) - e->x, 0);
    if (width == 0 || e->line_height <= 0 || OutsideView(hw, x, y, width, e->line_height)) return;
    XSetForeground(DisplayOf(hw), hw->html.draw_gc, e->selected ? e->fg : e->bg);
    FillClipped(hw, hw->html.draw_gc, x, y, width, e->line_height);
}

void DrawRule(HTMLWidget hw, LayoutElement* e) {
    const long len = std::max<long>(static_cast<long>(hw->html.view_width) - 2 * hw->html.marginWidth, 0);
    const long h = e->line_height;
    const long x = ViewX(hw, e), y = ViewY(hw, e);
    if (OutsideView(hw, x, y, len, h)) return;
    XSetForeground(DisplayOf(hw), hw->html.draw_gc, e->bg);
    FillClipped(hw, hw->html.draw_gc, x, y, len, h);
    HorizontalLineClipped(hw, hw->manager.bottom_shadow_GC, x, x + len, y + h / 2 - 1);
    HorizontalLineClipped(hw, hw->manager.top_shadow_GC, x, x + len, y + h / 2);
}

// An anchor of the document's own (not one of the widget's marker hrefs).
static bool HasRealHref(const LayoutElement* e) { return e->anchor_href && e->marker == MarkerNone; }

// Gives a delayed or released image its pixmap for this draw; false when there is
// nothing to copy yet.
static Pixmap ImagePixmapFor(HTMLWidget hw, LayoutElement* e) {
    InlineImage* image = e->image;
    if (image->image) return image->image;
    if (IsIconRecord(image)) {
        if (image->delayed) return DelayedIconPixmap(hw, HasRealHref(e));
        return MissingIconPixmap(hw);
    }
    if (image->pixel_bytes) {
        // Only a picture of the record's own goes into the record: an icon that
        // stands in for it is the widget's and must never be freed as the record's.
        const Pixmap made = PixmapFromImage(hw, image);
        if (!IsWidgetIconPixmap(hw, made)) image->image = made;
        return made;
    }
    if (image->delayed) return DelayedIconPixmap(hw, HasRealHref(e));
    if (image->fetched && hw->html.resolveDelayedImage) {
        InlineImage* fresh = hw->html.resolveDelayedImage(AsWidget(hw), e->text);
        if (fresh) {
            fresh->delayed = 0;
            fresh->fetched = fresh->pixel_bytes ? 1 : 0;
            fresh->internal = image->internal;
            e->image = fresh;
        } else {
            e->image = MissingIconRecord();
        }
        return e->image->image;
    }
    return MissingIconPixmap(hw);
}

void DrawImage(HTMLWidget hw, LayoutElement* e) {
    if (!e->image) return;
    const int border = (hw->html.imageBorders || (e->anchor_href && !e->image->internal)) ? 2 : 0;
    const long bx = ViewX(hw, e), by = ViewY(hw, e) + e->y_offset;
    const long w = std::max(e->image->width, 0), h = std::max(e->image->height, 0);
    if (OutsideView(hw, bx, by, w + 2 * border, h + 2 * border)) return;
    Display* display = DisplayOf(hw);
    Window window = ViewWindow(hw);
    GC gc = hw->html.draw_gc;
    XSetForeground(display, gc, e->fg);
    XSetBackground(display, gc, e->bg);
    if (border) {
        const int e2 = border;
        FillClipped(hw, gc, bx, by, w + 2 * e2, e2);
        FillClipped(hw, gc, bx, by + h + e2, w + 2 * e2, e2);
        FillClipped(hw, gc, bx, by, e2, h + 2 * e2);
        FillClipped(hw, gc, bx + w + e2, by, e2, h + 2 * e2);
    }
    const Pixmap pixmap = ImagePixmapFor(hw, e);
    InlineImage* image = e->image;  // may have been replaced
    if (pixmap) {
        const unsigned pw = ClampSize(image->width), ph = ClampSize(image->height);
        if (pw && ph)
            XCopyArea(display, pixmap, window, gc, 0, 0, pw, ph, ClampCoord(bx + border),
                      ClampCoord(by + border));
    }
    if (image->delayed && HasRealHref(e) && border) {
        XSetForeground(display, gc, e->fg);
        FillClipped(hw, gc, bx, by + 12, image->width + 2 * border, border);
    }
}

static long DrawnLines = 0;

long DrawnLineCount() { return DrawnLines; }

void DrawElement(HTMLWidget hw, LayoutElement* e) {
    switch (e->type) {
        case ElementText:
            DrawText(hw, e, 0, e->text_length - 2);
            break;
        case ElementBullet:
            DrawBullet(hw, e);
            break;
        case ElementLineEnd:
            DrawLineEnd(hw, e);
            break;
        case ElementImage:
            DrawImage(hw, e);
            break;
        case ElementControl:
            DrawFormControl(hw, e);
            break;
        case ElementRule:
            DrawRule(hw, e);
            break;
        case ElementTable:
            DrawTable(hw, e);
            break;
        default:
            break;
    }
}

namespace {

// Consecutive text pieces of one line in one font, on one baseline and one
// background, sent as one request that fills their background boxes and one
// text request for each foreground colour, in place of several requests for each
// piece (a line of links and the blanks between them alternates colours at every
// word). The pixels are those of drawing the pieces one after another, because a
// piece joins only when nothing of it reaches left of where the glyphs already
// gathered end: no box of it can cover one of their glyphs, and no glyph of it
// one of theirs. A piece that would starts a run of its own; one with lines
// under or through it ends its run, the lines drawn last as they would be.
class TextRun {
public:
    explicit TextRun(HTMLWidget hw)
        : hw_(hw), display_(DisplayOf(hw)), window_(ViewWindow(hw)), gc_(hw->html.draw_gc) {}
    TextRun(const TextRun&) = delete;
    TextRun& operator=(const TextRun&) = delete;

    // The whole of a text element that is not selected.
    void add(const LayoutElement* e) {
        TextPiece p;
        if (!MeasureTextPiece(hw_, e, 0, e->text_length - 2, p)) return;
        // Xlib sends a longer image text in parts of 255, each with its own box.
        if (p.visible > kMaxImageText) {
            flush();
            DrawTextPiece(hw_, const_cast<LayoutElement*>(e), 0, e->text_length - 2, e->fg, e->bg);
            return;
        }
        const int ascent = e->font->ascent(), descent = e->font->descent();
        XRectangle boxes[kBoxKinds];
        bool has[kBoxKinds] = {};
        has[kAbove] = p.band_above > 0 && ClipBox(hw_, p.px, p.ty, p.w, p.band_above, boxes[kAbove]);
        has[kBelow] =
            p.band_below > 0 && ClipBox(hw_, p.px, p.baseline + descent, p.w, p.band_below, boxes[kBelow]);
        long left = std::max(p.px, -1L), ink_right = LONG_MIN;
        if (p.visible > 0) {
            has[kText] = true;
            boxes[kText] = {static_cast<short>(ClampCoord(p.first_x)),
                            static_cast<short>(ClampCoord(p.baseline - ascent)),
                            static_cast<unsigned short>(ClampSize(p.text_width)),
                            static_cast<unsigned short>(ClampSize(ascent + descent))};
            int direction, font_ascent, font_descent;
            XCharStruct ink;
            XTextExtents(p.xfont, e->text + p.first, p.visible, &direction, &font_ascent, &font_descent,
                         &ink);
            left = std::min({left, p.first_x, p.first_x + ink.lbearing});
            ink_right = p.first_x + ink.rbearing;
        }
        const bool new_colour =
            p.visible > 0 && std::find(colours_.begin(), colours_.end(), e->fg) == colours_.end();
        if (!empty() && (p.xfont != font_ || e->bg != bg_ || p.baseline != baseline_ || lined_ ||
                         left < ink_right_ || (new_colour && colours_.size() >= kMaxColours)))
            flush();
        if (empty()) {
            font_ = p.xfont;
            bg_ = e->bg;
            baseline_ = p.baseline;
        }
        for (int k = 0; k < kBoxKinds; k++)
            if (has[k]) addBox(k, boxes[k]);
        if (p.visible > 0) {
            inks_.push_back({e->fg, p.first_x, p.text_width, e->text + p.first, p.visible});
            if (std::find(colours_.begin(), colours_.end(), e->fg) == colours_.end())
                colours_.push_back(e->fg);
            ink_right_ = std::max(ink_right_, ink_right);
        }
        last_fg_ = e->fg;
        pieces_++;
        if (e->underlines > 0 || e->strikeout) {
            lined_ = e;
            lined_piece_ = p;
        }
    }

    void flush() {
        if (empty()) return;
        XSetFont(display_, gc_, font_->fid);
        XSetForeground(display_, gc_, bg_);
        if (!boxes_.empty())
            XFillRectangles(display_, window_, gc_, boxes_.data(), static_cast<int>(boxes_.size()));
        XSetBackground(display_, gc_, bg_);
        // The last piece's colour last, so that the GC is left as drawing the
        // pieces one by one leaves it.
        auto last = std::find(colours_.begin(), colours_.end(), last_fg_);
        if (last != colours_.end()) std::rotate(last, last + 1, colours_.end());
        std::vector<XTextItem> items;
        for (const Pixel colour : colours_) {
            XSetForeground(display_, gc_, colour);
            long start = 0, pen = 0;
            for (const Ink& ink : inks_) {
                if (ink.fg != colour) continue;
                if (items.empty()) start = pen = ink.x;
                items.push_back({ink.chars, ink.count, static_cast<int>(ink.x - pen), None});
                pen = ink.x + ink.width;
                if (items.size() == kMaxItems) sendText(items, start);
            }
            sendText(items, start);
        }
        XSetForeground(display_, gc_, last_fg_);
        if (lined_) DrawPieceLines(hw_, lined_, lined_piece_);
        boxes_.clear();
        std::fill(std::begin(last_box_), std::end(last_box_), -1);
        inks_.clear();
        colours_.clear();
        lined_ = nullptr;
        pieces_ = 0;
        ink_right_ = LONG_MIN;
    }

private:
    struct Ink {
        Pixel fg;
        long x, width;
        char* chars;
        int count;
    };
    static constexpr int kMaxImageText = 255;
    static constexpr std::size_t kMaxItems = 128;
    static constexpr std::size_t kMaxColours = 8;

    bool empty() const { return pieces_ == 0; }

    // The boxes of a piece: the band above the font's ascent, the band below its
    // descent, the image text's box.
    enum BoxKind { kAbove, kBelow, kText, kBoxKinds };

    // A box that carries on the last one of its kind (same rows, starting within
    // it) widens it: the boxes are filled in one colour, so only their union
    // counts, and a line of words sends a few boxes, not three for each.
    void addBox(int kind, const XRectangle& r) {
        if (last_box_[kind] >= 0) {
            XRectangle& b = boxes_[static_cast<std::size_t>(last_box_[kind])];
            const int right = b.x + b.width, end = r.x + r.width;
            if (b.y == r.y && b.height == r.height && r.x >= b.x && r.x <= right && end - b.x <= kMaxCoord) {
                b.width = static_cast<unsigned short>(std::max(right, end) - b.x);
                return;
            }
        }
        last_box_[kind] = static_cast<int>(boxes_.size());
        boxes_.push_back(r);
    }

    void sendText(std::vector<XTextItem>& items, long start) {
        if (items.empty()) return;
        XDrawText(display_, window_, gc_, ClampCoord(start), ClampCoord(baseline_), items.data(),
                  static_cast<int>(items.size()));
        items.clear();
    }

    HTMLWidget hw_;
    Display* display_;
    Window window_;
    GC gc_;
    XFontStruct* font_ = nullptr;
    Pixel bg_ = 0, last_fg_ = 0;
    long baseline_ = 0;
    long ink_right_ = LONG_MIN;  // where the glyphs gathered so far end
    int pieces_ = 0;
    std::vector<XRectangle> boxes_;
    int last_box_[kBoxKinds] = {-1, -1, -1};
    std::vector<Ink> inks_;
    std::vector<Pixel> colours_;
    const LayoutElement* lined_ = nullptr;
    TextPiece lined_piece_{};
};

}  // namespace

void DrawDocLine(HTMLWidget hw, int line) {
    if (line < 0 || line >= hw->html.line_count || !hw->html.line_index) return;
    DrawnLines++;
    TextRun run(hw);
    for (LayoutElement* e = hw->html.line_index[line]; e && e->line_number == line + 1; e = e->next) {
        if (e->type == ElementText && !e->selected) {
            run.add(e);
        } else {
            run.flush();
            DrawElement(hw, e);
        }
    }
    run.flush();
}

// ---------------------------------------------------------------- hit testing

// Bottom of the band of the line whose first element is `first`.
static long LineBottom(HTMLWidget hw, const LayoutElement* first) {
    const int index = first->line_number;  // the next line's slot
    if (index >= 0 && index < hw->html.line_count && hw->html.line_index[index])
        return static_cast<long>(hw->html.line_index[index]->y) - 1;
    for (const LayoutElement* e = first; e; e = e->next)
        if (e->type == ElementLineEnd) return static_cast<long>(e->y) + e->line_height - 1;
    return static_cast<long>(first->y) + FontLineHeight(first->font);
}

// The width of a text element's whole text: the layout stores it (one more
// than the text's width) in `width` for the runs it makes; measured otherwise.
static long TextWidthFor(const LayoutElement* e) {
    if (e->width > 0) return e->width - 1;
    return TextWidthOf(e->font, e->text, TextChars(e));
}

// The character of a text under document x `dx`: the guess from the widest
// character bounds how far the answer may lie, and one walk along the text that
// adds up the widths of its characters finds it, so a lookup costs one pass over
// the text however long it is.
static int CharacterAt(const LayoutElement* e, long dx) {
    const HTMLFont* font = e->font;
    const int chars = TextChars(e);
    const long len = e->text_length;
    const int maxw = font && font->maxCharWidth() > 0 ? font->maxCharWidth() : 1;
    const long target = dx - e->x;
    if (!font || chars == 0 || target < 0) return 0;
    long guess = target / maxw + 1;
    if (guess >= len - 1) guess = len - 2;
    // The width of the first k characters (all of them past the end), carried on
    // from the last one asked for.
    long reached = 0, width = 0;
    auto width_of = [&](long k) {
        k = std::clamp<long>(k, 0, chars);
        if (k < reached) {
            reached = 0;
            width = 0;
        }
        if (k > reached) width += font->textWidth(e->text + reached, static_cast<std::size_t>(k - reached));
        reached = k;
        return width;
    };
    // No answer lies beyond the guess unless the text there still ends left of dx.
    const long cap = std::min<long>(width_of(guess + 1) < target ? len - 2 : guess, chars);
    // Blocks of characters while a whole block still ends at or left of dx, then
    // single characters.
    constexpr long kBlock = 32;
    long k = 0;
    width_of(0);
    while (k + kBlock <= cap && width_of(k + kBlock) <= target) k += kBlock;
    while (k < cap && width_of(k + 1) <= target) k++;
    return static_cast<int>(std::max<long>(k, 0));
}

LayoutElement* ElementAtPoint(HTMLWidget hw, int vx, int vy, int* pos) {
    if (pos) *pos = 0;
    const long dx = static_cast<long>(vx) + hw->html.scroll_x;
    const long dy = static_cast<long>(vy) + hw->html.scroll_y;
    LayoutElement** lines = hw->html.line_index;
    const int count = hw->html.line_count;
    if (!lines || count <= 0) return nullptr;

    int f = LastLineAtOrAbove(lines, count, dy), g = -1;
    for (int i = f + 1; i < count; i++)
        if (lines[i]) {
            g = i;
            break;
        }
    if (f < 0) f = g;
    if (g < 0) g = f;
    if (f < 0) return nullptr;

    long top = lines[f]->y, bottom = LineBottom(hw, lines[f]);
    int band_line = lines[f]->line_number;
    for (LayoutElement* e = lines[f]; e && e->line_number <= g + 1; e = e->next) {
        if (e->line_number != band_line) {
            band_line = e->line_number;
            top = bottom;
            bottom = LineBottom(hw, e);
        }
        bool hit = false;
        const bool in_band = top <= dy && dy <= bottom;
        switch (e->type) {
            case ElementText:
                hit = in_band && e->x <= dx && dx <= e->x + TextWidthFor(e);
                break;
            case ElementImage:
                hit = e->image && in_band && e->x <= dx && dx <= e->x + e->image->width;
                break;
            case ElementLineEnd:
                hit = (e->x <= dx && in_band) || !e->next ||
                      (dx < e->next->x && bottom <= dy &&
                       dy <= static_cast<long>(e->next->y) + e->next->line_height);
                break;
            default:
                break;
        }
        if (hit) {
            if (pos) *pos = CharacterAt(e, dx);
            return e;
        }
    }
    return nullptr;
}
