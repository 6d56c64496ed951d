// Free-hand drawing fields of forms: for every drawing area a pad keeps the
// strokes drawn so far and a backing pixmap, draws them as they are made,
// repaints the area when it is exposed, clears it when the form is reset, and
// encodes the strokes as the field's value when the form is submitted.
#pragma once

#include <X11/Intrinsic.h>

#include <vector>

struct JotPoint {
    unsigned char pen;  // 0 the first point of a stroke, 1 joined to the previous one
    int x, y;           // area coordinates
};

struct JotPad {
    Widget widget;  // the drawing area
    int width, height;
    Pixmap pixmap;          // backing pixmap, made at the first exposure; 0 until then
    unsigned char drawing;  // 1 once a stroke has begun
    int last_x, last_y;
    int min_x, min_y;  // bounding box of the points
    int max_x, max_y;
    int point_count;
    std::vector<JotPoint> points;
};

// The largest side a drawing area may have; sizes are clamped to 1 .. this.
constexpr int kJotMaxSide = 2000;
int JotClampSide(int side);

// A new pad for `area` (its size clamped); the pad goes away with the widget.
JotPad* JotRegister(Widget area, int width, int height);
// The pad of `widget`, or null.
JotPad* JotLookup(Widget widget);
void JotFreePoints(JotPad* pad);
void JotAppendPoint(JotPad* pad, JotPoint point, int drawing);

// Event handlers of a drawing area; the client data is the HTML widget.
void JotOnExpose(Widget area, XtPointer html, XEvent* event, Boolean* cont);
void JotOnPress(Widget area, XtPointer html, XEvent* event, Boolean* cont);
void JotOnMotion(Widget area, XtPointer html, XEvent* event, Boolean* cont);
void JotOnRelease(Widget area, XtPointer html, XEvent* event, Boolean* cont);

// Clears the drawing (a form reset).
void JotErase(Widget html, Widget area, int width, int height);
// The drawing as a field value: 9 bytes a point (x and y as 4-byte big-endian
// numbers, then 1 for a joined point, else 0), a zero byte written "oO" and a
// letter o "oo". A heap string the caller frees; null when `area` has no pad.
char* JotEncodeValue(Widget area);
