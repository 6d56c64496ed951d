/*
 * Holds the two shared base URL pointers, null until set elsewhere.
 */
#include "app/load/vl_base_url.h"

char* vl_current_base_url = nullptr;
char* vl_document_base_href = nullptr;
