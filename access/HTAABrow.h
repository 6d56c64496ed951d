// Access authorisation, client side: the "Authorization:" line the HTTP client
// sends, and the decision to send a request again after a 401 reply.
//
// Only the entry points exist so far: no line is composed and no request is
// retried, so a 401 reply is shown like any other document.
#pragma once

// The line "Authorization: <scheme> <credentials>" for a request to host:port/path
// (the path without its leading "/"), or null when none applies. The text belongs
// to this unit and lives until the next call.
char* HTAA_composeAuth(const char* hostname, int portnumber, const char* docname);

// After a 401 reply: `start_of_headers` holds the `length` bytes already read
// after the status line; the rest of the reply is still on `soc`. True when the
// request is to be sent again with credentials.
int HTAA_shouldRetryWithAuth(char* start_of_headers, int length, int soc);
