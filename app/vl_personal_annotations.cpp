#include "vl_personal_annotations.h"

// Annotations come with their window; until then the index stays empty and the
// user's log is left exactly as it is.
int vl_init_personal_annotations() { return 1; }

int vl_write_pan_log() { return 1; }
