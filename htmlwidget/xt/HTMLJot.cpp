/*
 * Records pen strokes made in drawing areas, shows them, and packs them into a form value. A pad
 * is found by its widget in one program-wide list, from its registration until the widget's
 * destroy callback drops it. Press and motion handlers draw first and append the point afterwards,
 * because the line to draw starts at the last point stored. The first usable exposure builds the
 * backing pixmap by replaying the stored points; later strokes go to window and pixmap alike. An
 * area has to be registered before its events arrive, since the handlers return at once when the
 * lookup finds no pad.
 */
#include "htmlwidget/xt/HTMLJot.h"

#include "htmlwidget/core/HTMLMemory.h"
#include "htmlwidget/xt/HTMLWidgetP.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr const char* kJotMessage = "Cannot allocate space for a drawing field\n";

// Every pad of the program in registration order, shared by all HTML widgets.
std::vector<std::unique_ptr<JotPad>>& Pads() {
    // The list holds pointers to pads, so a JotPad* handed to a caller stays valid while the
    // vector grows or other pads are erased.
    static std::vector<std::unique_ptr<JotPad>> pads;
    return pads;
}

// Turns the bounding box inside out, minimum at the far edge and maximum at 0, so that the first
// point sets it. In a 200 x 100 pad a first point at 30,40 makes both corners 30,40. The size, the
// pixmap and the last point keep their values.
void ResetPad(JotPad* pad) {
    pad->drawing = 0;
    pad->min_x = pad->width;
    pad->min_y = pad->height;
    pad->max_x = pad->max_y = 0;
    pad->point_count = 0;
    pad->points.clear();
    pad->points.shrink_to_fit();
}

// The pad leaves the list when its drawing area is destroyed, so a later widget
// at the same address never finds it.
void ForgetPad(Widget area, XtPointer, XtPointer) {
    auto& pads = Pads();
    for (auto it = pads.begin(); it != pads.end(); ++it) {
        if ((*it)->widget != area) continue;
        if ((*it)->pixmap) XFreePixmap(XtDisplay(area), (*it)->pixmap);
        // Erasing invalidates the iterator, so the loop is left at once.
        pads.erase(it);
        return;
    }
}

HTMLWidget HtmlOf(XtPointer client) { return static_cast<HTMLWidget>(static_cast<void*>(client)); }

// Without an HTML widget there is no GC; press and motion then skip the drawing but still store
// the point.
GC DrawGC(HTMLWidget hw) { return hw ? hw->html.draw_gc : nullptr; }

// A stroke point from a button or motion event, inside the area.
JotPoint PointOf(const JotPad* pad, XEvent* event, unsigned char pen) {
    int x = 0, y = 0;
    if (event->type == MotionNotify) {
        x = event->xmotion.x, y = event->xmotion.y;
    } else {
        x = event->xbutton.x, y = event->xbutton.y;
    }
    // A drag may leave the area while the button is held. In a pad 200 wide, x = 250 is stored as
    // 199 and x = -5 as 0. JotRegister keeps both sides at 1 or more, so the bounds given to clamp
    // are in order.
    return JotPoint{pen, std::clamp(x, 0, pad->width - 1), std::clamp(y, 0, pad->height - 1)};
}

}  // namespace

int JotClampSide(int side) { return std::clamp(side, 1, kJotMaxSide); }

JotPad* JotRegister(Widget area, int width, int height) {
    return HTMLReportingAllocation<JotPad*>(kJotMessage, nullptr, [&]() -> JotPad* {
        auto pad = std::make_unique<JotPad>();
        pad->widget = area;
        pad->width = JotClampSide(width);
        pad->height = JotClampSide(height);
        pad->pixmap = 0;
        pad->last_x = pad->last_y = 0;
        ResetPad(pad.get());
        Pads().push_back(std::move(pad));
        // The callback needs no client data, because ForgetPad finds the pad by its area.
        XtAddCallback(area, XtNdestroyCallback, ForgetPad, nullptr);
        return Pads().back().get();
    });
}

JotPad* JotLookup(Widget widget) {
    if (!widget) return nullptr;
    for (auto& pad : Pads())
        if (pad->widget == widget) return pad.get();
    return nullptr;
}

void JotFreePoints(JotPad* pad) {
    pad->points.clear();
    pad->points.shrink_to_fit();
}

// The point is stored first. When that fails the function returns before touching the box, the
// count and the last point, so a lost point leaves no trace in them.
void JotAppendPoint(JotPad* pad, JotPoint point, int drawing) {
    if (!HTMLReportingAllocation<bool>(kJotMessage, false, [&] {
            pad->points.push_back(point);
            return true;
        }))
        return;
    pad->last_x = point.x;
    pad->last_y = point.y;
    pad->drawing = drawing ? 1 : 0;
    pad->min_x = std::min(pad->min_x, point.x);
    pad->min_y = std::min(pad->min_y, point.y);
    pad->max_x = std::max(pad->max_x, point.x);
    pad->max_y = std::max(pad->max_y, point.y);
    pad->point_count++;
}

void JotOnExpose(Widget area, XtPointer html, XEvent* event, Boolean*) {
    JotPad* pad = JotLookup(area);
    HTMLWidget hw = HtmlOf(html);
    if (!pad || event->type != Expose || !XtIsRealized(area)) return;
    Display* display = XtDisplay(area);
    GC gc = DrawGC(hw);
    if (!gc) return;
    // Replay is needed just once per pixmap, because from then on the press and motion handlers
    // draw into it as well.
    if (!pad->pixmap) {
        pad->pixmap = XCreatePixmap(display, XtWindow(area), static_cast<unsigned>(pad->width),
                                    static_cast<unsigned>(pad->height),
                                    static_cast<unsigned>(DefaultDepthOfScreen(XtScreen(area))));
        if (!pad->pixmap) return;
        // A new pixmap has undefined contents, so it is filled with the background before any
        // stroke goes in.
        XSetForeground(display, gc, hw->core.background_pixel);
        XFillRectangle(display, pad->pixmap, gc, 0, 0, static_cast<unsigned>(pad->width),
                       static_cast<unsigned>(pad->height));
        // What was drawn before the pixmap existed is drawn into it.
        XSetForeground(display, gc, hw->manager.foreground);
        for (std::size_t i = 0; i < pad->points.size(); ++i) {
            const JotPoint& p = pad->points[i];
            // A joined point takes its line from the entry before it; the first entry has none and
            // is drawn as a dot.
            if (p.pen == 1 && i > 0)
                XDrawLine(display, pad->pixmap, gc, pad->points[i - 1].x, pad->points[i - 1].y, p.x, p.y);
            else
                XDrawPoint(display, pad->pixmap, gc, p.x, p.y);
        }
    }
    XCopyArea(display, pad->pixmap, XtWindow(area), gc, event->xexpose.x, event->xexpose.y,
              static_cast<unsigned>(event->xexpose.width), static_cast<unsigned>(event->xexpose.height),
              event->xexpose.x, event->xexpose.y);
}

void JotOnPress(Widget area, XtPointer html, XEvent* event, Boolean*) {
    JotPad* pad = JotLookup(area);
    HTMLWidget hw = HtmlOf(html);
    if (!pad || event->type != ButtonPress) return;
    const JotPoint point = PointOf(pad, event, 0);
    // Only the drawing depends on a GC and a realized window. The point is stored in either case
    // and shows up when the pixmap is built.
    if (GC gc = DrawGC(hw); gc && XtIsRealized(area)) {
        Display* display = XtDisplay(area);
        XSetForeground(display, gc, hw->manager.foreground);
        XDrawPoint(display, XtWindow(area), gc, point.x, point.y);
        if (pad->pixmap) XDrawPoint(display, pad->pixmap, gc, point.x, point.y);
    }
    JotAppendPoint(pad, point, 1);
}

void JotOnMotion(Widget area, XtPointer html, XEvent* event, Boolean*) {
    JotPad* pad = JotLookup(area);
    HTMLWidget hw = HtmlOf(html);
    // A motion counts only once a press has stored a point, since the line starts at last_x,
    // last_y.
    if (!pad || !pad->drawing || pad->points.empty()) return;
    if (event->type != MotionNotify && event->type != ButtonRelease) return;
    const JotPoint point = PointOf(pad, event, 1);
    if (GC gc = DrawGC(hw); gc && XtIsRealized(area)) {
        Display* display = XtDisplay(area);
        XSetForeground(display, gc, hw->manager.foreground);
        XDrawLine(display, XtWindow(area), gc, pad->last_x, pad->last_y, point.x, point.y);
        if (pad->pixmap) XDrawLine(display, pad->pixmap, gc, pad->last_x, pad->last_y, point.x, point.y);
    }
    JotAppendPoint(pad, point, 1);
}

// The release is handled as one last motion, which joins the place where the button went up to the
// stroke. JotOnMotion accepts ButtonRelease for this, and PointOf reads the button fields of the
// event.
void JotOnRelease(Widget area, XtPointer html, XEvent* event, Boolean* cont) {
    JotOnMotion(area, html, event, cont);
}

void JotErase(Widget html, Widget area, int width, int height) {
    // Clamping keeps the sides at 1 or more; XClearArea would take a 0 as "up to the window's
    // edge". With False no Expose event follows, so the pixmap has to be cleared separately below,
    // or the next exposure would bring the old strokes back.
    if (area && XtIsRealized(area))
        XClearArea(XtDisplay(area), XtWindow(area), 0, 0, static_cast<unsigned>(JotClampSide(width)),
                   static_cast<unsigned>(JotClampSide(height)), False);
    JotPad* pad = JotLookup(area);
    if (!pad) return;
    HTMLWidget hw = AsHTML(html);
    if (pad->pixmap && hw && hw->html.draw_gc) {
        Display* display = XtDisplay(area);
        XSetForeground(display, hw->html.draw_gc, hw->core.background_pixel);
        XFillRectangle(display, pad->pixmap, hw->html.draw_gc, 0, 0, static_cast<unsigned>(pad->width),
                       static_cast<unsigned>(pad->height));
        XSetForeground(display, hw->html.draw_gc, hw->manager.foreground);
    }
    ResetPad(pad);
}

// The escapes keep zero bytes out of the result, which would otherwise end the C string early. As
// a literal o is doubled, "oO" can only mean a zero byte. The first point of a stroke at 5,111 has
// the bytes 0 0 0 5, 0 0 0 111, 0; since 111 is the letter o, it becomes oOoOoO, the byte 5,
// oOoOoO, oo, oO.
char* JotEncodeValue(Widget area) {
    JotPad* pad = JotLookup(area);
    if (!pad) return nullptr;
    std::fprintf(stderr, "Packaging up %d points\n", pad->point_count);
    return HTMLReportingAllocation<char*>(kJotMessage, nullptr, [&]() -> char* {
        std::string raw;
        raw.reserve(pad->points.size() * 9);
        const auto put32 = [&raw](int v) {
            const auto u = static_cast<unsigned int>(v);
            for (int shift = 24; shift >= 0; shift -= 8) raw += static_cast<char>((u >> shift) & 0xff);
        };
        for (const JotPoint& p : pad->points) {
            put32(p.x);
            put32(p.y);
            raw += static_cast<char>(p.pen == 1 ? 1 : 0);
        }
        std::string escaped;
        // Twice the raw size is the upper bound, as no byte turns into more than two.
        escaped.reserve(raw.size() * 2);
        for (const char c : raw) {
            if (c == '\0')
                escaped += "oO";
            else if (c == 'o')
                escaped += "oo";
            else
                escaped += c;
        }
        return HTMLCopyOrReport(escaped, kJotMessage);
    });
}
