// Taking URLs apart and putting them together: splitting a URL into its parts,
// resolving a relative name against a base, removing "." and ".." segments,
// expressing one address relative to another, and %-escaping.
#pragma once

// The parts of a URL as HTScanURL cuts them: each points into the caller's
// writable copy of the URL, or is null when the part is absent.
struct HTParts {
    char* access;    // scheme name: the text before the first ':'
    char* host;      // after "//" up to the next '/' (may hold "user@" and ":port")
    char* absolute;  // path after its leading '/', without that '/'
    char* relative;  // the rest when it does not begin with '/'
    char* anchor;    // fragment after '#'
};

// Part flags of HTParse, added together.
constexpr int PARSE_ACCESS = 16;
constexpr int PARSE_HOST = 8;
constexpr int PARSE_PATH = 4;
constexpr int PARSE_ANCHOR = 2;
constexpr int PARSE_PUNCTUATION = 1;  // ":" "//" "/" "#" around the parts
constexpr int PARSE_ALL = 31;
constexpr int PARSE_ALL_WITHOUT_ANCHOR = 29;

// The parts `wanted` of `name` resolved against `related`, as a new heap string
// the caller frees. Null arguments count as empty strings; neither is changed.
char* HTParse(const char* name, const char* related, int wanted);

// Cuts the writable text `name` in place into its five parts.
void HTScanURL(char* name, HTParts* parts);

// Removes "." and ".." path segments in place. The scheme, the host, the query
// and the fragment are never touched. Returns `filename`.
char* HTSimplify(char* filename);

// `address` expressed relative to `related`, as a new heap string.
char* HTRelative(const char* address, const char* related);

// A new heap string with every byte outside A-Z a-z 0-9 * - . @ _ written as
// "%XX" (upper-case hexadecimal); null for null.
char* HTEscape(const char* string);

// Decodes "%XX" escapes and '+' (to a blank) in place; a '%' not followed by
// two hexadecimal digits stays as it is. Returns `string`.
char* HTUnEscape(char* string);

// 0-9 for '0'-'9', 10-15 for 'A'-'F'; any other character gives its code
// minus 87 (so 'a'-'f' give 10-15).
int HTHexValue(char c);

// Cuts trailing blanks, tabs and line feeds and returns a pointer past the
// leading ones. Carriage returns are kept.
char* HTStrip(char* string);
