/*
 * Defines the program's identity strings; the extern declarations in the header give these
 * constants external linkage.
 */
#include "app/vl_version.h"

const char* const vl_app_name = "Varlin";
const char* const vl_app_version = "2.5";
const char* const vl_feedback_address = "varlin-developers@localhost";
