// Personal annotations: notes the user attaches to URLs, indexed by a log file
// in the annotation directory.
#pragma once

// Empties the index and reads the annotation log; 1.
int vl_init_personal_annotations();
// Writes the annotation log; 1 written (or nothing to write), 0 not.
int vl_write_pan_log();

struct vl_window;

// The annotation block shown with the document at `url` (a new string), or null
// when it has none.
char* vl_annotation_block_for_url(const char* url, int on_top);
// Records whether the window's shown text is an annotation; non-zero when the
// edit and delete annotation items apply.
int vl_set_annotation_kind(vl_window* window, const char* text);
