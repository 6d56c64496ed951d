// WAIS source descriptions ("application/x-wais-source", files ending in
// ".src"): a parenthesised list of fields that describes a WAIS database - its
// host, port, name, maintainer and description. The converter parses the
// description as it arrives and, when the stream is freed, writes a page about
// the source through the HTML structured stream, with a direct "wais:" link and
// the same database through the HTTP-to-WAIS gateway (HTDefaultWAISGateway).
//
// The list looks like
//     (:source :version 3 :ip-name "host" :tcp-port 210
//      :database-name "name" :maintainer "who@host" :description "text")
// A value is a word, a double-quoted text ("\" makes the next character
// literal) or a parenthesised text; values longer than 10000 characters are cut.
#pragma once

#include "access/HTFormat.h"

// The most answers a WAIS search shows (the application's maxWaisResponses
// setting). WAIS searches go through the gateway, which applies its own limit;
// the library keeps the setting for the day it speaks WAIS itself.
extern int maxWaisResponses;

// The converter registered from "application/x-wais-source" to "*": a stream
// of the class "WSRCParser" that writes its page into a new structured stream
// on `sink` when it is freed. After handle_interrupt it writes nothing.
HTStream* HTWSRCConvert(HTPresentation* pres, HTParentAnchor* anchor, HTStream* sink, HTAtom* format_in,
                        int compressed);
