// The remote-control (CCI) server: other programs load URLs in the browser and
// receive its documents over a TCP line protocol.
#pragma once

#include <X11/Intrinsic.h>

// Starts listening on `port` from the toolkit's loop of `shell`'s application;
// 1 listening, 0 not (nothing is said).
int vl_cci_start_listening(Widget shell, int port);
