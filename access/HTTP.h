// The HTTP client: the load function of "http" URLs and of everything that goes
// through a gateway or a proxy. It speaks HTTP/1.0, one request per connection,
// falls back once to an HTTP/0.9 request when the server breaks the connection,
// sends form data with POST, lets the access authorisation add credentials and
// retry after a 401 reply, turns a 204 reply into a marker that tells the
// application to keep its page, and reports a 3xx reply as a redirection for the
// dispatcher to follow. The reply goes through the MIME parser into the stream stack.
#pragma once

#include "access/HTAccess.h"

// Settings the application makes around a form submission.
extern int HTPostRequested;            // nonzero: the next request is a POST; cleared after every load
extern const char* HTPostContentType;  // its content type ("lose" when null)
extern const char* HTPostData;         // its body ("lose" when null)

// The application's name and version, and the library's version, for the
// User-Agent line ("unknown" and "0.0" stand in for null).
extern const char* HTAppName;
extern const char* HTAppVersion;
extern const char* HTLibraryVersion;

// HT_LOADED, HT_REDIRECTING (the MIME parser holds the Location), HT_INTERRUPTED,
// HT_NO_HOST (no connection), HT_ERROR, -2 for an empty address, -3 for a null one.
int HTLoadHTTP(const char* address, HTParentAnchor* anchor, HTAtom* format_out, HTStream* sink);
