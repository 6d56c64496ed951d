// The news client: the load function of "news:" URLs. It reads from one news
// server over NNTP and writes each answer as a page through the HTML structured
// stream: the list of newsgroups ("news:*"), a window of a group's articles with
// links to earlier and later ones ("news:group" or "news:group/first-last"), or
// one article with its headers turned into links ("news:id@host"). The one
// connection to the server stays open from one load to the next.
#pragma once

#include "access/HTAccess.h"

#include <string>

// HT_LOADED whenever a page was attempted (also when the server refused or
// dropped the connection: the page says so), HT_INTERRUPTED when the user
// interrupted (while connecting or reading; the page is dropped), HT_NOT_LOADED when the address is empty or
// cannot be sent, HT_ERROR when the load's time-out stopped it. A line holds at most 511 characters; the rest
// of a longer one is dropped.
int HTLoadNews(const char* address, HTParentAnchor* anchor, HTAtom* format_out, HTStream* sink);

// Sets the news host from "NNTPSERVER", else from the first word of
// /usr/local/lib/rn/server, else "news", and marks the connection closed; 1.
int HTNews_initServer();
// The news host ("host" or "host:port"), or null before the first load.
const char* HTGetNewsHost();
// Replaces the news host with a copy of `host`; a connection kept open to the
// previous host is closed.
void HTSetNewsHost(const char* host);

// Sends `command` (null: nothing, to read a greeting), reads one reply line and
// returns the number it begins with (0 when it begins with none). A failed send,
// the end of the data or an interrupted read closes the connection and returns
// a negative number.
int HTNews_response(const char* command);
// The last reply line read, line feed included.
const char* HTNews_lastResponse();

// True when `line` begins with `templ` (upper case), letters compared without
// regard to case.
bool HTNews_match(const char* line, const char* templ);
// The name in a From value: the text between "(" and a later ")", else the value
// without its "<address>", trimmed.
std::string HTNews_author(const char* text);

// Makes `socket` the kept connection (closing any other); -1 closes it. For
// test drivers that speak for the server themselves.
void HTNews_adoptConnection(int socket);
