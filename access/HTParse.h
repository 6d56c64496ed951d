// Taking URLs apart and putting them together: splitting a URL into its parts,
// resolving a relative name against a base, removing "." and ".." segments,
// expressing one address relative to another, and %-escaping.
#pragma once

#include <array>
#include <string>
#include <string_view>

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

// A set of byte values, one flag for each.
using HTByteSet = std::array<bool, 256>;

// The set of exactly the bytes of `bytes`.
constexpr HTByteSet HTBytesOf(std::string_view bytes) {
    HTByteSet set{};
    for (const char c : bytes) set[static_cast<unsigned char>(c)] = true;
    return set;
}

// The set of the bytes from `first` to `last`, both included, less those of `except`.
constexpr HTByteSet HTByteRange(unsigned char first, unsigned char last, std::string_view except = {}) {
    HTByteSet set{};
    for (int value = first; value <= last; ++value) set[value] = true;
    for (const char c : except) set[static_cast<unsigned char>(c)] = false;
    return set;
}

// The bytes that pass HTEscape unescaped: A-Z a-z 0-9 * - . @ _
inline constexpr HTByteSet HTEscapeKept =
    HTBytesOf("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789*-.@_");

// How a kind of text is %-escaped: the bytes it keeps as they are, the case of
// the hexadecimal digits of the others, and whether a blank becomes "+".
struct HTEscapeRule {
    HTByteSet kept;
    bool lowerCaseHex = false;  // "%2f" in place of "%2F"
    bool blankAsPlus = false;   // form data: a blank is "+", never "%20"
};

// Appends `text` to `out`, every byte the rule does not keep written as "%" and
// two hexadecimal digits.
void HTAppendEscaped(std::string& out, std::string_view text, const HTEscapeRule& rule);
// `text` escaped by `rule`.
std::string HTEscaped(std::string_view text, const HTEscapeRule& rule);

// A new heap string with every byte outside HTEscapeKept written as "%XX"
// (upper-case hexadecimal); null for null.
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
