// The application's side of the access library's bridge: alerts, questions and
// prompts as dialogs, the proxy of a scheme and private temporary files.
#pragma once

// A new information dialog on the application shell, titled "Telk Varlin:
// Application Feedback"; not modal, one per call.
void vl_alert(const char* text);
// The same dialog `milliseconds` from now, from a toolkit timer (the text is copied).
void vl_alert_later(int milliseconds, const char* text);
// Modal prompts on the current window's shell (the application shell when there
// is none). Answers are new strings the caller frees, or null when cancelled.
char* vl_prompt(const char* question);
char* vl_prompt_password(const char* question);
// Modal yes/no question: 1 yes, 0 no.
int vl_confirm(const char* question);

// Installs the application's bridge into the access library.
void vl_install_bridge();
