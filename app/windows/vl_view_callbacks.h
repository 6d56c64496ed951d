// What the document view of each window reports: anchor activation, the
// visited-anchor test, pointer motion, form submissions and BASE links; the keys
// of the view; the status line; the logo (a click on it while a load runs asks
// the transfer interrupt of app/load/vl_interrupt.h); a small interpreter of
// remote commands.
#pragma once

#include <X11/Intrinsic.h>

#include <string>
#include <vector>

struct vl_window;

void vl_anchor_callback(Widget w, XtPointer client_data, XtPointer call_data);
int vl_visited_test(Widget w, char* href);
void vl_pointer_motion_callback(Widget w, char* href);
void vl_submit_form_callback(Widget w, XtPointer client_data, XtPointer call_data);
void vl_link_callback(Widget w, XtPointer client_data, XtPointer call_data);
// Key presses on a view's work area: scrolling and the one-letter commands.
void vl_view_key_handler(Widget w, XtPointer client_data, XEvent* event, Boolean* go_on);
void vl_logo_activate(Widget w, XtPointer client_data, XtPointer call_data);

// The text a form submits: for GET the action (without its query and fragment)
// with "?" and the escaped fields, for POST the escaped fields alone. A single
// field named "isindex" submits only its escaped value. Null names or values
// are allowed.
std::string vl_form_query(const char* action, bool post, const std::vector<const char*>& names,
                          const std::vector<const char*>& values);

// Hands the logo's drawing, clicks and redraw to the interrupt poll
// (app/load/vl_interrupt.h); every new window does it.
void vl_install_logo_hooks();

// The window's status line shows `text` (only with trackPointerMotion).
void vl_tracker_set(vl_window* window, const char* text);
// Progress and alert texts of the access library go to the current window's
// status line.
void vl_tracker_show(const char* text);

// A synthetic event record for a scroll-bar action (the caller frees it).
XEvent* vl_fake_scroll_event(Widget scroll_bar);
// "goto", "newwin", "pagedown", "pageup", "scrolldown", "scrollup",
// "flushimagecache", "backnode", "forwardnode", "reloaddocument",
// "reloadimages", "refresh" on the current (else the first) window.
void vl_remote_command(const char* command, const char* argument);
