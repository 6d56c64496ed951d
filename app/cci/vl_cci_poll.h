// Serves the CCI server from a plain poll loop, without any toolkit: for
// programs and tests that run no X event loop. The toolkit's input sources take
// this place in the browser (vl_cci_toolkit.h).
#pragma once

// Installs this loop's input hooks in the server (vl_cci_set_input_hooks).
void vl_cci_poll_install();
// Forgets every input and timer the loop watches (the server's own state is not touched).
void vl_cci_poll_reset();
// Waits up to `timeout_ms` for the listener or a connection to become readable
// and dispatches every ready one once, and runs the timers that are due. The
// number of callbacks run.
int vl_cci_poll_once(int timeout_ms);
// Number of inputs watched.
int vl_cci_poll_input_count();
