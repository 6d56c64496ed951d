// The CCI server inside the toolkit's main loop: the listener and every
// connection are input sources of the application's context. Only this glue
// knows the toolkit; the protocol is in vl_cci.h.
#pragma once

#include <X11/Intrinsic.h>

// The start-up entry: the server listens on `port` from the loop of `shell`'s
// application and an information dialog titled "CCI port status" says "Varlin
// CCI port is listening". 1, or 0 when the port cannot be listened on (nothing
// is said then).
int vl_cci_start_listening(Widget shell, int port);

// Makes the toolkit's input sources of `app` the server's input hooks.
void vl_cci_toolkit_install(XtAppContext app);

// Shows what a change of the server's state from the CCI dialog led to, as an
// information or error dialog on `parent` (nothing when nothing changed).
void vl_cci_show_status(Widget parent, int kind, const char* title, const char* message);

// The listener's input callback (client data: the application context) and a
// connection's (client data: the connection).
void VlCCINewConnection(XtPointer client_data, int* source, XtInputId* id);
void vl_cci_toolkit_input(XtPointer client_data, int* source, XtInputId* id);
