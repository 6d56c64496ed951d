#include "htmlwidget/HTMLForms.h"

#include "htmlwidget/HTMLForms.h"
#include "htmlwidget/HTMLP.h"

void DrawFormControl(HTMLWidget hw, LayoutElement* e) {
    FormControl* control = e->control;
    if (!control || !control->widget || control->mapped) return;
    control->mapped = 1;
    XtSetMappedWhenManaged(control->widget, True);
}

void UnmapFormControls(HTMLWidget hw) {
    Widget w = reinterpret_cast<Widget>(hw);
    if (!hw->html.form_controls) return;
    Display* display = XtDisplay(w);
    XtAppContext app = XtWidgetToApplicationContext(w);
    while (XtAppPending(app) & XtIMXEvent) {
        XEvent event;
        if (!XCheckMaskEvent(display, ExposureMask, &event)) break;
        XtDispatchEvent(&event);
    }
    for (FormControl* c = hw->html.form_controls; c; c = c->next) {
        if (c->widget && c->mapped) {
            c->mapped = 0;
            XtSetMappedWhenManaged(c->widget, False);
        }
    }
    XSync(display, False);
    if (XtIsRealized(hw->html.view)) {
        XEvent event;
        while (XCheckTypedWindowEvent(display, XtWindow(hw->html.view), Expose, &event)) {
        }
    }
}
