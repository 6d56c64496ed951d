/*
 * Guesses a file's type from its name and turns URLs into local paths, then uses both to load
 * local files and directories. A load guesses the format from the URL, maps the URL to a path, and
 * then lists a directory, picks a variant of a ".multi" document, or opens a regular file and
 * passes it to the parser; what cannot be opened locally goes to the FTP client. Type guesses rest
 * on one shared suffix table, filled on first use, and directory listings on one shared sort array
 * that is reset around each read. The exported functions with local string work are thin wrappers
 * that run an internal function under the allocation guard.
 */
#include "access/HTFile.h"

#include "access/HTAccess.h"
#include "access/HTAnchor.h"
#include "access/HTInit.h"
#include "access/HTML.h"
#include "access/HTParse.h"
#include "access/HTString.h"
#include "access/HTUtils.h"
#include "access/HTTCP.h"
#include "access/HText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <strings.h>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kUnit = "HTFile.cpp";

// Owns its records and their suffix strings until HTFileDeleteAll(). Lookups stop at the first
// record that fits, so the order of the list decides between suffixes that both match.
HTList* HTSuffixes = nullptr;
// The two fallback records are never put in the list: their suffix stays null, which the
// comparison loops could not take.
HTSuffix no_suffix = {nullptr, nullptr, nullptr, 1.0f};       // "*"
HTSuffix unknown_suffix = {nullptr, nullptr, nullptr, 1.0f};  // "*.*"

// The tables are filled on first use.
HTList* suffixes() {
    if (!HTSuffixes) HTFileInit();
    return HTSuffixes;
}

// Atoms are compared by address in this file, so folding the case first makes "GZIP" and "gzip"
// one and the same encoding.
HTAtom* lowerCaseAtom(const char* text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return HTAtom_for(lower.c_str());
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compared in place: type guessing walks every registered suffix (a system
// mime.types file registers about two thousand) for each name of a listing.
bool endsWithIgnoringCase(std::string_view name, std::string_view suffix) {
    // Without this test the subtraction below would wrap around for a name shorter than the
    // suffix.
    if (suffix.size() > name.size()) return false;
    const std::string_view end = name.substr(name.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (asciiLower(end[i]) != asciiLower(suffix[i])) return false;
    return true;
}

bool endsWith(std::string_view name, std::string_view suffix) {
    return suffix.size() <= name.size() && name.substr(name.size() - suffix.size()) == suffix;
}

// Strips a compression suffix and says which kind it was.
int cutCompressionSuffix(std::string& name) {
    // The length test keeps at least one character before the suffix, so a file named just ".Z"
    // keeps its name. Case matters here: "a.Z" gives "a" and kind 1 (compress), "a.z" gives "a"
    // and kind 2 (gzip).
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
    // Reads the table directly, without filling it: the only caller is already walking it. Records
    // without a type are passed over, so two encoding suffixes in a row give no type.
    for (void* object : HTListObjects{HTSuffixes}) {
        const auto* s = static_cast<HTSuffix*>(object);
        if (s->rep && endsWithIgnoringCase(base, s->suffix)) return s->rep;
    }
    return nullptr;
}

// Takes over the heap string from HTParse() and frees it, so callers need no cleanup; a null
// result becomes an empty string.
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
        // Both digits must be present and valid, or the "%" is copied as it is: "50%" and "%4"
        // come out unchanged.
        const bool escape = text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
                            hex(text[i + 2]) >= 0 && !(text[i + 1] == '0' && text[i + 2] == '0');
        if (escape) {
            // "%2F" gives 2 * 16 + 15 = 47, a "/". The index then skips the two digits, and
            // decoded characters are not looked at again, so "%2541" becomes "%41" and not "A".
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The scheme as the status line shows it: "HTTP" and "FTP" in capitals, others with a capital
// first letter, such as "Gopher".
std::string schemeForDescription(std::string scheme) {
    for (char& c : scheme) c = HTFoldCase(c);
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
    // An empty part would collapse the path and ".." would climb a level, so each of these becomes
    // "_".
    if (text.empty() || text == "." || text == "..") return std::string(1, '_');
    return text;
}

}  // namespace

// Registers one suffix. "*" and "*.*" overwrite the fallback records, while any other suffix adds
// a new record, even if the same suffix is already there; lookups then use whichever comes first
// in the list.
static void setSuffix(const char* suffix, const char* representation, const char* encoding, float quality) {
    if (!suffix) return;
    HTSuffix* s;
    if (std::strcmp(suffix, "*") == 0) {
        s = &no_suffix;
    } else if (std::strcmp(suffix, "*.*") == 0) {
        s = &unknown_suffix;
    } else {
        s = static_cast<HTSuffix*>(HTMalloc(sizeof(HTSuffix), kUnit, "HTSetSuffix"));
        s->suffix = HTStrDup(suffix, kUnit, "HTSetSuffix");
        // The list is made here and not through suffixes(), which would start HTFileInit() from
        // within a registration.
        if (!HTSuffixes) HTSuffixes = HTList_new();
        HTList_addObject(HTSuffixes, s);
    }
    // A null type marks an encoding-only suffix; fileFormat() then looks at the suffix before it
    // for the type.
    s->rep = representation ? HTAtom_for(representation) : nullptr;
    s->encoding = encoding ? lowerCaseAtom(encoding) : nullptr;
    s->quality = quality;
}

// Returns the tables to their unfilled state, so the next lookup runs HTFileInit() again. Strings
// handed out by HTFileSuffix() point into the records and must not be used after this.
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

// Cuts a query or a compression suffix, then searches the table, then falls back to "*.*" or "*",
// and last to `default_type`. With ".txt" registered as text/plain, "notes.txt.gz" becomes
// "notes.txt" with kind 2 and yields text/plain.
static HTAtom* fileFormat(const char* filename, HTAtom** pencoding, HTAtom* default_type, int* compressed) {
    HTAtom* ignoredEncoding = nullptr;
    int ignoredCompression = 0;
    if (!pencoding) pencoding = &ignoredEncoding;
    if (!compressed) compressed = &ignoredCompression;
    *compressed = 0;
    if (!filename) return nullptr;

    std::string name = filename;
    // A name with a query is not checked for compression: "a.gz?x" is searched as "a.gz" with kind
    // 0.
    if (const auto query = name.rfind('?'); query != std::string::npos)
        name.resize(query);
    else
        *compressed = cutCompressionSuffix(name);

    *pencoding = nullptr;
    for (void* object : HTListObjects{suffixes()}) {
        const auto* s = static_cast<HTSuffix*>(object);
        if (!endsWithIgnoringCase(name, s->suffix)) continue;
        *pencoding = s->encoding;
        // A record with a type ends the search. An encoding-only record ends it only if the part
        // before the suffix has a known type; otherwise the search goes on and the encoding found
        // so far is kept unless a later match replaces it.
        if (s->rep) return s->rep;
        const std::string_view base = std::string_view(name).substr(0, name.size() - std::strlen(s->suffix));
        if (HTAtom* type = typeBefore(base)) return type;
    }

    // "*.*" serves names with a dot, but only once it has been given a type; until then such names
    // use "*" too.
    const HTSuffix* fallback =
        (name.find('.') != std::string::npos && unknown_suffix.rep) ? &unknown_suffix : &no_suffix;
    // An encoding left by an encoding-only suffix wins over the fallback's own.
    if (!*pencoding) *pencoding = fallback->encoding ? fallback->encoding : HTAtom_for("8bit");
    return fallback->rep ? fallback->rep : default_type;
}

const char* HTFileTypeName(const char* filename, const char* default_type) {
    HTAtom* encoding = nullptr;
    return HTAtom_name(HTFileFormat(filename, &encoding, HTAtom_for(default_type), nullptr));
}

// The result belongs to the table and must not be freed. When several suffixes share a type, the
// first in the list is returned.
const char* HTFileSuffix(HTAtom* rep) {
    for (void* object : HTListObjects{suffixes()}) {
        const auto* s = static_cast<HTSuffix*>(object);
        if (s->rep == rep) return s->suffix;
    }
    return "";
}

// The quality that chooseVariant() weighs variants with. The whole name is compared with case kept
// and no compression suffix cut; a name that matches nothing gets 0.3.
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
    if (strcasecmp(parsed(url, PARSE_ACCESS).c_str(), "file") != 0) return nullptr;
    const std::string host = parsed(url, PARSE_HOST);
    if (!host.empty() && HTStrCaseComp(host.c_str(), HTHostName()) != 0 &&
        HTStrCaseComp(host.c_str(), "localhost") != 0)
        return nullptr;
    // Decoding comes after the URL has been taken apart, so an escaped "/" or "?" cannot shift the
    // borders between its parts.
    const std::string path = decodePercentEscapes(parsed(url, PARSE_PATH | PARSE_PUNCTUATION));
    return HTStrDup(path.c_str(), kUnit, "HTLocalName");
}

static char* nameOfFile(const char* path) {
    const std::string name = std::string("file://") + HTHostName() + (path ? path : "");
    return HTStrDup(name.c_str(), kUnit, "WWW_nameOfFile");
}

static char* describeURL(const char* url) {
    if (!url || !*url) return HTStrDup("Completely content-free.", kUnit, "HTDescribeURL");
    // The type used when the name tells nothing: a web address without a known suffix is taken for
    // a page, other addresses for plain text.
    const bool http = strncasecmp(url, "http:", 5) == 0;
    const std::string type = HTFileTypeName(url, http ? "text/html" : "text/plain");
    const std::string scheme = schemeForDescription(parsed(url, PARSE_ACCESS));
    // A "user:password@" before the host is no part of what the status line shows.
    std::string host = parsed(url, PARSE_HOST);
    // The last "@" is the one that counts, since a password may hold one itself.
    if (const auto at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);

    std::string major = type;
    std::string minor;
    if (const auto slash = type.find('/'); slash != std::string::npos) {
        major = type.substr(0, slash);
        minor = type.substr(slash + 1);
    }
    std::string text;
    if (!minor.empty() && minor[0] != '*') {
        // The capital must be set before the comparison with "Application" below. So
        // application/x-dvi on host h by FTP reads "Application data, type dvi, on host h, via
        // FTP."
        if (!major.empty() && major[0] >= 'a' && major[0] <= 'z')
            major[0] = static_cast<char>(major[0] - 'a' + 'A');
        if (minor.compare(0, 2, "x-") == 0) minor.erase(0, 2);
        text = major + (major == "Application" ? " data" : "") + ", type " + minor + ", on host " + host +
               ", via " + scheme + ".";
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
    // The "<=" lets a path that ends in "/" yield one last empty segment, which is dropped.
    // "/a/../b" splits into "", "a", ".." and "b" and leaves "/b".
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

void HTSetSuffix(const char* suffix, const char* representation, const char* encoding, float quality) {
    HTGuardAllocation(kUnit, "HTSetSuffix", [&] { setSuffix(suffix, representation, encoding, quality); });
}

HTAtom* HTFileFormat(const char* filename, HTAtom** pencoding, HTAtom* default_type, int* compressed) {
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

// ---------------------------------------------------------------------------
// Local files and directories.

int HTDirAccess = HT_DIR_ALL;

namespace {

// The key is matched both against the major part of a type and against the kind word a caller
// gives, so "directory" and "unknown" sit beside real types.
struct IconRow {
    const char* key;
    const char* icon;
};

const IconRow kIcons[] = {
    {"image", "internal-gopher-image"},
    {"text", "internal-gopher-text"},
    {"audio", "internal-gopher-sound"},
    {"application", "internal-gopher-binary"},
    {"message", "internal-gopher-text"},
    {"video", "internal-gopher-movie"},
    {"directory", "internal-gopher-menu"},
    {"unknown", "internal-gopher-unknown"},
    {"EOFEOF", "EOFEOF"},
};

// One array for the whole program, so only one list can be built at a time. It holds the callers'
// pointers and never frees the strings; the array itself is kept for the next use.
char** sortArray = nullptr;
int sortCapacity = 0;
int sortCount = 0;
constexpr int kSortStep = 100;

// A path as the path of a URL: every segment %-escaped, the slashes kept.
std::string escapePath(const std::string& path) {
    std::string out;
    std::size_t start = 0;
    // Ends after the segment that has no "/" behind it, so a trailing slash survives as an empty
    // last segment: "/a b/" becomes "/a%20b/".
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::string segment =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        out += HTTakeString(HTEscape(segment.c_str()));
        if (slash == std::string::npos) break;
        out += '/';
        start = slash + 1;
    }
    return out;
}

// The directory above `path`: trailing slashes do not count, so the parent of
// "/pub/" is "/" just as that of "/pub". Empty for the root itself.
std::string parentOf(std::string path) {
    while (!path.empty() && path.back() == '/') path.pop_back();
    // Empty and "/" mean different things to callers: the root has no parent, while "/pub" has the
    // root as its parent. "/pub/www/" gives "/pub".
    if (path.empty()) return "";
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

// `local` is the path that could not be opened, or empty when the URL names no local file. It
// decides whether a missing FTP client is reported here as a 404 or returned to the caller as
// HT_NO_MODULE.
int loadByFTP(const char* address, HTParentAnchor* anchor, HTAtom* format_out, HTStream* sink,
              const std::string& local) {
    // A URL without a host leaves the FTP client nowhere to go.
    if (!local.empty() && parsed(address, PARSE_HOST).empty())
        return HTLoadError(sink, 404, ("Can't open the local file " + local + ".").c_str());
    HTProtocol* ftp = HTFindProtocol("ftp");
    const int status = ftp && ftp->load ? ftp->load(address, anchor, format_out, sink) : HT_NO_MODULE;
    // Without an FTP client a local file that cannot be opened is a plain failure.
    if (status == HT_NO_MODULE && !local.empty())
        return HTLoadError(sink, 404, ("Can't open the local file " + local + ".").c_str());
    return status;
}

int refuseSpecialFile(HTStream* sink) {
    return HTLoadError(sink, 403, "This is neither a regular file nor a directory; it is not loaded.");
}

// A new sorted list of the directory's entry names; false when it cannot be read.
bool readDirectory(const std::string& path, std::vector<std::string>& names, bool& outOfMemory) {
    DIR* dir = opendir(path.c_str());
    if (!dir) return false;
    HTSort_init();
    while (const dirent* entry = readdir(dir)) {
        // The entry's storage may be reused by the next readdir(), so the name is copied. Plain
        // strdup() lets a failure be noted in `outOfMemory`, so that the directory is still closed
        // and the earlier copies are freed below.
        char* copy = strdup(entry->d_name);
        if (!copy) {
            outOfMemory = true;
            break;
        }
        HTSort_add(copy);
    }
    closedir(dir);
    HTSort_sort();
    // Runs after a failed copy too, because each string in the sort array must be freed here.
    for (int i = 0; i < HTSort_count(); ++i) {
        if (!outOfMemory) names.emplace_back(HTSort_get(i));
        std::free(HTSort_get(i));
    }
    // Sets the count back to zero so that nobody can fetch the pointers just freed.
    HTSort_init();
    return true;
}

void writeEntry(HText* text, const std::string& path, const std::string& name) {
    // A path that ends in "/", such as the root, gets no second slash.
    const std::string full = path + (!path.empty() && path.back() == '/' ? "" : "/") + name;
    struct stat info {};
    // stat() follows symbolic links: a link to a directory is shown as a directory, and a dangling
    // link is dropped.
    if (stat(full.c_str(), &info) != 0) return;  // an entry that cannot be examined is left out
    std::string label;
    const char* icon;
    if (S_ISDIR(info.st_mode)) {
        label = HTML_escapeText(name);
        icon = HTIconForFormat(nullptr, "directory");
    } else {
        label =
            HTML_escapeText(name) + " (" + std::to_string(static_cast<long long>(info.st_size)) + " bytes)";
        HTAtom* encoding = nullptr;
        int compressed = 0;
        // "www" has no row in the icon table, so a name without a known type falls through to the
        // "text" icon asked for below.
        HTAtom* format = HTFileFormat(name.c_str(), &encoding, HTAtom_for("www/source"), &compressed);
        // A compressed file gets the binary icon whatever type its inner name suggests.
        icon = compressed ? HTIconForFormat(nullptr, "application") : HTIconForFormat(format, "text");
    }
    vl_htext_puts(text, "<DD>");
    // The path is %-escaped for the link while the label was escaped as HTML; the two forms are
    // not interchangeable.
    vl_htext_put_anchor(text, escapePath(full).c_str());
    vl_htext_puts(text, (std::string("<IMG SRC=\"") + icon + "\"> " + label + "</A>\n").c_str());
}

int listDirectory(const std::string& path, HTStream* sink) {
    if (HTDirAccess == HT_DIR_NO_LISTINGS)
        return HTLoadError(sink, 403, "Directory browsing is not allowed.");
    // Only the presence of ".www_browsable" in the directory counts; its contents are not read.
    if (HTDirAccess == HT_DIR_SELECTIVE) {
        struct stat info {};
        if (stat((path + "/.www_browsable").c_str(), &info) != 0)
            return HTLoadError(sink, 403, "Selective access is not enabled for this directory.");
    }
    // The names are gathered before any page is made, so each failure can still be reported
    // through the sink without leaving a half-built listing.
    std::vector<std::string> names;
    bool outOfMemory = false;
    if (!readDirectory(path, names, outOfMemory))
        return HTLoadError(sink, 403, "This directory is not readable.");
    if (outOfMemory) return HTLoadError(sink, 403, "Ran out of memory in directory read!");

    HText* text = vl_htext_set_current(vl_htext_new());
    vl_htext_puts(text, ("<H1>Local Directory " + HTML_escapeText(path) + "</H1>\n").c_str());
    vl_htext_puts(text, "<DL>\n");
    for (const std::string& name : names) {
        if (name == ".") continue;
        // The listing is in byte order, so names beginning with a character such as "#" come
        // before this entry.
        if (name == "..") {
            const std::string parent = parentOf(path);
            if (parent.empty()) continue;
            vl_htext_puts(text, "<DD>");
            vl_htext_put_anchor(text, escapePath(parent).c_str());
            vl_htext_puts(text, (std::string("<IMG SRC=\"") + HTIconForFormat(nullptr, "directory") +
                                 "\"> Parent Directory</a>")
                                    .c_str());
            continue;
        }
        writeEntry(text, path, name);
    }
    vl_htext_puts(text, "</DL>\n");
    vl_htext_finish(text);
    return HT_LOADED;
}

// What loadFile() will open and how to read it: it starts with the guess from the URL, and
// chooseVariant() replaces it as a whole.
struct Choice {
    std::string path;
    HTAtom* format = nullptr;
    int compressed = 0;
};

// The variant of a ".multi" document that converts best to `format_out`; a
// negative result is the reported failure.
int chooseVariant(const std::string& path, HTAtom* format_out, HTStream* sink, Choice& choice) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return HTLoadError(sink, 500, "Multiformat: directory scan failed.");
    // `directory` and `base` are copies for a reason: loadFile() passes the path held in `choice`
    // as `path`, so `path` must not be read once `choice` is assigned in the loop.
    const std::string directory = path.substr(0, slash);
    // The caller has checked that the path ends in ".multi". For "/pub/doc.multi" the slash is at
    // 4 and the size is 14, so 14 - 4 - 1 - 6 = 3 characters give "doc".
    const std::string base = path.substr(slash + 1, path.size() - slash - 1 - std::strlen(".multi"));
    DIR* dir = opendir(directory.c_str());
    if (!dir) return HTLoadError(sink, 500, "Multiformat: directory scan failed.");
    float best = -1e20f;
    bool chosen = false;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, base.size(), base) != 0) continue;
        HTAtom* encoding = nullptr;
        int compressed = 0;
        HTAtom* format = HTFileFormat(name.c_str(), &encoding, HTAtom_for("text/plain"), &compressed);
        const float value = HTStackValue(format, format_out, HTFileValue(name.c_str()), 0);
        // Strictly greater, so among equal variants the first one the directory returns is kept.
        // Entries that never rise above the very low start value leave `chosen` false and lead to
        // the 403.
        if (value > best) {
            best = value;
            chosen = true;
            choice = {directory + "/" + name, format, compressed};
        }
    }
    closedir(dir);
    if (!chosen) return HTLoadError(sink, 403, "Could not find suitable representation for transmission.");
    return 0;
}

// The anchor's method list outlives a single load, so it is searched first; otherwise each reload
// would add another PUT.
void allowPut(HTParentAnchor* anchor) {
    if (!anchor) return;
    HTList* methods = HTAnchor_methods(anchor);
    HTAtom* put = HTAtom_for("PUT");
    for (void* object : HTListObjects{methods})
        if (object == put) return;
    HTList_addObject(methods, put);
}

// Opens a regular file for reading without waiting on anything else (a FIFO
// would block the program until a writer came).
std::FILE* openRegularFile(const std::string& path, bool& special) {
    special = false;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    // The test is made on the open descriptor, not on the path, so it describes the very file that
    // will be read. `special` tells the caller "opened but not a regular file" apart from "could
    // not be opened".
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        special = true;
        close(fd);
        return nullptr;
    }
    // O_NONBLOCK was needed only for the open; it is cleared so that reads behave normally.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, "rb");
    // When fdopen() fails the descriptor still belongs to this function; on success closing the
    // stream closes it.
    if (!file) close(fd);
    return file;
}

int loadFile(const char* address, HTParentAnchor* anchor, HTAtom* format_out, HTStream* sink) {
    HTAtom* encoding = nullptr;
    Choice file;
    // Only the path is examined, so the dots of a host name cannot select the "*.*" fallback.
    file.format = HTFileFormat(parsed(address ? address : "", PARSE_PATH | PARSE_PUNCTUATION).c_str(),
                               &encoding, HTAtom_for("text/plain"), &file.compressed);
    char* local = HTLocalName(address);
    // No local path means another host or another scheme, and the FTP client is asked without a
    // path to report.
    if (!local) return loadByFTP(address, anchor, format_out, sink, "");
    file.path = HTTakeString(local);

    const std::string multi = ".multi";
    if (file.path.size() > multi.size() && endsWith(file.path, multi)) {
        const int status = chooseVariant(file.path, format_out, sink, file);
        if (status < 0) return status;
    } else {
        struct stat info {};
        // A failing stat() is not an error yet: the open below fails as well and leads to the FTP
        // client or a 404.
        if (stat(file.path.c_str(), &info) == 0) {
            if (S_ISDIR(info.st_mode)) return listDirectory(file.path, sink);
            if (!S_ISREG(info.st_mode)) return refuseSpecialFile(sink);
        }
    }

    bool special = false;
    std::FILE* input = openRegularFile(file.path, special);
    // Still needed after the tests above: a variant from chooseVariant() has not been examined,
    // and the path may have come to name something else since stat().
    if (special) return refuseSpecialFile(sink);
    if (!input) return loadByFTP(address, anchor, format_out, sink, file.path);
    if (HTEditable(file.path.c_str())) allowPut(anchor);
    return HTParseFile(file.format, format_out, anchor, input, sink, file.compressed);
}

// Judges by the mode bits: writable for everyone, for the owner if that is the effective user, or
// for the group if the process belongs to it. A file that cannot be examined counts as not
// editable.
bool editable(const char* path) {
    struct stat info {};
    if (!path || stat(path, &info) != 0) return false;
    if (info.st_mode & S_IWOTH) return true;
    if ((info.st_mode & S_IWUSR) && geteuid() == info.st_uid) return true;
    if (!(info.st_mode & S_IWGRP)) return false;
    if (getegid() == info.st_gid) return true;
    // With a size of 0 getgroups() only reports how many supplementary groups there are.
    const int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = getgroups(count, groups.data());
    // If the second call fails, `got` is -1 and the loop does not run, so the answer is false.
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<std::size_t>(i)] == info.st_gid) return true;
    return false;
}

// The last segment of a URL's path, %-decoded ("" for none).
std::string lastSegment(const std::string& path) {
    std::string trimmed = path;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    const auto slash = trimmed.rfind('/');
    // The split comes before the decoding, so an escaped slash stays inside its segment.
    // "/pub/my%20docs/" gives "my docs".
    return decodePercentEscapes(slash == std::string::npos ? trimmed : trimmed.substr(slash + 1));
}

// Writes markup as it stands, so whatever a caller builds in must already be escaped; plain text
// goes through putEscaped().
void putRaw(HTStructured* target, const std::string& text) { target->isa->put_string(target, text.c_str()); }

void putEscaped(HTStructured* target, const std::string& text) { HTML_putText(target, text.c_str()); }

}  // namespace

int HTLoadFile(const char* address, HTParentAnchor* anchor, HTAtom* format_out, HTStream* sink) {
    return HTGuardAllocation(kUnit, "HTLoadFile",
                             [&] { return loadFile(address, anchor, format_out, sink); });
}

bool HTEditable(const char* path) {
    return HTGuardAllocation(kUnit, "HTEditable", [&] { return editable(path); });
}

// The major part of the type decides at once if it has a row, as "image" of image/gif does. `kind`
// is only remembered as a second choice, and with neither the unknown icon is returned.
const char* HTIconForFormat(HTAtom* format, const char* kind) {
    std::string_view major;
    if (format && HTAtom_name(format)) {
        major = HTAtom_name(format);
        major = major.substr(0, major.find('/'));
    }
    const char* remembered = nullptr;
    for (const IconRow& row : kIcons) {
        // Stops at the end marker, so its key and icon can never be matched.
        if (std::strcmp(row.key, "EOFEOF") == 0) break;
        if (major == row.key) return row.icon;
        if (kind && std::strcmp(kind, row.key) == 0) remembered = row.icon;
    }
    return remembered ? remembered : "internal-gopher-unknown";
}

// Empties the list but keeps the array and does not free the strings; whoever added them must have
// done that already.
void HTSort_init() {
    if (!sortArray) {
        sortArray = static_cast<char**>(HTMalloc(kSortStep * sizeof(char*), kUnit, "HTSort_init"));
        sortCapacity = kSortStep;
    }
    sortCount = 0;
}

// Grows by a fixed step, from 100 to 200 and so on. The capacity is raised only after the larger
// array exists.
void HTSort_grow() {
    sortArray = static_cast<char**>(HTRealloc(
        sortArray, static_cast<std::size_t>(sortCapacity + kSortStep) * sizeof(char*), kUnit, "HTSort_grow"));
    sortCapacity += kSortStep;
}

// Stores the pointer without copying, so the string must stay alive until the list has been read.
void HTSort_add(char* entry) {
    if (!sortArray) HTSort_init();
    if (sortCount >= sortCapacity) HTSort_grow();
    sortArray[sortCount++] = entry;
}

// qsort() passes the addresses of the slots, hence the extra level of pointer. The order is by
// byte value, so "Zoo" comes before "abc".
int HTSort_compare(const void* a, const void* b) {
    return std::strcmp(*static_cast<char* const*>(a), *static_cast<char* const*>(b));
}

void HTSort_sort() {
    // The test also keeps a null array away from qsort() when nothing was ever added.
    if (sortCount > 1)
        std::qsort(sortArray, static_cast<std::size_t>(sortCount), sizeof(char*), HTSort_compare);
}

int HTSort_count() { return sortCount; }

char* HTSort_get(int index) { return index >= 0 && index < sortCount ? sortArray[index] : nullptr; }

void HTFile_dirEntry(HTStructured* target, const char* directory, const char* entry) {
    if (!target) return;
    HTGuardAllocation(kUnit, "HTFile_dirEntry", [&] {
        // The entry is %-escaped for the URL and the whole link is then escaped for the attribute.
        // `directory` goes in without %-escaping, so it must already be in URL form: "pub" and "a
        // b" give "pub/a%20b".
        const std::string href =
            std::string(directory ? directory : "") + "/" + HTTakeString(HTEscape(entry ? entry : ""));
        putRaw(target, "<A HREF=\"" + HTML_escapeAttribute(href) + "\">");
        putEscaped(target, entry ? entry : "");
        putRaw(target, "</A>");
    });
}

// Writes the title, the heading and a link upwards for a directory page; the entries themselves
// are not written here.
void DirRead(HTStructured* target, HTParentAnchor* anchor) {
    if (!target) return;
    HTGuardAllocation(kUnit, "DirRead", [&] {
        const std::string address = HTTakeString(HTAnchor_address(anchor));
        const std::string path = parsed(address.c_str(), PARSE_PATH | PARSE_PUNCTUATION);
        const std::string segment = lastSegment(path);
        target->isa->start_element(target, HTML_TITLE, nullptr, nullptr);
        putEscaped(target, segment.empty() ? "Welcome directory" : segment + " directory");
        target->isa->end_element(target, HTML_TITLE);
        target->isa->start_element(target, HTML_H1, nullptr, nullptr);
        putEscaped(target, segment.empty() ? "Welcome" : segment);
        target->isa->end_element(target, HTML_H1);
        // The root has no parent, so it gets no link upwards.
        if (segment.empty()) return;
        // For "/pub/docs" the label is "Up to pub" and the link "docs/..", which a browser
        // resolves against that address to "/pub/". For "/pub" the parent's segment is empty and
        // the label shows "/".
        const std::string parent = lastSegment(parentOf(path));
        putRaw(target,
               "<A HREF=\"" + HTML_escapeAttribute(HTTakeString(HTEscape(segment.c_str())) + "/..") + "\">");
        putEscaped(target, "Up to " + (parent.empty() ? std::string("/") : parent));
        putRaw(target, "</A>");
    });
}

void HTFile_copyReadme(HTStructured* target, const char* directory) {
    if (!target) return;
    HTGuardAllocation(kUnit, "HTFile_copyReadme", [&] {
        const std::string name = std::string(directory ? directory : "") + "/README";
        bool special = false;
        std::FILE* file = openRegularFile(name, special);
        // A README that is missing or is not a regular file is passed over silently, before any
        // element is opened.
        if (!file) return;
        target->isa->start_element(target, HTML_PRE, nullptr, nullptr);
        std::string text;
        // `c` is an int so that the byte 0xFF is not mistaken for EOF.
        for (int c; (c = std::getc(file)) != EOF;) {
            // These three would be read as markup, since putRaw() escapes nothing; "<" becomes
            // "&#60;".
            if (c == '&' || c == '<' || c == '>')
                text += "&#" + std::to_string(c) + ";";
            else
                text += static_cast<char>(c);
        }
        std::fclose(file);
        putRaw(target, text);
        target->isa->end_element(target, HTML_PRE);
    });
}
