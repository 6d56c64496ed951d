// The signals that ask the browser to end from outside: SIGTERM, SIGHUP (the
// terminal or the session went away) and SIGINT. Each ends the program as the
// Exit command does, with the hotlist, the global history and the annotation log
// written, and the status 128 + the signal's number.
//
// Nothing is written from the signal handler: it notes the signal and writes a
// byte to a pipe that the toolkit's main loop watches, and the orderly exit runs
// from there. A transfer in progress sees the noted signal as an interrupt from
// its poll (vl_check_interrupt), ends, and returns to the loop.
#pragma once

#include <X11/Intrinsic.h>

// Installs the handlers and has `context` watch the pipe. Called once start-up
// has read the files that the exit writes: before that, a signal ends the
// program at once and writes nothing, so that nothing read is overwritten.
void vl_catch_end_signals(XtAppContext context);

// The number of the end signal that has come, or 0.
int vl_end_signal_pending();

// When an end signal has come: the orderly exit (never returns). Otherwise
// nothing. The main loop calls it when the pipe becomes readable.
void vl_end_on_signal();
