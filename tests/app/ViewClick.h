// Clicks on an element of a document window's view by calling the view's own
// press and release actions, as a real click would reach them.
#pragma once

#include "htmlwidget/xt/HTMLWidget.h"
#include "htmlwidget/core/HTMLLines.h"
#include "htmlwidget/xt/HTMLWidgetP.h"
#include "app/vl_process.h"
#include "app/windows/vl_window.h"

#include <X11/Intrinsic.h>

namespace testsupport {

inline void clickElement(vl_window* window, const LayoutElement* e, unsigned button, Time pressTime) {
    HTMLWidget hw = reinterpret_cast<HTMLWidget>(window->view);
    XEvent event{};
    event.xbutton.display = vl_display;
    event.xbutton.window = XtWindow(window->view_work_area);
    event.xbutton.x = e->x - hw->html.scroll_x + 2;
    event.xbutton.y = e->y - hw->html.scroll_y + 4;
    event.xbutton.button = button;
    event.xbutton.type = ButtonPress;
    event.xbutton.time = pressTime;
    XtCallActionProc(window->view_work_area, "select-start", &event, nullptr, 0);
    event.xbutton.type = ButtonRelease;
    event.xbutton.time = pressTime + 100;
    String params[] = {const_cast<String>("PRIMARY"), const_cast<String>("CUT_BUFFER0")};
    XtCallActionProc(window->view_work_area, "extend-end", &event, params, 2);
}

}  // namespace testsupport
