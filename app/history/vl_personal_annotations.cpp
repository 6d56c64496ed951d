#include "app/history/vl_personal_annotations.h"

// Annotations come with their window; until then the index stays empty and the
// user's log is left exactly as it is.
int vl_init_personal_annotations() { return 1; }

int vl_write_pan_log() { return 1; }

char* vl_annotation_block_for_url(const char*, int) { return nullptr; }

int vl_set_annotation_kind(vl_window*, const char*) { return 0; }
