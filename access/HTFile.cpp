#include "HTFile.h"

#include "HTInit.h"
#include "HTParse.h"
#include "HTString.h"
#include "HTUtils.h"
#include "HTTCP.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

const char* const kUnit = "HTFile.cpp";

HTList* HTSuffixes = nullptr;
HTSuffix no_suffix = {nullptr, nullptr, nullptr, 1.0f};       // "*"
HTSuffix unknown_suffix = {nullptr, nullptr, nullptr, 1.0f};  // "*.*"

// The tables are filled on first use.
HTList* suffixes() {
    if (!HTSuffixes) HTFileInit();
    return HTSuffixes;
}

HTAtom* lowerCaseAtom(const char* text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return HTAtom_for(lower.c_str());
}

bool endsWithIgnoringCase(std::string_view name, std::string_view suffix) {
    if (suffix.size() > name.size()) return false;
    return HTStrCaseComp(std::string(name.substr(name.size() - suffix.size())).c_str(),
                         std::string(suffix).c_str()) == 0;
}

bool endsWith(std::string_view name, std::string_view suffix) {
    return suffix.size() <= name.size() && name.substr(name.size() - suffix.size()) == suffix;
}

// Strips a compression suffix and says which kind it was.
int cutCompressionSuffix(std::string& name) {
    if (name.size() >= 3 && endsWith(name, ".Z")) {
        name.resize(name.size() - 2);
        return 1;
    }
    if (name.size() >= 3 && endsWith(name, ".z")) {
        name.resize(name.size() - 2);
        return 2;
    }
    if (name.size() >= 4 && endsWith(name, ".gz")) {
        name.resize(name.size() - 3);
        return 2;
    }
    return 0;
}

// For an encoding-only suffix: the type named by the suffix just before it.
HTAtom* typeBefore(std::string_view base) {
    for (void* object : HTListObjects{HTSuffixes}) {
        const auto* s = static_cast<HTSuffix*>(object);
        if (s->rep && endsWithIgnoringCase(base, s->suffix)) return s->rep;
    }
    return nullptr;
}

std::string parsed(const char* url, int wanted) {
    char* part = HTParse(url, "", wanted);
    std::string result = part ? part : "";
    std::free(part);
    return result;
}

// %-escapes decoded; unlike form data, '+' is an ordinary character of a path.
// "%00" stays as written: a NUL would end the path early and name another file.
std::string decodePercentEscapes(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool escape = text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
                            hex(text[i + 2]) >= 0 && !(text[i + 1] == '0' && text[i + 2] == '0');
        if (escape) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string schemeForDescription(const std::string& scheme) {
    if (scheme == "http") return "HTTP";
    if (scheme == "ftp") return "FTP";
    std::string s = scheme;
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

// One component of a cache path: never empty, never "." or "..", never holding a "/".
std::string cacheComponent(std::string text) {
    for (char& c : text)
        if (c == '/') c = '_';
    if (text.empty() || text == "." || text == "..") return std::string(1, '_');
    return text;
}

}  // namespace

static void setSuffix(const char* suffix, const char* representation, const char* encoding,
                      float quality) {
    if (!suffix) return;
    HTSuffix* s;
    if (std::strcmp(suffix, "*") == 0) {
        s = &no_suffix;
    } else if (std::strcmp(suffix, "*.*") == 0) {
        s = &unknown_suffix;
    } else {
        s = static_cast<HTSuffix*>(HTMalloc(sizeof(HTSuffix), kUnit, "HTSetSuffix"));
        s->suffix = HTStrDup(suffix, kUnit, "HTSetSuffix");
        if (!HTSuffixes) HTSuffixes = HTList_new();
        HTList_addObject(HTSuffixes, s);
    }
    s->rep = representation ? HTAtom_for(representation) : nullptr;
    s->encoding = encoding ? lowerCaseAtom(encoding) : nullptr;
    s->quality = quality;
}

void HTFileDeleteAll() {
    if (HTSuffixes) {
        while (!HTList_isEmpty(HTSuffixes)) {
            auto* s = static_cast<HTSuffix*>(HTList_removeHead(HTSuffixes));
            std::free(s->suffix);
            std::free(s);
        }
        HTList_delete(HTSuffixes);
        HTSuffixes = nullptr;
    }
    no_suffix = {nullptr, nullptr, nullptr, 1.0f};
    unknown_suffix = {nullptr, nullptr, nullptr, 1.0f};
}

static HTAtom* fileFormat(const char* filename, HTAtom** pencoding, HTAtom* default_type,
                          int* compressed) {
    HTAtom* ignoredEncoding = nullptr;
    int ignoredCompression = 0;
    if (!pencoding) pencoding = &ignoredEncoding;
    if (!compressed) compressed = &ignoredCompression;
    *compressed = 0;
    if (!filename) return nullptr;

    std::string name = filename;
    if (const auto query = name.rfind('?'); query != std::string::npos) name.resize(query);
    else *compressed = cutCompressionSuffix(name);

    *pencoding = nullptr;
    for (void* object : HTListObjects{suffixes()}) {
        const auto* s = static_cast<HTSuffix*>(object);
        if (!endsWithIgnoringCase(name, s->suffix)) continue;
        *pencoding = s->encoding;
        if (s->rep) return s->rep;
        const std::string_view base = std::string_view(name).substr(0, name.size() - std::strlen(s->suffix));
        if (HTAtom* type = typeBefore(base)) return type;
    }

    const HTSuffix* fallback =
        (name.find('.') != std::string::npos && unknown_suffix.rep) ? &unknown_suffix : &no_suffix;
    if (!*pencoding) *pencoding = fallback->encoding ? fallback->encoding : HTAtom_for("8bit");
    return fallback->rep ? fallback->rep : default_type;
}

const char* HTFileTypeName(const char* filename, const char* default_type) {
    HTAtom* encoding = nullptr;
    return HTAtom_name(HTFileFormat(filename, &encoding, HTAtom_for(default_type), nullptr));
}

const char* HTFileSuffix(HTAtom* rep) {
    for (void* object : HTListObjects{suffixes()}) {
        const auto* s = static_cast<HTSuffix*>(object);
        if (s->rep == rep) return s->suffix;
    }
    return "";
}

static float fileValue(const char* filename) {
    if (!filename) return 0.3f;
    for (void* object : HTListObjects{suffixes()}) {
        const auto* s = static_cast<HTSuffix*>(object);
        if (endsWith(filename, s->suffix)) return s->quality;
    }
    return 0.3f;
}

static char* localName(const char* url) {
    if (!url) return nullptr;
    if (parsed(url, PARSE_ACCESS) != "file") return nullptr;
    const std::string host = parsed(url, PARSE_HOST);
    if (!host.empty() && HTStrCaseComp(host.c_str(), HTHostName()) != 0 &&
        HTStrCaseComp(host.c_str(), "localhost") != 0)
        return nullptr;
    const std::string path = decodePercentEscapes(parsed(url, PARSE_PATH | PARSE_PUNCTUATION));
    return HTStrDup(path.c_str(), kUnit, "HTLocalName");
}

static char* nameOfFile(const char* path) {
    const std::string name = std::string("file://") + HTHostName() + (path ? path : "");
    return HTStrDup(name.c_str(), kUnit, "WWW_nameOfFile");
}

static char* describeURL(const char* url) {
    if (!url || !*url) return HTStrDup("Completely content-free.", kUnit, "HTDescribeURL");
    const bool http = std::strncmp(url, "http:", 5) == 0;
    const std::string type = HTFileTypeName(url, http ? "text/html" : "text/plain");
    const std::string scheme = schemeForDescription(parsed(url, PARSE_ACCESS));
    const std::string host = parsed(url, PARSE_HOST);

    std::string major = type;
    std::string minor;
    if (const auto slash = type.find('/'); slash != std::string::npos) {
        major = type.substr(0, slash);
        minor = type.substr(slash + 1);
    }
    std::string text;
    if (!minor.empty() && minor[0] != '*') {
        if (!major.empty() && major[0] >= 'a' && major[0] <= 'z')
            major[0] = static_cast<char>(major[0] - 'a' + 'A');
        if (minor.compare(0, 2, "x-") == 0) minor.erase(0, 2);
        text = major + (major == "Application" ? " data" : "") + ", type " + minor + ", on host " +
               host + ", via " + scheme + ".";
    } else {
        text = "Type " + type + ", on host " + host + ", via " + scheme + ".";
    }
    return HTStrDup(text.c_str(), kUnit, "HTDescribeURL");
}

static char* cacheFileName(const char* url) {
    const std::string scheme = cacheComponent(parsed(url ? url : "", PARSE_ACCESS));
    const std::string host = cacheComponent(parsed(url ? url : "", PARSE_HOST));
    // "." and empty segments are dropped and ".." takes back the segment before
    // it (never more), so the name never climbs out of the cache directory.
    const std::string path = parsed(url ? url : "", PARSE_PATH | PARSE_PUNCTUATION);
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string segment = path.substr(start, end - start);
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string inside;
    for (const std::string& segment : segments) inside += "/" + segment;
    const std::string name = "/tmp/W3_Cache_/WWW/" + scheme + "/" + host + inside;
    return HTStrDup(name.c_str(), kUnit, "HTCacheFileName");
}

// The entry points: running out of memory in local string work is reported like
// any other allocation failure.

void HTSetSuffix(const char* suffix, const char* representation, const char* encoding,
                 float quality) {
    HTGuardAllocation(kUnit, "HTSetSuffix", [&] { setSuffix(suffix, representation, encoding, quality); });
}

HTAtom* HTFileFormat(const char* filename, HTAtom** pencoding, HTAtom* default_type,
                     int* compressed) {
    return HTGuardAllocation(kUnit, "HTFileFormat",
                             [&] { return fileFormat(filename, pencoding, default_type, compressed); });
}

float HTFileValue(const char* filename) {
    return HTGuardAllocation(kUnit, "HTFileValue", [&] { return fileValue(filename); });
}

char* HTLocalName(const char* url) {
    return HTGuardAllocation(kUnit, "HTLocalName", [&] { return localName(url); });
}

char* WWW_nameOfFile(const char* path) {
    return HTGuardAllocation(kUnit, "WWW_nameOfFile", [&] { return nameOfFile(path); });
}

char* HTDescribeURL(const char* url) {
    return HTGuardAllocation(kUnit, "HTDescribeURL", [&] { return describeURL(url); });
}

char* HTCacheFileName(const char* url) {
    return HTGuardAllocation(kUnit, "HTCacheFileName", [&] { return cacheFileName(url); });
}
