// The document window's Open dialogs: Open Local Document (a file chosen in a
// file-selection dialog) and Open Document (a typed URL). Each is made the first
// time its window asks and kept in the window record.
#pragma once

#include <X11/Intrinsic.h>

struct vl_window;

int vl_open_local_dialog(vl_window* window);
void vl_open_local_ok(Widget w, XtPointer client_data, XtPointer call_data);
int vl_open_url_dialog(vl_window* window);
void vl_open_url_callback(Widget w, XtPointer client_data, XtPointer call_data);
