// The one layout file errors are told in: what could not be done, the file, the
// kind of error and the system's reason. Shown in an error dialog where there is
// a window to show it over, written on standard error where there is none (at
// start-up and at exit).
#pragma once

#include <X11/Intrinsic.h>

#include <string>

// The system's text for error number `number`; "Unknown Error" when it has none,
// it is empty or it is "Error 0".
std::string vl_file_error_reason(int number);

// `verb` (a line such as "\nUnable to save document:\n"), "   <name>\n" (a blank
// for an empty name), `kind` (a line such as "\nSave Error:\n") and
// "   <reason>\n".
std::string vl_file_error_text(const char* verb, const std::string& name, const char* kind, int number);

// An error dialog titled `title` over `parent` showing `message`; it is
// destroyed when answered, so that repeated errors leave nothing behind.
void vl_show_error(Widget parent, const std::string& message, const char* title);

// Tells the user: an error dialog titled `title` over `parent`, which goes away
// when answered, or, without a parent, the text on standard error.
void vl_report_file_error(Widget parent, const char* verb, const std::string& name, const char* kind,
                          const char* title, int number);

// A file of the user's (hotlist, global history, annotation or its log) that
// could not be written: "\nUnable to Save <what>:\n", `path`, "\nSave Error:\n"
// and the reason for `number`, reported as above with the title "Save Error".
// Nothing is said for an empty path: without a home directory nothing is kept.
void vl_report_save_error(Widget parent, const char* what, const std::string& path, int number);
