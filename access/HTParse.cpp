#include "access/HTParse.h"

#include "access/HTUtils.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr const char* kUnit = "HTParse.cpp";
constexpr std::size_t npos = std::string::npos;

// Where the scheme's ':' stands in text[0, length): the first ':' met before any
// '/', '?' or '#'. A ':' further on belongs to a path, a query or a fragment
// ("search?q=a:b" is a relative name), so it starts no scheme.
std::size_t schemeColon(const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == '/' || c == '?' || c == '#') break;
        if (c == ':') return i;
    }
    return npos;
}

// A writable copy of a URL and its parts, cut by HTScanURL. The copy is made in
// storage that lives on from one parse to the next, so that resolving a URL
// needs no allocation of its own once the storage has grown to fit.
struct ScannedURL {
    std::string& text;
    HTParts parts{};

    ScannedURL(std::string& storage, const char* url) : text(storage) {
        text.assign(url ? url : "");
        HTScanURL(text.data(), &parts);
    }
    ScannedURL(const ScannedURL&) = delete;
    ScannedURL& operator=(const ScannedURL&) = delete;
};

// The storage of the one parse that runs at a time: the name, the base and the result.
struct ParseStorage {
    std::string given, related, result, path;
};
ParseStorage& storage() {
    thread_local ParseStorage scratch;
    return scratch;
}

bool same(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Position of the ':' before the port in a host text, skipping any user name
// (up to the last '@') and the colons inside a bracketed address; npos if none.
std::size_t portColon(std::string_view host) {
    const std::size_t at = host.rfind('@');
    std::size_t from = at == npos ? 0 : at + 1;
    if (from < host.size() && host[from] == '[') {
        const std::size_t close = host.find(']', from);
        from = close == npos ? host.size() : close;
    }
    return host.find(':', from);
}

bool isDefaultPort(const char* access, std::string_view port) {
    if (same(access, "http")) return port == ":80";
    if (same(access, "gopher")) return port == ":70" || port == ":70+";
    return false;
}

// Appends a normalised host text to `result`: without the scheme's default port
// and a gopher "+" suffix, without a trailing dot after the name, and
// lower-cased from the first '@' on (or all of it): the user name keeps its
// case, host and port do not. `punctuationWidth` is the length of the "//"
// written before it, if any.
void appendHost(std::string& result, const char* given, const char* access, std::size_t punctuationWidth) {
    const std::size_t start = result.size();
    result += given;
    const auto host = [&] { return std::string_view(result).substr(start); };
    std::size_t colon = portColon(host());
    if (colon != npos && access) {
        if (isDefaultPort(access, host().substr(colon))) {
            result.resize(start + colon);
            colon = npos;
        } else if (result.back() == '+') {
            result.pop_back();
        }
    }
    if (host().size() + punctuationWidth > 3) {
        const std::size_t nameEnd = colon == npos ? host().size() : colon;
        if (nameEnd > 0 && result[start + nameEnd - 1] == '.') result.erase(start + nameEnd - 1, 1);
    }
    const std::size_t at = host().find('@');
    for (std::size_t i = start + (at == npos ? 0 : at); i < result.size(); ++i)
        result[i] = HTFoldCase(result[i]);
}

// Cuts a resolved path after the last '/' of its directory: before the first
// '?' when there is one, else at or before its last character.
void cutToDirectory(std::string& result, std::size_t pathStart) {
    std::size_t from = result.find('?', pathStart);
    if (from == npos) from = result.size() - 1;
    const std::size_t slash = result.rfind('/', from);
    if (slash != npos && slash >= pathStart) result.resize(slash + 1);
}

void simplifyInPlace(char* filename);

void appendPath(std::string& result, HTParts& given, HTParts& related, int wanted) {
    const bool punctuation = wanted & PARSE_PUNCTUATION;
    if (given.absolute) {
        if (punctuation) result += '/';
        result += given.absolute;
        return;
    }
    const char* base = related.absolute;
    // A base of only a host ("http://h") stands for its root: a relative name
    // goes after "/", never straight after the host name.
    if (!base && related.host && given.relative) base = "";
    if (base) {
        const std::size_t pathStart = result.size();
        result += '/';
        result += base;
        if (given.relative) {
            cutToDirectory(result, pathStart);
            result += given.relative;
            simplifyInPlace(result.data());
            result.resize(std::strlen(result.c_str()));
        }
        return;
    }
    if (given.relative) {
        result += given.relative;
    } else if (related.relative) {
        result += related.relative;
    } else {
        result += '/';
    }
}

void forgetPathAndAnchor(HTParts& parts) {
    parts.absolute = nullptr;
    parts.relative = nullptr;
    parts.anchor = nullptr;
}

// The path segments of text[0, end) that dot segments may touch begin here:
// after the scheme and after a "//host" authority.
std::size_t pathStartOf(const char* text, std::size_t end) {
    const std::size_t colon = schemeColon(text, end);
    const std::size_t after = colon == npos ? 0 : colon + 1;
    if (after + 1 < end && text[after] == '/' && text[after + 1] == '/') {
        for (std::size_t i = after + 2; i < end; ++i)
            if (text[i] == '/') return i;
        return end;
    }
    return after;
}

bool segmentEndsAt(const std::string& s, std::size_t i) { return i == s.size() || s[i] == '/'; }

// Removes "/." segments and "/segment/.." pairs from a path.
void simplifyPath(std::string& s) {
    std::size_t p = 0;
    while (p < s.size()) {
        if (s[p] != '/' || p + 1 >= s.size() || s[p + 1] != '.') {
            ++p;
            continue;
        }
        if (p + 2 < s.size() && s[p + 2] == '.' && segmentEndsAt(s, p + 3)) {
            const std::size_t q = p == 0 ? npos : s.rfind('/', p - 1);
            const bool previousIsDotDot = q != npos && s.compare(q, 4, "/../") == 0;
            const bool previousIsHost = q != npos && q > 0 && s[q - 1] == '/';
            if (q == npos || previousIsDotDot || previousIsHost) {
                ++p;
                continue;
            }
            s.erase(q, p + 3 - q);
            if (s.empty()) s = "/";
            p = q;
        } else if (segmentEndsAt(s, p + 2)) {
            s.erase(p, 2);  // look at what moved here too: "/././" goes at once
            if (s.empty()) s = "/";
        } else {
            ++p;
        }
    }
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

bool isStripped(char c) { return c == ' ' || c == '\t' || c == '\n'; }

char* parseURL(const char* name, const char* related, int wanted) {
    ParseStorage& scratch = storage();
    ScannedURL givenURL(scratch.given, name);
    ScannedURL relatedURL(scratch.related, related);
    HTParts& given = givenURL.parts;
    HTParts& base = relatedURL.parts;
    const bool punctuation = wanted & PARSE_PUNCTUATION;
    std::string& result = scratch.result;
    result.clear();

    const char* access = given.access ? given.access : base.access;
    if ((wanted & PARSE_ACCESS) && access) {
        result += access;
        if (punctuation) result += ':';
    }
    if (given.access && base.access && !same(given.access, base.access)) {
        base.host = nullptr;
        forgetPathAndAnchor(base);
    }

    if (wanted & PARSE_HOST) {
        if (const char* host = given.host ? given.host : base.host) {
            if (punctuation) result += "//";
            appendHost(result, host, access, punctuation ? 2 : 0);
        }
    }
    // A name with a host of its own names a new document: nothing of the
    // base's path or fragment applies to it, whether or not the hosts agree.
    if (given.host) forgetPathAndAnchor(base);
    // Nor does the base's fragment apply to a name with a path of its own.
    if (given.absolute || given.relative) base.anchor = nullptr;

    if (wanted & PARSE_PATH) appendPath(result, given, base, wanted);

    if (wanted & PARSE_ANCHOR) {
        if (const char* anchor = given.anchor ? given.anchor : base.anchor) {
            if (punctuation) result += '#';
            result += anchor;
        }
    }
    return HTStrDup(result, kUnit, "HTParse");
}

void simplifyInPlace(char* filename) {
    const std::size_t length = std::strlen(filename);
    if (length < 3) return;
    const std::size_t end = std::strcspn(filename, "?#");  // query and fragment stay as they are
    const std::size_t start = pathStartOf(filename, end);
    std::string& path = storage().path;
    path.assign(filename + start, end - start);
    const std::size_t before = path.size();
    simplifyPath(path);
    if (path.size() == before) return;  // nothing removed
    std::memcpy(filename + start, path.data(), path.size());
    std::memmove(filename + start + path.size(), filename + end, length - end + 1);
}

char* relativeAddress(const char* address, const char* related) {
    if (!address) address = "";
    if (!related) related = "";
    const std::size_t colon = schemeColon(address, std::strlen(address));
    std::size_t i = 0;
    int slashes = 0;
    std::size_t thirdSlash = npos;
    std::size_t lastSlash = npos;
    for (; address[i] && address[i] == related[i]; ++i) {
        if (address[i] == '/') {
            ++slashes;
            lastSlash = i;
            if (slashes == 3) thirdSlash = i;
        }
    }
    if (colon == npos || colon >= i) return HTStrDup(address, kUnit, "HTRelative");  // no scheme in common
    if (slashes <= 2) return HTStrDup(address + colon + 1, kUnit, "HTRelative");     // other host
    if (slashes == 3) return HTStrDup(address + thirdSlash, kUnit, "HTRelative");    // same host
    std::string result;
    for (const char* q = related + i; *q && *q != '#' && *q != '?'; ++q)
        if (*q == '/') result += "../";
    result += address + lastSlash + 1;
    return HTStrDup(result, kUnit, "HTRelative");
}

char* escaped(const char* string) {
    return HTStrDup(HTEscaped(string, {.kept = HTEscapeKept}), kUnit, "HTEscape");
}

}  // namespace

void HTScanURL(char* name, HTParts* parts) {
    *parts = HTParts{};
    if (!name || !*name) return;
    const std::size_t length = std::strlen(name);

    // Access: every ':' before the first '/', '?' or '#' ends a piece of it; the
    // rest of the URL begins after the last of them.
    char* rest = name;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = name[i];
        if (c == '/' || c == '?' || c == '#') break;
        if (c == ':') {
            name[i] = '\0';
            rest = name + i + 1;
            parts->access = name;
        }
    }
    const bool hasHost = rest[0] == '/' && rest[1] == '/';

    // Anchor: the text after the leftmost '#'. A URL with a scheme but no host
    // keeps its '#' and fragment in its path.
    if (char* hash = std::strchr(rest, '#'); hash && (!parts->access || hasHost)) {
        parts->anchor = hash + 1;
        for (std::size_t i = length; i-- > static_cast<std::size_t>(hash - name);)
            if (name[i] == '#') name[i] = '\0';
    }

    if (hasHost) {
        char* host = rest + 2;
        const std::size_t hostLength = std::strcspn(host, "/?");
        if (host[hostLength] == '/') {
            host[hostLength] = '\0';
            parts->absolute = host + hostLength + 1;
        } else if (host[hostLength] == '?') {
            // "//host?query": the query belongs to the root path, not to the host.
            // Move the host one place left, over the second '/', to end it there.
            std::memmove(rest + 1, host, hostLength);
            host = rest + 1;
            host[hostLength] = '\0';
            parts->absolute = host + hostLength + 1;
        }
        parts->host = host;
    } else if (rest[0] == '/') {
        parts->absolute = rest + 1;
    } else if (*rest) {
        parts->relative = rest;
    }
}

char* HTParse(const char* name, const char* related, int wanted) {
    return HTGuardAllocation(kUnit, "HTParse", [&] { return parseURL(name, related, wanted); });
}

char* HTSimplify(char* filename) {
    if (filename) HTGuardAllocation(kUnit, "HTSimplify", [&] { simplifyInPlace(filename); });
    return filename;
}

char* HTRelative(const char* address, const char* related) {
    return HTGuardAllocation(kUnit, "HTRelative", [&] { return relativeAddress(address, related); });
}

void HTAppendEscaped(std::string& out, std::string_view text, const HTEscapeRule& rule) {
    const char* const hex = rule.lowerCaseHex ? "0123456789abcdef" : "0123456789ABCDEF";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (rule.blankAsPlus && c == ' ') {
            out += '+';
        } else if (rule.kept[byte]) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    }
}

std::string HTEscaped(std::string_view text, const HTEscapeRule& rule) {
    std::string out;
    out.reserve(text.size() * 3);
    HTAppendEscaped(out, text, rule);
    return out;
}

char* HTEscape(const char* string) {
    if (!string) return nullptr;
    return HTGuardAllocation(kUnit, "HTEscape", [&] { return escaped(string); });
}

int HTHexValue(char c) {
    const int code = static_cast<unsigned char>(c);
    if (c >= '0' && c <= '9') return code - '0';
    if (c >= 'A' && c <= 'F') return code - 'A' + 10;
    return code - 87;
}

char* HTUnEscape(char* string) {
    if (!string) return string;
    char* out = string;
    for (const char* in = string; *in; ++in) {
        if (*in == '%' && isHexDigit(in[1]) && isHexDigit(in[2])) {
            *out++ = static_cast<char>(HTHexValue(in[1]) * 16 + HTHexValue(in[2]));
            in += 2;
        } else if (*in == '+') {
            *out++ = ' ';
        } else {
            *out++ = *in;
        }
    }
    *out = '\0';
    return string;
}

char* HTStrip(char* string) {
    if (!string) return string;
    std::size_t length = std::strlen(string);
    while (length > 0 && isStripped(string[length - 1])) string[--length] = '\0';
    while (isStripped(*string)) ++string;
    return string;
}
