// What the image readers learn of the display from a widget: its foreground and
// background with their intensities, the default visual's class, the display for
// colour names, and whether bitmaps show reversed.
#pragma once

#include <X11/Intrinsic.h>

#include "app/images/XbmXpmReaders.h"

// The current window's view work area (the windows set it when the current
// window changes): the widget whose colours images are read for when no other
// is given.
extern Widget vl_current_view_widget;

// Fills `view` from `widget`, or from the current view widget when `widget` is
// null; 0 when there is no such widget.
int vl_image_view_of(Widget widget, vl_image_view* view);

// Hands vl_image_view_of to the readers (they forget the bitmap colours read so far).
void vl_use_image_view_query();
