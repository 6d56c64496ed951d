// URL and text helpers of the application. Every returned string is a new heap
// string the caller frees with free().
#pragma once

#include <cstddef>
#include <string>

// The absolute form of `url` against `base` without its anchor.
char* vl_url_canonical(const char* url, const char* base);
// `url` made absolute against the canonical form of `base`, anchor kept.
char* vl_url_absolute(const char* url, const char* base);
// The anchor part of `url` ("" when it has none).
char* vl_url_anchor(const char* url);
// `url` without its anchor, except that an "hdfref;" anchor keeps the whole URL.
char* vl_url_strip_anchor(const char* url);
// "file://localhost" + the absolute form of `path` (relative to the working
// directory); null for null.
char* vl_path_to_file_url(const char* path);

// `url` as the user may be shown it: a "user:password@" (or "user@") before the
// host is left out. Null for null.
char* vl_url_without_credentials(const char* url);
// 1 when `url` has such a user name (or password) before its host; 0 for null.
int vl_url_has_credentials(const char* url);

// Turns newlines into blanks and removes leading white space, in place.
// Returns `title` (null for null).
char* vl_clean_title(char* title);

// The longest title the program keeps for a document, in bytes. A longer one (a
// page's <title> of 300 kB, a news article's endless Subject) is cut there, so
// that each place that shows it (the title field, the window history, the
// hotlist) hands the X server a text it takes in one request.
constexpr std::size_t kVlTitleLimit = 1024;

// The most of a text that one line of a text field or a list is given, in
// bytes: Motif draws such a line in one X request, and the server refuses a
// longer one (a URL of megabytes). `text` cut there ("" for null).
constexpr std::size_t kVlShownLineLimit = 65536;
std::string vl_shown_line(const char* text);
// The form-encoded copy of `text`: blank to '+', * - . @ _ letters and digits
// unchanged, every other byte as %XX; null for null.
char* vl_form_escape(const char* text);
