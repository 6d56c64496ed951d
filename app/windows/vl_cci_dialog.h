// The per-window CCI dialog: the port field and the on/off toggles of the CCI
// server, made once per window and shown from the menubar.
#pragma once

#include <X11/Intrinsic.h>

struct vl_window;

// The tokens of the dialog's buttons (Return in the port field is Ok).
enum vl_cci_dialog_button : int { vl_cci_dialog_ok = 0, vl_cci_dialog_dismiss = 1, vl_cci_dialog_help = 2 };

// Builds the window's dialog on first use, fills the field with the port ("" when
// the server is off) and the toggles with the state, and shows it.
void vl_cci_dialog(vl_window* window);

// Ok switches the server to the "Accept requests" toggle's state and says what
// came of it; Dismiss puts the toggles back; Help opens the help page in a new
// window. The dialog is hidden by Ok and Dismiss.
void vl_cci_dialog_callback(Widget w, XtPointer client_data, XtPointer call_data);
