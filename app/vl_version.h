// The program's name and version, as it introduces itself to servers and users.
#pragma once

extern const char* const vl_app_name;     // "Varlin"
extern const char* const vl_app_version;  // "2.5"
