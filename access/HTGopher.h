// The Gopher client, with CSO phone-book searches: the load function of
// "gopher" URLs. It sends one selector line to the server and either turns the
// reply into a page through the HTML structured stream (menus, index search
// results, CSO query results) or hands the data to the stream stack with the
// type its item type names (files, images, sounds, HTML). An index or CSO item
// named without a search string is answered here with a page that asks for one.
//
// A URL's path is "/" + the item type + the selector, %-escaped; the item type
// may itself be %-escaped when it is a character a URL cannot carry.
#pragma once

#include "access/HTAccess.h"
#include "access/HTFormat.h"

#include <functional>

// Nonzero: a file item is typed by its name (as a local file would be), with
// the item type's format as the default (the application's tweakGopherTypes
// setting, on unless the application turns it off).
extern int tweakGopherTypes;

// HT_LOADED; HT_INTERRUPTED; HT_NOT_LOADED when no connection could be made or
// the selector not sent; HT_ERROR when the stream stack refused or broke off
// the document (shown) or the load's time-out stopped it; -3 for a null address and -2 for an empty one.
int HTLoadGopher(const char* address, HTParentAnchor* anchor, HTAtom* format_out, HTStream* sink);

// The page builders. They read the reply byte by byte from `next` (a byte
// 0-255, or -1 at the end of the data; HTInputInterrupted and HTInputTimedOut
// then tell an interrupt and the load's time-out from the end), write the page
// to `target` and free it. They return 1; HT_INTERRUPTED, or HT_ERROR after a
// time-out, once `target` has dropped the page and was freed.
int HTGopher_parseMenu(HTStructured* target, const std::function<int()>& next);
int HTGopher_parseCSO(HTStructured* target, const std::function<int()>& next);

// The pages that ask for a search string; both end and free `target`.
void HTGopher_displayIndex(HTStructured* target);
void HTGopher_displayCSO(HTStructured* target);

// One menu link: `href` (made safe inside the attribute), the icon when there
// is one, and `text` (written escaped).
void HTGopher_writeAnchor(HTStructured* target, const char* text, const char* href, const char* icon);
