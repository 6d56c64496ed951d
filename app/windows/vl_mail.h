// Sending mail: a message written into a pipe to the sendmail command, through
// the mail filter when one is set, and the Mail Developers window of each
// document window. The commands are started directly (no shell), each address
// a separate argument after "--"; header values never carry a line break.
#pragma once

#include <X11/Intrinsic.h>

#include <cstdio>

struct vl_window;

// Opens the mail pipe and writes the headers (and, for HTML with a URL, the
// base line); the caller writes the body and calls vl_mail_close. Commas in
// `to` become blanks in place. Null when there is no address or the commands
// could not be started.
FILE* vl_mail_open(char* to, const char* subject, const char* type, const char* url);
// Closes the pipe, which sends the message, and waits for the commands. 1 when
// every byte was taken and every command ended with status 0; 0 otherwise (or
// when no pipe is open), with the reason kept for vl_mail_failure_text.
int vl_mail_close();
// Opens, writes `text`, closes. 1 sent, 0 not.
int vl_mail_text(const char* text, char* to, const char* subject, const char* type, const char* url);
// Why the last message was not sent ("" when it was).
const char* vl_mail_failure_text();
// Shows the last failure in an error dialog on `parent`.
void vl_mail_report_failure(Widget parent);

int vl_feedback_dialog(vl_window* window);
void vl_feedback_callback(Widget w, XtPointer client_data, XtPointer call_data);
