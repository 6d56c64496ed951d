// Personal annotations: notes the user attaches to URLs, indexed by a log file
// in the annotation directory.
#pragma once

// Empties the index and reads the annotation log; 1.
int vl_init_personal_annotations();
// Writes the annotation log; 1 written (or nothing to write), 0 not.
int vl_write_pan_log();
