// Access authorisation vocabulary shared by the client side: scheme and method
// names, protection templates, the argument lists of WWW-Authenticate lines,
// and a reader of unfolded header lines.
#pragma once

#include "access/HTAssoc.h"
#include "access/HTList.h"

#include <string>

enum class HTAAScheme : int {
    Unknown = 0,
    None = 1,
    Basic = 2,
    Pubkey = 3,
    KerberosV4 = 4,
    KerberosV5 = 5,
};
constexpr int HTAA_MAX_SCHEMES = 6;  // slots of a setup's scheme-specifics array

// The scheme a text begins with (letters in any case); Unknown for anything else.
HTAAScheme HTAAScheme_enum(const char* name);
// "UNKNOWN", "None", "Basic", "Pubkey", "KerberosV4", "KerberosV5"; "THIS-IS-A-BUG" otherwise.
const char* HTAAScheme_name(HTAAScheme scheme);

enum class HTAAMethod : int { Unknown = 0, Get = 1, Put = 2 };

// "GET" or "PUT" (letters in any case, the whole name); Unknown otherwise.
HTAAMethod HTAAMethod_enum(const char* name);
// "UNKNOWN", "GET", "PUT"; "THIS-IS-A-BUG" otherwise.
const char* HTAAMethod_name(HTAAMethod method);
// True when the list of method names holds one naming `method`.
bool HTAAMethod_inList(HTAAMethod method, HTList* list);

// Whether `path` falls under the protection template `tmplate`: the two agree
// character by character, or up to a "*" of the template whose remaining text
// ends the path.
bool HTAA_templateMatch(const char* tmplate, const char* path);
// The template of the folder holding `path`: up to its last "/" (or nothing)
// followed by "*". A heap string the caller frees.
char* make_template(const char* path);

// The items of a comma-separated argument list: name=value pairs (a value in
// double quotes may hold commas), and items without "=" named by their position
// ("1" for the first). A new list the caller deletes.
HTAssocList* HTAA_parseArgList(const char* text);

// Primes the header-line reader with the `length` bytes already read and the
// socket that holds the rest.
void HTAA_setupReader(const char* start_of_headers, int length, int soc);
// The next logical header line, continuation lines joined and the line end
// removed; a heap string the caller frees, or null at the end of the data.
char* HTAA_getUnfoldedLine();
// The bytes the reader took off the socket beyond those it was primed with, in
// the order they came; the reader then holds none. `interrupted` tells whether
// the user interrupted one of its reads.
std::string HTAA_takeReaderBytes(bool* interrupted);
