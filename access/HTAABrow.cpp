#include "access/HTAABrow.h"

char* HTAA_composeAuth(const char*, int, const char*) { return nullptr; }

int HTAA_shouldRetryWithAuth(char*, int, int) { return 0; }
