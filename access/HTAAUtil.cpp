/*
 * Turns scheme and method names into values and back, matches paths against templates, splits
 * argument lists and hands out header lines one at a time. The line reader is a single static
 * object shared by its functions. HTAA_setupReader has to come first, then HTAA_getUnfoldedLine
 * until it gives null or an empty line, and finally HTAA_takeReaderBytes. That last call recovers
 * what was read from the socket, so the rest of the reply is not lost to whoever handles it next.
 */
#include "access/HTAAUtil.h"

#include "access/HTAccess.h"
#include "access/HTString.h"
#include "access/HTTCP.h"
#include "access/HTUtils.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr const char* kUnit = "HTAAUtil.cpp";

// `written` is the spelling given out by HTAAScheme_name, and `read` is the prefix HTAAScheme_enum
// looks for.
struct SchemeName {
    HTAAScheme scheme;
    const char* written;
    const char* read;
};
// No `read` text is the beginning of another, so the order of the rows does not affect the prefix
// search.
constexpr SchemeName kSchemes[] = {
    {HTAAScheme::None, "None", "NONE"},
    {HTAAScheme::Basic, "Basic", "BASIC"},
    {HTAAScheme::Pubkey, "Pubkey", "PUBKEY"},
    {HTAAScheme::KerberosV4, "KerberosV4", "KERBEROSV4"},
    {HTAAScheme::KerberosV5, "KerberosV5", "KERBEROSV5"},
};

bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's text, which has to outlive it. Text made only of blanks
// gives an empty view.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlankOrTab(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlankOrTab(text.back())) text.remove_suffix(1);
    return text;
}

// The header-line reader: what it was primed with plus what it read since.
constexpr std::size_t kReadChunk = 16384;
// A reply's header lines end long before this; past it the reader stops reading.
constexpr std::size_t kMostReaderBytes = 1 << 20;
// `position` is the next unread byte. Bytes already handed out as lines stay in the buffer,
// because HTAA_takeReaderBytes has to return them too.
struct Reader {
    std::string buffer;
    std::size_t position = 0;
    std::size_t primed = 0;  // bytes given at the set-up; the rest came from the socket
    int socket = -1;
    bool ready = false;
    bool interrupted = false;
} reader;

// Reads more from the socket onto the buffer; false when nothing more comes.
bool readMore() {
    // The limit is checked before a read, so the buffer can pass it by part of a chunk: 1048575
    // bytes held plus 16384 read make 1064959.
    if (reader.socket < 0 || reader.buffer.size() >= kMostReaderBytes) return false;
    const std::size_t had = reader.buffer.size();
    reader.buffer.resize(had + kReadChunk);
    const ssize_t got = HTDoRead(reader.socket, reader.buffer.data() + had, kReadChunk);
    // Cuts the buffer back to the bytes that really arrived. After an error or the end of the data
    // it has its former size again.
    reader.buffer.resize(had + (got > 0 ? static_cast<std::size_t>(got) : 0));
    if (got == HT_INTERRUPTED) reader.interrupted = true;
    if (got <= 0) {
        // Forgets the socket without closing it, so later calls return false at once instead of
        // reading again.
        reader.socket = -1;
        return false;
    }
    return true;
}

}  // namespace

HTAAScheme HTAAScheme_enum(const char* name) {
    if (!name) return HTAAScheme::Unknown;
    // Only the length of the table entry is compared, so "basic realm=..." gives Basic without the
    // word being cut out first.
    for (const auto& entry : kSchemes)
        if (HTStrNCaseComp(name, entry.read, static_cast<int>(std::strlen(entry.read))) == 0)
            return entry.scheme;
    return HTAAScheme::Unknown;
}

const char* HTAAScheme_name(HTAAScheme scheme) {
    if (scheme == HTAAScheme::Unknown) return "UNKNOWN";
    for (const auto& entry : kSchemes)
        if (entry.scheme == scheme) return entry.written;
    return "THIS-IS-A-BUG";
}

HTAAMethod HTAAMethod_enum(const char* name) {
    if (!name) return HTAAMethod::Unknown;
    if (HTStrCaseComp(name, "GET") == 0) return HTAAMethod::Get;
    if (HTStrCaseComp(name, "PUT") == 0) return HTAAMethod::Put;
    return HTAAMethod::Unknown;
}

const char* HTAAMethod_name(HTAAMethod method) {
    switch (method) {
        case HTAAMethod::Unknown:
            return "UNKNOWN";
        case HTAAMethod::Get:
            return "GET";
        case HTAAMethod::Put:
            return "PUT";
    }
    return "THIS-IS-A-BUG";
}

// A list entry that is neither GET nor PUT counts as Unknown, so asking for Unknown finds such an
// entry.
bool HTAAMethod_inList(HTAAMethod method, HTList* list) {
    for (void* object : HTListObjects{list})
        if (HTAAMethod_enum(static_cast<const char*>(object)) == method) return true;
    return false;
}

bool HTAA_templateMatch(const char* tmplate, const char* path) {
    if (!tmplate || !path) return false;
    const char* t = tmplate;
    const char* p = path;
    while (*t && *t == *p) {
        ++t;
        ++p;
    }
    if (!*t && !*p) return true;
    // The texts differ and the template has no star at that point: "docs/" does not cover
    // "docs/a".
    if (*t != '*') return false;
    const std::string_view rest(t + 1);
    const std::string_view left(p);
    return left.size() >= rest.size() && left.substr(left.size() - rest.size()) == rest;
}

char* make_template(const char* path) {
    std::string result;
    if (path) {
        const std::string_view text(path);
        if (const auto slash = text.rfind('/'); slash != std::string_view::npos)
            result = text.substr(0, slash + 1);
    }
    result += '*';
    return HTStrDup(result, kUnit, "make_template");
}

HTAssocList* HTAA_parseArgList(const char* text) {
    HTAssocList* list = HTAssocList_new();
    if (!text) return list;
    const std::string_view all(text);
    std::size_t at = 0;
    int item = 0;
    while (at < all.size()) {
        // One item: up to the next comma outside double quotes.
        std::size_t end = at;
        // Commas between double quotes do not end the item, so realm="a, b" stays whole.
        bool quoted = false;
        for (; end < all.size() && (quoted || all[end] != ','); ++end)
            if (all[end] == '"') quoted = !quoted;
        const std::string_view whole = trimmed(all.substr(at, end - at));
        // Steps over the comma. For the last item this goes past the end of the text and stops the
        // loop.
        at = end + 1;
        // Empty items are dropped before they are counted: in "a,,b" the second name is "2".
        if (whole.empty()) continue;
        ++item;
        std::string name;
        std::string_view value = whole;
        // An equals sign separates a name only when something stands before it and no quote does.
        // The item "x=y" written in quotes is therefore a value named by its position.
        if (const auto equals = whole.find('=');
            equals != std::string_view::npos && equals > 0 &&
            whole.substr(0, equals).find('"') == std::string_view::npos) {
            name = trimmed(whole.substr(0, equals));
            value = trimmed(whole.substr(equals + 1));
        } else {
            name = std::to_string(item);
        }
        // Text after the closing quote is dropped. If that quote is missing, the value runs to the
        // end of the item.
        if (!value.empty() && value.front() == '"') {
            value.remove_prefix(1);
            if (const auto close = value.find('"'); close != std::string_view::npos)
                value = value.substr(0, close);
        }
        HTAssoc_add(list, name.c_str(), std::string(value).c_str());
    }
    return list;
}

// Starting afresh discards anything a previous reply left behind. The bytes are copied, so the
// caller's buffer is not needed afterwards.
void HTAA_setupReader(const char* start_of_headers, int length, int soc) {
    reader = Reader{};
    if (start_of_headers && length > 0)
        reader.buffer.assign(start_of_headers, static_cast<std::size_t>(length));
    reader.primed = reader.buffer.size();
    reader.socket = soc;
    reader.ready = true;
}

char* HTAA_getUnfoldedLine() {
    if (!reader.ready) {
        std::fprintf(stderr, "%s %s\n", "HTAA_getUnfoldedLine: buffer not initialized",
                     "with function HTAA_setupReader()");
        return nullptr;
    }
    return HTGuardAllocation(kUnit, "HTAA_getUnfoldedLine", [&]() -> char* {
        std::string line;
        bool any = false;
        for (;;) {
            // One physical line, read on until its line feed or the end of the data.
            std::size_t newline;
            // Reading appends to the buffer and leaves `position` valid, so the search simply
            // starts again from the same place.
            while ((newline = reader.buffer.find('\n', reader.position)) == std::string::npos)
                if (!readMore()) break;
            if (newline == std::string::npos) {
                // The data ended inside a line: what there is makes the last line;
                // with nothing at all, the reader is spent.
                if (reader.position < reader.buffer.size()) {
                    line.append(reader.buffer, reader.position);
                    reader.position = reader.buffer.size();
                    any = true;
                }
                // Marks the reader as spent: another call without a new set-up prints the message
                // above and returns null.
                if (!any) reader.ready = false;
                break;
            }
            std::size_t end = newline;
            if (end > reader.position && reader.buffer[end - 1] == '\r') --end;
            const bool empty = end == reader.position;
            line.append(reader.buffer, reader.position, end - reader.position);
            reader.position = newline + 1;
            any = true;
            // An empty line ends the headers: nothing after it is looked at.
            if (empty && line.empty()) break;
            // Looks one byte ahead, reading from the socket if need be, since only the next line's
            // first character tells whether this one continues.
            if (reader.position >= reader.buffer.size() && !readMore()) break;
            // A blank or tab continues the line and is kept as the separator: "Basic" followed by
            // a line " realm=x" gives "Basic realm=x".
            if (!isBlankOrTab(reader.buffer[reader.position])) break;
        }
        if (!any) return nullptr;
        return HTStrDup(line, kUnit, "HTAA_getUnfoldedLine");
    });
}

std::string HTAA_takeReaderBytes(bool* interrupted) {
    if (interrupted) *interrupted = reader.interrupted;
    // With 100 bytes primed and one full chunk read, the buffer holds 16484 bytes and the last
    // 16384 are returned, including any already handed out as lines.
    std::string rest =
        reader.buffer.size() > reader.primed ? reader.buffer.substr(reader.primed) : std::string();
    reader = Reader{};
    return rest;
}
