// What the document view of each window reports: anchor activation, the
// visited-anchor test, pointer motion and BASE links; the status line; the logo.
#pragma once

#include <X11/Intrinsic.h>

struct vl_window;

// Set when the logo is activated; the interrupt check reads and clears it.
extern int vl_interrupt_request;

void vl_anchor_callback(Widget w, XtPointer client_data, XtPointer call_data);
int vl_visited_test(Widget w, char* href);
void vl_pointer_motion_callback(Widget w, char* href);
void vl_link_callback(Widget w, XtPointer client_data, XtPointer call_data);
void vl_logo_activate(Widget w, XtPointer client_data, XtPointer call_data);
// Shows the logo's first frame again.
void vl_logo_reset();

// The window's status line shows `text` (only with trackPointerMotion).
void vl_tracker_set(vl_window* window, const char* text);
// Progress and alert texts of the access library go to the current window's
// status line.
void vl_tracker_show(const char* text);
