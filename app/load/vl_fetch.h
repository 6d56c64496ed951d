// The application's side of the access library: fetching a URL for a window,
// the per-load settings, and the routines the library calls back (proxies,
// temporary names, alerts and prompts).
#pragma once

// Set when the last load was interrupted by the user; cleared by the code that
// starts the next display or image load.
extern int vl_interrupted;

// Loads `url` for display. Returns the text to show, or null after an
// interruption (the window then keeps its page). After a failure the text is an
// error page naming the URL (escaped). `texthead` receives the start of the
// storage the caller frees (the text may begin a few bytes into it); null when
// nothing was loaded.
char* vl_fetch(const char* url, char** texthead);
// As vl_fetch; in binary-transfer mode the document goes unconverted into a new
// temporary file, which the save dialog is then offered.
char* vl_fetch_for_window(const char* url, char** texthead);
// As vl_fetch_for_window, sent as a POST of `body` with `content_type`.
char* vl_fetch_post(const char* url, const char* content_type, const char* body, char** texthead);
// Loads `url` straight into the file `file` (inline images): 1 loaded, 0 not.
int vl_pull_er_over_virgin(const char* url, const char* file);
// Rebuilds the type and suffix tables from the configuration files; 1.
int vl_reload_config();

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
