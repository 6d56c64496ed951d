// The library's front door: loads a document by URL. It finds the URL's anchor,
// picks the protocol module for the URL's scheme (a gateway or proxy from the
// environment or the application may take the module's place), calls the
// module's load function, follows redirections and reduces the module's result
// to loaded, interrupted or failed. It also owns the table of protocol modules
// and the result codes every module returns.
#pragma once

#include "access/HTAtom.h"

struct HTParentAnchor;
struct HTStream;

// Load codes, returned by load functions and used across the library.
constexpr int HT_LOADED = 29999;        // the document went into the sink or the presenters
constexpr int HT_REDIRECTING = 29998;   // the reply named another location to load instead
constexpr int HT_INTERRUPTED = -29998;  // interrupted by the user
constexpr int HT_NOT_LOADED = -29999;   // the FTP and Gopher clients' failure code
constexpr int HT_NO_HOST = -9999;       // no host of that name was found
constexpr int HT_NO_MODULE = -10;       // no protocol module for the scheme
constexpr int HT_ERROR = -1;            // error; a message has been shown
// Any other negative value is a failure too.

typedef int (*HTLoadFunction)(const char* address, HTParentAnchor* anchor, HTAtom* format_out,
                              HTStream* sink);

// One record per scheme.
struct HTProtocol {
    const char* name;  // scheme name, compared exactly ("http", not "HTTP")
    HTLoadFunction load;
    HTStream* (*save_stream)(HTParentAnchor* anchor);  // upload stream, or null
};

// Output format and sink of application loads; null means "www/present" and the
// presenters. Nothing in the program sets them.
extern HTAtom* HTOutputFormat;
extern HTStream* HTOutputStream;
// The current load goes through a gateway / a proxy (the HTTP client then puts
// the full URL in its request line).
extern int HTUsingGateway;
extern int HTUsingProxy;
// The address of the last redirection the latest load followed, absolute, or null
// when none. Owned by the library; valid until the next load.
extern char* HTRedirectedURL;
// The HTTP-to-WAIS gateway "wais:" URLs go through when no gateway or proxy is
// configured: an HTTP URL ending in "/". A setting; the application may replace it.
extern const char* HTDefaultWAISGateway;
// How many redirections one load follows before it gives up.
constexpr int HTMaxRedirections = 20;

// What the latest load has to tell the user about how it ended, beyond its
// result: why it failed, or why the document it delivered is not whole; "" when
// the module said nothing. Each load (HTLoadDocument) starts with "". The error
// page of the application quotes it.
const char* HTLoadOutcome();
// True when the latest load delivered a document known to be incomplete.
bool HTLoadIncomplete();
// A module's word on why the load fails: shown on the status line (as HTAlert)
// and kept as the load's outcome.
void HTLoadFailure(const char* reason);
// The same for a document that is delivered although it did not come whole.
void HTLoadCameShort(const char* reason);

// Inserts `protocol` at the head of the protocol list (creating the list); 1.
int HTRegisterProtocol(HTProtocol* protocol);
// Registers the built-in records: ftp, news, gopher, http, file, telnet, tn3270,
// rlogin (modules that are not part of the program yet answer HT_NO_MODULE).
void HTAccessInit();

// The registered record for a scheme name (the built-in records included), or
// null. The local-file module reaches the FTP client through it.
HTProtocol* HTFindProtocol(const char* name);

// Chooses the protocol for `address` (after any gateway or proxy) and stores it
// and the physical address in the anchor: 0, or HT_NO_MODULE.
int HTLoad(const char* address, HTParentAnchor* anchor);
// HTLoad, then the chosen module's load of the physical address; its code.
int HTLoadByProtocol(const char* address, HTParentAnchor* anchor, HTAtom* format_out, HTStream* sink);
// The load with redirections followed: 1 loaded, -1 interrupted, 0 failed.
int HTLoadDocument(const char* address, HTParentAnchor* anchor, HTAtom* format_out, HTStream* sink);
// The application's load call for an absolute address: 1 loaded, -1 interrupted, 0 failed.
int HTLoadAbsolute(const char* address);
// The same into the caller's sink; the second argument is ignored.
int HTLoadToStream(const char* address, int ignored, HTStream* sink);
// The upload stream of the anchor's protocol, or null.
HTStream* HTSaveStream(HTParentAnchor* anchor);
// Loads the keywords (trimmed) resolved against the anchor's address.
int HTSearch(const char* keywords, HTParentAnchor* here);
