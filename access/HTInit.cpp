/*
 * Fills the library's type tables at start-up: which converter or viewer handles a type, and which
 * type a file suffix stands for. The entries come from built-in tables and from a personal and a
 * global file of each kind, and precedence depends purely on the order of registration. Viewers
 * are appended, so the first one registered wins, while suffixes go to the head, so the last one
 * wins; this is why the two set-up functions read their files in opposite order. The settings
 * below are looked at only while these functions run, so a later change takes effect through
 * HTReinitTypes(). The remaining functions offer the line and field parsing to other callers.
 */
#include "access/HTInit.h"

#include "access/HTFile.h"
#include "access/HTFormat.h"
#include "access/HTMIME.h"
#include "access/HTPresent.h"
#include "access/HTUtils.h"
#include "access/HTWSRC.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

// Zero leaves out only the built-in viewers; the configured files and the final catch-all are
// still registered.
int useDefaultTypeMap = 1;
// Null or an empty string means that no global file is read.
const char* globalTypeMap = "/usr/local/lib/varlin/mailcap";
// Null selects "mailcap" in the home directory; an empty string turns the personal file off.
const char* personalTypeMap = nullptr;
// Zero leaves out the built-in suffix table, so that types come from the two suffix files alone.
int useDefaultExtensionMap = 1;
const char* globalExtensionMap = "/usr/local/lib/varlin/mime.types";
const char* personalExtensionMap = nullptr;
// Nonzero registers the types of kInternalReferenceTypes with the internal reference command,
// behind the configured entries and ahead of the built-in viewers.
int HTInternalReferences = 0;

namespace {

const char* const kUnit = "HTInit.cpp";

// Suffixes are written with their dot and in lower case, the same form loadExtensions() gives to
// those it reads from a file.
struct SuffixGroup {
    const char* type;
    std::initializer_list<const char*> suffixes;
};

// Registered in this order, each suffix at the head of the list, so a later
// line wins over an earlier one for the same suffix.
const SuffixGroup kBuiltInSuffixes[] = {
    {"application/octet-stream",
     {".uu", ".saveme", ".dump", ".hqx", ".arc", ".o", ".a", ".bin", ".exe", ".z", ".gz"}},
    {"application/oda", {".oda"}},
    {"application/pdf", {".pdf"}},
    {"application/postscript", {".eps", ".ai", ".ps"}},
    {"application/rtf", {".rtf"}},
    {"application/x-dvi", {".dvi"}},
    {"application/x-hdf", {".hdf"}},
    {"application/x-latex", {".latex"}},
    {"application/x-netcdf", {".cdf", ".nc"}},
    {"application/x-tex", {".tex"}},
    {"application/x-texinfo", {".texinfo", ".texi"}},
    {"application/x-troff", {".t", ".tr", ".roff"}},
    {"application/x-troff-man", {".man"}},
    {"application/x-troff-me", {".me"}},
    {"application/x-troff-ms", {".ms"}},
    {"application/x-wais-source", {".src", ".wsrc"}},
    {"application/zip", {".zip"}},
    {"application/x-bcpio", {".bcpio"}},
    {"application/x-cpio", {".cpio"}},
    {"application/x-gtar", {".gtar"}},
    {"application/x-shar", {".shar", ".sh"}},
    {"application/x-sv4cpio", {".sv4cpio"}},
    {"application/x-sv4crc", {".sv4crc"}},
    {"application/x-tar", {".tar"}},
    {"application/x-ustar", {".ustar"}},
    {"audio/basic", {".snd", ".au"}},
    {"audio/x-aiff", {".aifc", ".aif", ".aiff"}},
    {"audio/x-wav", {".wav"}},
    {"image/gif", {".gif"}},
    {"image/ief", {".ief"}},
    {"image/jpeg", {".jfif", ".jfif-tbnl", ".jpe", ".jpg", ".jpeg"}},
    {"image/tiff", {".tif", ".tiff"}},
    {"image/x-cmu-rast", {".ras"}},
    {"image/x-portable-anymap", {".pnm"}},
    {"image/x-portable-bitmap", {".pbm"}},
    {"image/x-portable-graymap", {".pgm"}},
    {"image/x-portable-pixmap", {".ppm"}},
    {"image/x-rgb", {".rgb"}},
    {"image/x-xbitmap", {".xbm"}},
    {"image/x-xpixmap", {".xpm"}},
    {"image/x-xwindowdump", {".xwd"}},
    {"text/html", {".htm", ".html"}},
    {"text/plain", {".text", ".c", ".cc", ".c++", ".h", ".pl", ".txt"}},
    {"text/richtext", {".rtx"}},
    {"text/tab-separated-values", {".tsv"}},
    {"text/x-setext", {".etx"}},
    {"video/mpeg", {".mpg", ".mpe", ".mpeg"}},
    {"video/quicktime", {".mov", ".qt"}},
    {"video/x-msvideo", {".avi"}},
    {"video/x-sgi-movie", {".movie", ".mv"}},
    {"message/rfc822", {".mime"}},
};

struct Viewer {
    const char* type;
    const char* command;
};

// Viewers for the types a display of the time usually had programs for; they
// stand after every configured entry.
const Viewer kBuiltInViewers[] = {
    {"audio/basic", "showaudio %s"},
    {"audio/x-aiff", "showaudio %s"},
    {"image/gif", "xv %s"},
    {"image/jpeg", "xv %s"},
    {"image/tiff", "xv %s"},
    {"image/x-portable-anymap", "xv %s"},
    {"image/x-portable-bitmap", "xv %s"},
    {"image/x-portable-graymap", "xv %s"},
    {"image/x-portable-pixmap", "xv %s"},
    {"image/x-rgb", "xv %s"},
    {"image/rgb", "xv %s"},
    {"image/x-xbitmap", "xv %s"},
    {"image/x-xpixmap", "xv %s"},
    {"image/xwd", "xwud -in %s"},
    {"image/x-xwd", "xwud -in %s"},
    {"image/x-xwindowdump", "xwud -in %s"},
    {"video/mpeg", "mpeg_play %s"},
    {"application/postscript", "ghostview %s"},
    {"application/x-dvi", "xdvi %s"},
    {"message/rfc822", "xterm -e metamail %s"},
    {"application/x-latex", "varlin-internal-present"},
    {"application/x-tex", "varlin-internal-present"},
    {"application/x-texinfo", "varlin-internal-present"},
    {"application/x-troff", "varlin-internal-present"},
    {"application/x-troff-man", "varlin-internal-present"},
    {"application/x-troff-me", "varlin-internal-present"},
    {"application/x-troff-ms", "varlin-internal-present"},
    {"text/richtext", "varlin-internal-present"},
    {"text/tab-separated-values", "varlin-internal-present"},
    {"text/x-setext", "varlin-internal-present"},
};

// Entered with one shared command, and only while HTInternalReferences is set.
const char* const kInternalReferenceTypes[] = {"application/x-hdf", "application/x-netcdf", "application/hdf",
                                               "application/netcdf"};

// One physical line without its line feed (and a carriage return before it);
// false when the file was at its end and nothing was read. A final line without
// a line feed is a line.
bool readLine(std::FILE* file, std::string& line) {
    line.clear();
    int c;
    bool any = false;
    while ((c = std::getc(file)) != EOF) {
        // Set before the line feed is looked at, so that an empty line still counts as read and
        // does not look like the end of the file.
        any = true;
        if (c == '\n') break;
        line += static_cast<char>(c);
    }
    // Only a carriage return at the very end goes, which lets files with CR LF line ends read the
    // same; one inside the line stays.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

// A fixed list instead of isspace(), so the answer does not depend on the locale and a negative
// char is no problem.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// True for an empty text as well, which is how blank lines of a mailcap file are recognised.
bool onlyWhiteSpace(const std::string& text) {
    for (const char c : text)
        if (!isBlank(c)) return false;
    return true;
}

// The personal file: the configured path, or `name` in the home directory when
// none is configured.
std::string personalPath(const char* configured, const char* name) {
    // An empty configured path is returned as it is and not replaced by the default. An unknown
    // home directory also gives an empty path, and the readers below skip both.
    if (configured) return configured;
    const std::string home = platform::homeDirectory();
    return home.empty() ? std::string() : home + "/" + name;
}

void readMailcapIfNamed(const std::string& path) {
    if (!path.empty()) HTReadMailcap(path.c_str());
}

void readExtensionsIfNamed(const std::string& path) {
    if (!path.empty()) HTLoadExtensionsConfigFile(path.c_str());
}

// The logical entry: physical lines joined at a trailing "\", comment lines
// passed over. False when the file ended before anything was gathered.
bool gatherEntry(std::FILE* file, std::string& entry) {
    entry.clear();
    std::string line;
    bool gathered = false;
    while (readLine(file, line)) {
        // A comment line in the middle of a continued entry is dropped without ending the entry.
        if (!line.empty() && line[0] == '#') continue;
        // A blank line counts as gathered too: it comes back as an empty entry, which the caller
        // tells from a real one by its content.
        gathered = true;
        // The backslash is removed and the next line joined on directly: "image/gif;\" followed by
        // "xv %s" becomes "image/gif;xv %s". If the file ends after a backslash, what was joined
        // so far is the entry.
        if (!line.empty() && line.back() == '\\') {
            line.pop_back();
            entry += line;
            continue;
        }
        entry += line;
        break;
    }
    return gathered;
}

// Cuts one field off the front of `text`, resolving backslashes, and sets `rest` behind the
// semicolon, or to null when the text ended. A semicolon at the very end therefore still announces
// one more, empty field.
std::string fieldOf(const char* text, const char** rest) {
    std::string field;
    const char* p = text;
    for (; *p && *p != ';'; ++p) {
        // A backslash takes the next character literally, so "\;" puts a semicolon into the field
        // without ending it. "\%" becomes "%%", which keeps a literal percent sign apart from a
        // "%s". A backslash that is the last character has nothing to protect and is kept.
        if (*p == '\\' && p[1]) {
            ++p;
            if (*p == '%') field += '%';
        }
        field += *p;
    }
    *rest = *p == ';' ? p + 1 : nullptr;
    return field;
}

std::string cleanName(std::string text) {
    std::size_t start = 0;
    while (start < text.size() && isBlank(text[start])) ++start;
    // The end never moves below `start`, so a text of nothing but blanks gives an empty name.
    std::size_t end = text.size();
    while (end > start && isBlank(text[end - 1])) --end;
    std::string out = text.substr(start, end - start);
    // tolower() is defined only for unsigned char values and EOF, hence the cast for bytes above
    // 127.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Reads one entry and registers its viewer. A result of 0 covers the end of the file, a blank line
// and a line without a semicolon alike, so a caller has to ask the file itself whether to go on.
int readMailcapEntry(std::FILE* file, HTMailcapEntry* entry) {
    std::string text;
    if (!gatherEntry(file, text)) return 0;
    if (onlyWhiteSpace(text)) return 0;
    const std::size_t semicolon = text.find(';');
    if (semicolon == std::string::npos) return 0;

    const std::string type = text.substr(0, semicolon);
    const char* rest = nullptr;
    const std::string command = fieldOf(text.c_str() + semicolon + 1, &rest);
    int needsterminal = 0;
    while (rest) {
        // Passing `rest` both ways works because fieldOf() gets the pointer by value and writes
        // the new one only after it has finished scanning.
        std::string flag = fieldOf(rest, &rest);
        // Only the name of a flag matters here: "Needsterminal = x" is cut to "Needsterminal " and
        // cleaned to "needsterminal". Other flags are read past.
        if (const auto equals = flag.find('='); equals != std::string::npos) flag.resize(equals);
        if (cleanName(flag) == "needsterminal") needsterminal = 1;
    }

    // The strings of the previous entry are released before being replaced, so the record must be
    // zeroed before its first use and must hold heap strings after that. The last pair is the
    // caller's to free.
    if (entry) {
        std::free(entry->contenttype);
        std::free(entry->command);
        entry->contenttype = HTStrDup(type, kUnit, "HTMailcap_readEntry");
        entry->command = HTStrDup(command, kUnit, "HTMailcap_readEntry");
        entry->needsterminal = needsterminal;
    }
    // Appended at the tail, so for the same type an earlier line of the file stands ahead of a
    // later one. The registration copies the command, so the local string may go.
    HTSetPresentation(type.c_str(), command.c_str(), 1.0f, 3.0f, 0.0f);
    return 1;
}

// The words of a mime.types line: the type, then its suffixes.
std::vector<std::string> wordsOf(const std::string& line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        // Blanks at the end of a line leave an empty stretch, which must not become a word.
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Returns the number of suffixes registered, or -1 when the file cannot be opened; a file without
// usable lines gives 0.
int loadExtensions(const char* path) {
    std::FILE* file = path ? std::fopen(path, "r") : nullptr;
    if (!file) return -1;
    int registered = 0;
    std::string line;
    while (readLine(file, line)) {
        const std::vector<std::string> words = wordsOf(line);
        // The size test comes first and guarantees a first word to look at. Since that word is
        // tested and not the line, an indented "#" also marks a comment.
        if (words.size() < 2 || words[0][0] == '#') continue;
        for (std::size_t i = 1; i < words.size(); ++i) {
            // The file names suffixes without their dot: "text/html htm HTML" registers ".htm" and
            // ".html" for text/html.
            std::string suffix = "." + words[i];
            for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            HTSetSuffix(suffix.c_str(), words[0].c_str(), "binary", 1.0f);
            ++registered;
        }
    }
    std::fclose(file);
    return registered;
}

}  // namespace

// Builds the list of converters and viewers. It only adds records, so running it again on a filled
// list would double them.
void HTFormatInit() {
    // Conversions go to the head of the list and viewers to its tail, so the built-in display of
    // HTML and plain text stands ahead of any viewer a mailcap file names for those types.
    HTSetConversion("www/mime", "*", HTMIMEConvert, 1.0f, 0.0f, 0.0f);
    HTSetConversion("text/html", "www/present", HTVarlinHTMLPresent, 1.0f, 0.0f, 0.0f);
    HTSetConversion("text/x-html", "www/present", HTVarlinHTMLPresent, 1.0f, 0.0f, 0.0f);
    HTSetConversion("application/html", "www/present", HTVarlinHTMLPresent, 1.0f, 0.0f, 0.0f);
    HTSetConversion("application/x-html", "www/present", HTVarlinHTMLPresent, 1.0f, 0.0f, 0.0f);
    HTSetConversion("text/plain", "www/present", HTPlainPresent, 1.0f, 0.0f, 0.0f);
    HTSetConversion("application/x-wais-source", "*", HTWSRCConvert, 1.0f, 0.0f, 0.0f);

    // Presentations are appended: personal entries are found before global
    // ones, and both before the built-in viewers.
    HTGuardAllocation(kUnit, "HTFormatInit", [] {
        readMailcapIfNamed(personalPath(personalTypeMap, "mailcap"));
        readMailcapIfNamed(globalTypeMap ? globalTypeMap : "");
    });
    if (HTInternalReferences)
        for (const char* type : kInternalReferenceTypes)
            HTSetPresentation(type, "varlin-internal-reference", 1.0f, 3.0f, 0.0f);
    if (useDefaultTypeMap)
        for (const Viewer& viewer : kBuiltInViewers)
            HTSetPresentation(viewer.type, viewer.command, 1.0f, 3.0f, 0.0f);
    // Whatever nobody shows is handed to the user as a file. ("*" alone is never
    // entered in the list; it is registered for symmetry with "*/*".)
    HTSetPresentation("*/*", "varlin-internal-dump", 1.0f, 3.0f, 0.0f);
    HTSetPresentation("*", "varlin-internal-dump", 1.0f, 3.0f, 0.0f);
}

// Fills the suffix table from the weakest source to the strongest, the reverse of the viewers,
// because here a later registration takes precedence.
void HTFileInit() {
    if (useDefaultExtensionMap)
        for (const SuffixGroup& group : kBuiltInSuffixes)
            for (const char* suffix : group.suffixes) HTSetSuffix(suffix, group.type, "binary", 1.0f);
    // Registered at the head: the personal file wins over the global one, and
    // both over the built-in table.
    HTGuardAllocation(kUnit, "HTFileInit", [] {
        readExtensionsIfNamed(globalExtensionMap ? globalExtensionMap : "");
        readExtensionsIfNamed(personalPath(personalExtensionMap, "mime.types"));
    });
}

// Both tables are emptied before either is filled again, since the set-up functions only add.
// Every presentation record is freed on the way, so no pointer to one may be kept across this
// call, and conversions registered elsewhere must be registered anew.
void HTReinitTypes() {
    HTFormatDeleteAll();
    HTFileDeleteAll();
    HTFormatInit();
    HTFileInit();
}

int HTReadMailcap(const char* path) { return HTLoadTypesConfigFile(path); }

int HTLoadTypesConfigFile(const char* path) {
    std::FILE* file = path ? std::fopen(path, "r") : nullptr;
    if (!file) return -1;
    HTGuardAllocation(kUnit, "HTLoadTypesConfigFile", [file] {
        // One record serves the whole file; each entry read replaces its strings and the last pair
        // is freed after the loop. What remains of an entry is its registration. The loop asks the
        // file and not the result, so a blank or malformed line does not stop the reading.
        HTMailcapEntry entry{};
        while (!std::feof(file) && !std::ferror(file)) readMailcapEntry(file, &entry);
        std::free(entry.contenttype);
        std::free(entry.command);
    });
    std::fclose(file);
    return -1;
}

int HTMailcap_readEntry(std::FILE* file, HTMailcapEntry* entry) {
    if (!file) return 0;
    return HTGuardAllocation(kUnit, "HTMailcap_readEntry", [&] { return readMailcapEntry(file, entry); });
}

// Copies the first field into a new heap string, which the caller frees, and returns where the
// next one starts, or null after the last. With "xv %s;needsterminal" the field is "xv %s" and the
// result points at "needsterminal". The text itself is not changed.
char* HTMailcap_getField(char* text, char** field) {
    if (!text) {
        if (field) *field = nullptr;
        return nullptr;
    }
    const char* rest = nullptr;
    const std::string value =
        HTGuardAllocation(kUnit, "HTMailcap_getField", [&] { return fieldOf(text, &rest); });
    if (field) *field = HTStrDup(value, kUnit, "HTMailcap_getField");
    // Turns the read-only position into the same place in the caller's writable text without a
    // cast.
    return rest ? text + (rest - text) : nullptr;
}

// Works in place and may return a pointer past leading blanks, so a caller that has to free the
// text must keep the pointer it passed in.
char* HTMailcap_cleanName(char* text) {
    if (!text) return nullptr;
    while (*text && isBlank(*text)) ++text;
    for (char* p = text; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    char* end = text + std::strlen(text);
    while (end > text && isBlank(end[-1])) *--end = '\0';
    return text;
}

int HTLoadExtensionsConfigFile(const char* path) {
    return HTGuardAllocation(kUnit, "HTLoadExtensionsConfigFile", [path] { return loadExtensions(path); });
}

// Returns true at the end of the file, the opposite sense of readLine(). Unusable arguments count
// as the end too, so a loop over the file stops.
bool HTGetLine(char* buffer, int size, std::FILE* file) {
    if (!buffer || size <= 0 || !file) return true;
    std::string line;
    const bool read = HTGuardAllocation(kUnit, "HTGetLine", [&] { return readLine(file, line); });
    // One byte is kept for the terminator: with a size of 5, "abcdef" is stored as "abcd". The
    // rest of that line is already read and is not delivered by the next call.
    const std::size_t kept = std::min(line.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, line.data(), kept);
    buffer[kept] = '\0';
    return !read;
}

// Moves the first word of `line` into `word` and shortens `line` by it: with a blank as the stop,
// "text/html htm" gives "text/html" and leaves "htm". Two delimiters in a row give an empty word.
// `word` needs room for the whole line and its terminator, and the two buffers must not overlap.
void HTGetWord(char* word, char* line, char stop, char stop2) {
    if (!word || !line) return;
    std::size_t n = 0;
    while (line[n] && line[n] != stop && line[n] != stop2) ++n;
    std::memcpy(word, line, n);
    word[n] = '\0';
    // At the end of the line there is no delimiter to skip; stepping on would pass the terminator.
    if (line[n]) ++n;  // the delimiter goes with the word
    // Source and destination overlap, which memmove() allows and memcpy() does not; the extra byte
    // carries the terminator along.
    std::memmove(line, line + n, std::strlen(line + n) + 1);
}
