// The application's side of the access library: fetching a URL for a window,
// the per-load settings, and the routines the library calls back (proxies,
// temporary names, alerts and prompts).
#pragma once

// The proxy URL configured for an access scheme (exact name: "http", "ftp",
// "wais", "gopher", "news", "file"), or null. The value is the resource itself;
// the caller owns nothing.
const char* vl_proxy_for_scheme(const char* scheme);

// A new private temporary file (mode 0600) in the temporary directory
// (tmpDirectory, else $TMPDIR, else the system's); its name as a heap string the
// caller frees, or null when none could be made. The file exists, so the name
// cannot be taken by anyone else before it is used.
char* vl_temp_name();

// The current text buffer's text past a redundant plain-text wrapper that the
// library put around a document it already marked up. Sets the buffer's text head
// to the start of its storage and its text to the returned position; null when
// there is no current buffer or it holds no text.
char* vl_strip_plaintext();
