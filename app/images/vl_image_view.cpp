/*
 * Gathers what the image readers need to know of a screen and hands it to them through a callback.
 * Once vl_use_image_view_query has installed vl_image_view_of, each query takes the colours from
 * the given widget or, without one, from vl_current_view_widget, which therefore has to follow the
 * current window.
 */
#include "app/images/vl_image_view.h"

#include <X11/StringDefs.h>
#include <X11/Xlib.h>

#include "app/vl_resources.h"

Widget vl_current_view_widget = nullptr;

namespace {

vl_color_table colorOfPixel(Display* display, Colormap colormap, Pixel pixel) {
    XColor color{};
    color.pixel = pixel;
    XQueryColor(display, colormap, &color);
    return vl_color_table{static_cast<uint32_t>(pixel), color.red, color.green, color.blue, kVlColorFlagsRGB};
}

}  // namespace

int vl_image_view_of(Widget widget, vl_image_view* view) {
    if (!widget) widget = vl_current_view_widget;
    if (!widget || !view) return 0;
    Display* display = XtDisplay(widget);
    Screen* screen = XtScreen(widget);
    // Both pixels are looked up in the screen's default colour map, so the widget is expected to
    // use that map.
    const Colormap colormap = DefaultColormapOfScreen(screen);
    // A widget without a foreground resource (plain Core) keeps the screen's black.
    Pixel foreground = BlackPixelOfScreen(screen);
    Pixel background = WhitePixelOfScreen(screen);
    XtVaGetValues(widget, XtNforeground, &foreground, XtNbackground, &background, nullptr);
    view->display = display;
    view->visual_class = DefaultVisualOfScreen(screen)->c_class;
    view->reverse_bitmap_colors = vl_resources.reverseInlinedBitmapColors ? 1 : 0;
    view->foreground = colorOfPixel(display, colormap, foreground);
    view->background = colorOfPixel(display, colormap, background);
    return 1;
}

void vl_use_image_view_query() { vl_set_image_view_query(vl_image_view_of); }
