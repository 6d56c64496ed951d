// Remote terminal sessions: the load function of "telnet", "rlogin" and
// "tn3270" URLs. Such a URL is no document: loading it starts the terminal
// program with the matching session to the URL's host, and the load ends
// without a document (the application keeps the page it was showing).
//
// The session is started as a process of its own, without a shell: every part
// of the URL is one argument word, cleaned so that it can never be read as an
// option of the session program.
#pragma once

#include "access/HTAccess.h"

#include <string>
#include <vector>

// The terminal program and its own options, split at blanks ("xterm" when null
// or empty); the application's xtermCommand setting.
extern const char* xtermCommand;

// A load that has a sink stream is refused ("Can't output a live session -- it
// has to be interactive", HT_NO_MODULE); otherwise the session is started and
// the result is HT_NO_HOST (no document was loaded).
int HTLoadTelnet(const char* address, HTParentAnchor* anchor, HTAtom* format_out, HTStream* sink);

// Starts the session for the access name ("telnet", "rlogin", "tn3270") and the
// host part of a URL ("user@host:port"): HT_NO_HOST always. A malformed URL
// shows "Cannot open remote session, because\nURL is malformed." and starts nothing.
int HTTelnet_remoteSession(const char* access, const char* host);

// What a session runs: the argument vector (empty for a malformed URL) and the
// user to log in as, for the hint that telnet and tn3270 sessions show.
struct HTTelnetSession {
    std::vector<std::string> argv;
    std::string loginHint;  // empty: no hint
};
HTTelnetSession HTTelnet_session(const char* access, const char* host);

// Cleans a user or host name in place: only letters, digits, ".", "_", "+" and
// "-" remain, and then every leading "-" and "+" is removed.
void HTTelnet_cleanName(char* name);

// Starts argv[0] (searched on the program path) with `argv` as a process of its
// own that runs alongside the browser; the process id, or -1 when no process
// could be made. A program that cannot be started ends its process at once.
int HTTelnet_spawn(const std::vector<std::string>& argv);
