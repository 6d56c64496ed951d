#include "app/history/vl_hotlist.h"

// The hotlist itself comes with its window; until then there is nothing to read
// or to keep, and the user's file is left exactly as it is.
int vl_hot_init() { return 1; }

int vl_hot_save() { return 1; }
