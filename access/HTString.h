// Case-insensitive comparisons, heap-string helpers and a field tokenizer.
#pragma once

// Compares with A-Z folded to a-z: the folded difference of the first pair that
// differs; 1 when `a` is longer, -1 when `b` is longer, 0 when equal.
int HTStrCaseComp(const char* a, const char* b);
// The same over at most n characters; when a string ends within them the result
// is the unfolded difference at that position.
int HTStrNCaseComp(const char* a, const char* b, int n);

// Frees *dest and stores a heap copy of src (null for null). Returns *dest.
// Both helpers take a src that points into *dest itself.
char* HTSACopy(char** dest, const char* src);
// Appends src to *dest, growing it; a null or empty src changes nothing. Returns *dest.
char* HTSACat(char** dest, const char* src);

// Returns the next blank-separated or double-quoted field under *cursor and
// advances the cursor, or null when only white space is left. Modifies the text.
char* HTNextField(char** cursor);
