/*
 * Draws the laid-out elements of a document into the View and finds the element under a point.
 * Elements hold document coordinates; drawing subtracts the scroll offset, skips boxes outside the
 * View and clamps the rest, while hit testing adds the offset back. DrawDocLine walks one line
 * through line_index and hands each element to the routine for its type. All of them share the
 * widget's draw_gc, so each sets the colours and line style it needs before drawing.
 */
#include "htmlwidget/HTMLDraw.h"

#include "htmlwidget/HTMLFormDisplay.h"
#include "htmlwidget/HTMLImageDisplay.h"
#include "htmlwidget/HTMLP.h"
#include "htmlwidget/HTMLTableDisplay.h"
#include "htmlwidget/HTMLXFont.h"

#include <algorithm>
#include <climits>
#include <cstring>

// X coordinates and sizes are 16 bits on the wire: anything a document makes
// larger is clamped before it reaches the server.
static constexpr int kMaxCoord = 32767;
// The range is symmetric: 40000 becomes 32767 and -40000 becomes -32767.
static inline int ClampCoord(long v) { return static_cast<int>(std::clamp<long>(v, -kMaxCoord, kMaxCoord)); }
// A negative size becomes 0; converted straight to unsigned it would turn into a huge one.
static inline unsigned ClampSize(long v) { return static_cast<unsigned>(std::clamp<long>(v, 0, kMaxCoord)); }

static inline Display* DisplayOf(HTMLWidget hw) { return XtDisplay(hw->html.view); }
static inline Window ViewWindow(HTMLWidget hw) { return XtWindow(hw->html.view); }
// From document to View coordinates; ElementAtPoint does the reverse.
static inline int ViewX(HTMLWidget hw, const LayoutElement* e) { return e->x - hw->html.scroll_x; }
static inline int ViewY(HTMLWidget hw, const LayoutElement* e) { return e->y - hw->html.scroll_y; }

// The X font behind a formatter font; null for fonts made in memory, which
// cannot be drawn.
static XFontStruct* XFontOf(const HTMLFont* font) {
    return font ? static_cast<XFontStruct*>(font->native()) : nullptr;
}

// HTMLFontLineHeight reads the font without a check, so null is caught here.
static int FontLineHeight(const HTMLFont* f) { return f ? HTMLFontLineHeight(f) : 0; }

// True when a box of the View's coordinates cannot show: drawing it is skipped, so
// that far-away coordinates never wrap round into the View.
static bool OutsideView(HTMLWidget hw, long x, long y, long w, long h) {
    // Boxes that just touch an edge count as visible, for instance one whose right side is exactly
    // at 0.
    return x > hw->html.view_width || y > hw->html.view_height || x + w < 0 || y + h < 0;
}

int TextWidthOf(const HTMLFont* font, const char* text, int count) {
    if (!font || !text || count <= 0) return 0;
    return font->textWidth(text, static_cast<size_t>(count));
}

// Number of characters without the terminating byte; 0 for a missing text.
static int TextChars(const LayoutElement* e) { return e->text ? std::max(e->text_length - 1, 0) : 0; }

// Draws characters a to b, both included, in the given colours. An empty or reversed range draws
// nothing, which DrawText relies on when a part of its split is empty.
void DrawTextPiece(HTMLWidget hw, LayoutElement* e, int a, int b, Pixel fg, Pixel bg) {
    const HTMLFont* font = e->font;
    XFontStruct* xfont = XFontOf(font);
    const int chars = TextChars(e);
    if (!xfont || !e->text || chars == 0) return;
    a = std::max(a, 0);
    b = std::min(b, chars - 1);
    if (b < a) return;
    Display* display = DisplayOf(hw);
    GC gc = hw->html.draw_gc;
    // The piece starts after the width of the characters before it, so pieces drawn separately
    // line up.
    const long px = ViewX(hw, e) + TextWidthOf(font, e->text, a);
    const int length = b - a + 1;
    // A whole element uses the width stored by the layout and need not be measured again.
    const long w =
        (a == 0 && b == chars - 1 && e->width != 0) ? e->width : TextWidthOf(font, e->text + a, length);
    const long ty = ViewY(hw, e) + e->y_offset;
    const int max_ascent = font->maxAscent(), max_descent = font->maxDescent();
    const int ascent = font->ascent(), descent = font->descent();
    if (OutsideView(hw, px, ty, w, max_ascent + std::max(max_descent, descent))) return;
    const long baseline = ty + max_ascent;

    XSetFont(display, gc, xfont->fid);
    XSetForeground(display, gc, bg);
    // XDrawImageString paints its background only between the font's ascent and descent. The
    // strips up to the maximum extents are filled first, or remains of an earlier highlight would
    // show there: with max_ascent 14 and ascent 11, three rows on top.
    if (max_ascent > ascent)
        XFillRectangle(display, ViewWindow(hw), gc, ClampCoord(px), ClampCoord(ty), ClampSize(w),
                       ClampSize(max_ascent - ascent));
    if (max_descent > descent)
        XFillRectangle(display, ViewWindow(hw), gc, ClampCoord(px), ClampCoord(ty + max_ascent + descent),
                       ClampSize(w), ClampSize(max_descent - descent));
    // The fills left the background colour as the GC's foreground, so it is set again before the
    // text.
    XSetForeground(display, gc, fg);
    XSetBackground(display, gc, bg);
    XDrawImageString(display, ViewWindow(hw), gc, ClampCoord(px), ClampCoord(baseline), e->text + a, length);

    if (e->underlines > 0) {
        // LineDoubleDash paints the gaps in the background colour set above, so no old pixels
        // remain between the dashes.
        XSetLineAttributes(display, gc, 1, e->dashed ? LineDoubleDash : LineSolid, CapButt, JoinBevel);
        // Further underlines go upward, two pixels apart: with ty 100, max_ascent 12 and descent 3
        // the first is at 114, the second at 112.
        long uy = ty + max_ascent + descent - 1;
        for (int i = 0; i < e->underlines; i++, uy -= 2)
            XDrawLine(display, ViewWindow(hw), gc, ClampCoord(px), ClampCoord(uy), ClampCoord(px + w),
                      ClampCoord(uy));
    }
    if (e->strikeout) {
        XSetLineAttributes(display, gc, 1, LineSolid, CapButt, JoinBevel);
        const HTMLFont* base = hw->html.font ? hw->html.font : font;
        // The height above the lowest text row is half that of the widget's default font, not of
        // the element's own: maxAscent 12 and descent 4 raise the line by 8.
        const long sy = ty + max_ascent + descent - 1 - (base->maxAscent() + base->descent()) / 2;
        XDrawLine(display, ViewWindow(hw), gc, ClampCoord(px), ClampCoord(sy), ClampCoord(px + w),
                  ClampCoord(sy));
    }
}

// Splits the range at the selection's bounds and draws the selected part with the colours
// exchanged. Drawing 0 to 9 with 3 to 6 selected gives 0 to 2 plain, 7 to 9 plain, then 3 to 6
// inverted.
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
    // The rest lies wholly inside the selection, so one inverted piece finishes it.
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

// Places the mark to the left of the element's x, scaled by the font's bearings. If they add up to
// 12, the mark is 6 pixels wide, starts 12 pixels to the left and is centred on half the line
// height.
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
        // Disc, square and open circle stand for the first, second and deeper levels. X measures
        // arcs in 64ths of a degree, so 360 * 64 is a full circle.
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
    // Fills from the end of the text to the widget's right edge, so a selection running over the
    // line break shows as a full-width band.
    const long width = std::max<long>(static_cast<long>(hw->core.width) - e->x, 0);
    if (width == 0 || e->line_height <= 0 || OutsideView(hw, x, y, width, e->line_height)) return;
    Display* display = DisplayOf(hw);
    XSetForeground(display, hw->html.draw_gc, e->selected ? e->fg : e->bg);
    XFillRectangle(display, ViewWindow(hw), hw->html.draw_gc, ClampCoord(x), ClampCoord(y), ClampSize(width),
                   ClampSize(e->line_height));
}

void DrawRule(HTMLWidget hw, LayoutElement* e) {
    // The rule keeps the margin on both sides; a View narrower than the two margins gives length
    // 0.
    const long len = std::max<long>(static_cast<long>(hw->html.view_width) - 2 * hw->html.marginWidth, 0);
    const long h = e->line_height;
    const long x = ViewX(hw, e), y = ViewY(hw, e);
    if (OutsideView(hw, x, y, len, h)) return;
    Display* display = DisplayOf(hw);
    XSetForeground(display, hw->html.draw_gc, e->bg);
    XFillRectangle(display, ViewWindow(hw), hw->html.draw_gc, ClampCoord(x), ClampCoord(y), ClampSize(len),
                   ClampSize(h));
    // Two adjacent lines around the middle make an etched groove: with height 10 the bottom shadow
    // is drawn at row 4 and the top shadow at row 5.
    XDrawLine(display, ViewWindow(hw), hw->manager.bottom_shadow_GC, ClampCoord(x), ClampCoord(y + h / 2 - 1),
              ClampCoord(x + len), ClampCoord(y + h / 2 - 1));
    XDrawLine(display, ViewWindow(hw), hw->manager.top_shadow_GC, ClampCoord(x), ClampCoord(y + h / 2),
              ClampCoord(x + len), ClampCoord(y + h / 2));
}

// An anchor of the document's own (not one of the widget's marker hrefs).
static bool HasRealHref(const LayoutElement* e) { return e->anchor_href && e->marker == MarkerNone; }

// Gives a delayed or released image its pixmap for this draw; false when there is
// nothing to copy yet.
static Pixmap ImagePixmapFor(HTMLWidget hw, LayoutElement* e) {
    InlineImage* image = e->image;
    if (image->image) return image->image;
    // For the widget's icon records the icon is looked up at each draw and not stored in the
    // record.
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
    // The picture was obtained before but its pixels and pixmap are gone, so the application is
    // asked again; if it has nothing, the element changes to the missing-icon record.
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
    // The frame is 2 pixels wide, either for all images or for linked ones that are not internal.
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
        // Top, bottom, left and right strips of a frame around the picture: with bx 10 and width
        // 30 the right strip starts at 42.
        XFillRectangle(display, window, gc, ClampCoord(bx), ClampCoord(by), ClampSize(w + 2 * e2), e2);
        XFillRectangle(display, window, gc, ClampCoord(bx), ClampCoord(by + h + e2), ClampSize(w + 2 * e2),
                       e2);
        XFillRectangle(display, window, gc, ClampCoord(bx), ClampCoord(by), e2, ClampSize(h + 2 * e2));
        XFillRectangle(display, window, gc, ClampCoord(bx + w + e2), ClampCoord(by), e2,
                       ClampSize(h + 2 * e2));
    }
    const Pixmap pixmap = ImagePixmapFor(hw, e);
    InlineImage* image = e->image;  // may have been replaced
    if (pixmap) {
        const unsigned pw = ClampSize(image->width), ph = ClampSize(image->height);
        // X rejects an area with a zero side in some requests and copies nothing in others, so an
        // empty picture skips the call.
        if (pw && ph)
            XCopyArea(display, pixmap, window, gc, 0, 0, pw, ph, ClampCoord(bx + border),
                      ClampCoord(by + border));
    }
    // Marks the two zones of a delayed image in an anchor; HTMLInput follows the link above and
    // loads the picture below.
    if (image->delayed && HasRealHref(e) && border) {
        XSetForeground(display, gc, e->fg);
        XFillRectangle(display, window, gc, ClampCoord(bx), ClampCoord(by + 12),
                       ClampSize(image->width + 2 * border), border);
    }
}

static long DrawnLines = 0;

// Counts the DrawDocLine calls that passed the range check, for all widgets of the process
// together.
long DrawnLineCount() { return DrawnLines; }

void DrawDocLine(HTMLWidget hw, int line) {
    if (line < 0 || line >= hw->html.line_count || !hw->html.line_index) return;
    DrawnLines++;
    // line counts from 0 but line_number from 1, so slot 4 holds the elements numbered 5. An empty
    // slot draws nothing.
    for (LayoutElement* e = hw->html.line_index[line]; e && e->line_number == line + 1; e = e->next) {
        switch (e->type) {
            case 1:
                // The end index is inclusive, hence text_length less the terminating byte and one
                // more.
                DrawText(hw, e, 0, e->text_length - 2);
                break;
            case 2:
                DrawBullet(hw, e);
                break;
            case 3:
                DrawLineEnd(hw, e);
                break;
            case 4:
                DrawImage(hw, e);
                break;
            case 5:
                DrawFormControl(hw, e);
                break;
            case 6:
                DrawRule(hw, e);
                break;
            case 7:
                DrawTable(hw, e);
                break;
            default:
                break;
        }
    }
}

// ---------------------------------------------------------------- hit testing

static int LineStep(HTMLWidget hw) {
    const HTMLFont* f = hw->html.font;
    const int step = f ? f->maxAscent() + f->maxDescent() : 0;
    return step > 0 ? step : 1;
}

// Bottom of the band of the line whose first element is `first`.
static long LineBottom(HTMLWidget hw, const LayoutElement* first) {
    const int index = first->line_number;  // the next line's slot
    // The band ends one pixel above the next line: if that starts at 140, the bottom is 139.
    // Without a next line the height of the line end serves, and failing that the font's.
    if (index >= 0 && index < hw->html.line_count && hw->html.line_index[index])
        return static_cast<long>(hw->html.line_index[index]->y) - 1;
    for (const LayoutElement* e = first; e; e = e->next)
        if (e->type == 3) return static_cast<long>(e->y) + e->line_height - 1;
    return static_cast<long>(first->y) + FontLineHeight(first->font);
}

// Finds the index of the character whose span holds dx, between 0 and the last character.
static int CharacterAt(const LayoutElement* e, long dx) {
    const HTMLFont* font = e->font;
    const int len = e->text_length;
    const int maxw = font && font->maxCharWidth() > 0 ? font->maxCharWidth() : 1;
    auto width_of = [&](long n) -> long {
        if (n <= 0 || !e->text) return 0;
        return TextWidthOf(font, e->text, static_cast<int>(std::min<long>(n, TextChars(e))));
    };
    // Dividing by the widest character gives an index that is not too far right. In a fixed
    // 10-pixel font from x 0, dx 25 starts at 3 and the walk back ends at 2, the character
    // spanning 20 to 30.
    long n = (dx - e->x) / maxw + 1;
    if (n >= len - 1) n = len - 2;
    // With narrow characters the guess may fall short of dx; the search then restarts at the end
    // of the text and walks back.
    if (e->x + width_of(n + 1) < dx)
        n = len - 3;
    else
        n = n - 1;
    while (n >= 0 && e->x + width_of(n + 1) > dx) n--;
    return static_cast<int>(std::max<long>(n + 1, 0));
}

// Maps a View point to an element and, if pos is given, a character index. Only text, images and
// line ends can be hit; bullets, rules, controls and tables are passed over.
LayoutElement* ElementAtPoint(HTMLWidget hw, int vx, int vy, int* pos) {
    if (pos) *pos = 0;
    const long dx = static_cast<long>(vx) + hw->html.scroll_x;
    const long dy = static_cast<long>(vy) + hw->html.scroll_y;
    LayoutElement** lines = hw->html.line_index;
    const int count = hw->html.line_count;
    if (!lines || count <= 0) return nullptr;

    // Guessing from the default font's height saves scanning from the top. The step back then
    // reaches a line starting at or above the point, from which the forward scan can begin.
    int guess = static_cast<int>(std::clamp<long>(dy / LineStep(hw), 0, count - 1));
    while (guess > 0 && (!lines[guess] || lines[guess]->y > dy)) guess--;
    // f becomes the last filled line starting at or above the point, g the first one below it;
    // empty slots are skipped.
    int f = -1, g = -1;
    for (int i = guess; i < count; i++) {
        if (!lines[i]) continue;
        if (lines[i]->y <= dy) {
            f = i;
        } else {
            g = i;
            break;
        }
    }
    // A point above the first line or below the last has one neighbour, which then serves as both.
    if (f < 0) f = g;
    if (g < 0) g = f;
    if (f < 0) return nullptr;

    long top = lines[f]->y, bottom = LineBottom(hw, lines[f]);
    int band_line = lines[f]->line_number;
    // Line g has line_number g + 1, so the walk covers the lines from f to g inclusive.
    for (LayoutElement* e = lines[f]; e && e->line_number <= g + 1; e = e->next) {
        if (e->line_number != band_line) {
            band_line = e->line_number;
            // Each band starts where the previous one ended, so no gap is left between lines.
            top = bottom;
            bottom = LineBottom(hw, e);
        }
        bool hit = false;
        const bool in_band = top <= dy && dy <= bottom;
        switch (e->type) {
            case 1:
                hit = in_band && e->x <= dx && dx <= e->x + TextWidthOf(e->font, e->text, TextChars(e));
                break;
            case 4:
                hit = e->image && in_band && e->x <= dx && dx <= e->x + e->image->width;
                break;
            case 3:
                // A line end catches the space to its right, whatever is left over at the end of
                // the document, and the margin to the left of the next element.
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
