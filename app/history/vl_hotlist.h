// The hotlist: the user's saved URLs in nested lists, kept in a file in the home
// directory.
#pragma once

// Reads the hotlist file at start-up; 1.
int vl_hot_init();
// Writes the hotlist file; 1 written (or nothing to write), 0 not.
int vl_hot_save();
