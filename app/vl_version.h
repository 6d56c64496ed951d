// The program's name and version, as it introduces itself to servers and users.
#pragma once

extern const char* const vl_app_name;          // "Varlin"
extern const char* const vl_app_version;       // "2.5"
extern const char* const vl_feedback_address;  // where bug reports and mail to the developers go
