#include "vl_cci.h"

// The server comes with its own protocol unit; until then no port is opened.
int vl_cci_start_listening(Widget, int) { return 0; }
