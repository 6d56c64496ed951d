#include "htmlwidget/HTMLParse.h"

#include "htmlwidget/HTMLMemory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t npos = static_cast<std::size_t>(-1);

bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Names by type number; index 0 is the text run and 53 the comment, which no
// mark name can give.
const char* const MarkNames[] = {
    nullptr,  "title",     "h1",      "h2",      "h3",   "h4",   "h5",     "h6",     "a",
    "p",      "address",   "xmp",     "ul",      "ol",   "li",   "dl",     "dt",     "dd",
    "pre",    "plaintext", "listing", "isindex", "menu", "dir",  "img",    "tt",     "b",
    "i",      "em",        "strong",  "code",    "samp", "kbd",  "var",    "cite",   "blockquote",
    "strike", "input",     "form",    "hr",      "br",   "base", "select", "option", "textarea",
    "table",  "caption",   "th",      "tr",      "td",   "sup",  "sub",    "fig",    nullptr,
    "head",   "u",         "body",
};
constexpr int MarkNameCount = sizeof(MarkNames) / sizeof(MarkNames[0]);

struct Entity {
    const char* name;
    unsigned char code;
};

const Entity Entities[] = {
    {"lt", '<'},     {"LT", '<'},     {"gt", '>'},     {"GT", '>'},     {"amp", '&'},    {"AMP", '&'},
    {"quot", '"'},   {"QUOT", '"'},   {"Agrave", 192}, {"Aacute", 193}, {"Acirc", 194},  {"Atilde", 195},
    {"Auml", 196},   {"Aring", 197},  {"AElig", 198},  {"Ccedil", 199}, {"Egrave", 200}, {"Eacute", 201},
    {"Ecirc", 202},  {"Euml", 203},   {"Igrave", 204}, {"Iacute", 205}, {"Icirc", 206},  {"Iuml", 207},
    {"ETH", 208},    {"Ntilde", 209}, {"Ograve", 210}, {"Oacute", 211}, {"Ocirc", 212},  {"Otilde", 213},
    {"Ouml", 214},   {"Oslash", 216}, {"Ugrave", 217}, {"Uacute", 218}, {"Ucirc", 219},  {"Uuml", 220},
    {"Yacute", 221}, {"THORN", 222},  {"szlig", 223},  {"agrave", 224}, {"aacute", 225}, {"acirc", 226},
    {"atilde", 227}, {"auml", 228},   {"aring", 229},  {"aelig", 230},  {"ccedil", 231}, {"egrave", 232},
    {"eacute", 233}, {"ecirc", 234},  {"euml", 235},   {"igrave", 236}, {"iacute", 237}, {"icirc", 238},
    {"iuml", 239},   {"eth", 240},    {"ntilde", 241}, {"ograve", 242}, {"oacute", 243}, {"ocirc", 244},
    {"otilde", 245}, {"ouml", 246},   {"oslash", 248}, {"ugrave", 249}, {"uacute", 250}, {"ucirc", 251},
    {"uuml", 252},   {"yacute", 253}, {"thorn", 254},  {"yuml", 255},
};

// The text being parsed with what the scans learn once about its tail, so that
// no mark or comment ever rescans the rest of a large document.
struct Source {
    const char* s;
    std::size_t n;
    std::size_t last_gt;                     // position of the last ">", npos when none
    std::size_t last_quote;                  // position of the last double quote, npos when none
    std::size_t no_comment_end_from = npos;  // comment scans from here on fail
};

Source MakeSource(const char* text) {
    Source src{text, std::strlen(text), npos, npos};
    for (std::size_t i = src.n; i-- > 0;) {
        if (src.last_gt == npos && text[i] == '>') src.last_gt = i;
        if (src.last_quote == npos && text[i] == '"') src.last_quote = i;
        if (src.last_gt != npos && src.last_quote != npos) break;
    }
    return src;
}

// A "<" that opens a mark: followed by a letter, "!" or "/" and a letter, and
// with a ">" somewhere after it. Without one the "<" is text.
bool IsMarkStart(const Source& src, std::size_t p) {
    if (src.s[p] != '<' || p + 1 >= src.n) return false;
    const unsigned char c = src.s[p + 1];
    const bool opens = IsLetter(c) || c == '!' || (c == '/' && p + 2 < src.n && IsLetter(src.s[p + 2]));
    return opens && src.last_gt != npos && src.last_gt > p;
}

std::size_t FirstGreaterAfter(const Source& src, std::size_t p) {
    const void* gt = std::memchr(src.s + p, '>', src.n - p);
    return gt ? static_cast<const char*>(gt) - src.s : npos;
}

// The ">" that ends the mark opened at p. A ">" inside a double-quoted
// attribute value does not end it; when such a quote is never closed the mark
// ends at its first ">" after all.
std::size_t FindMarkEnd(const Source& src, std::size_t p) {
    std::size_t i = p + 1;
    while (i < src.n) {
        const char c = src.s[i];
        if (c == '>') return i;
        if (c != '=') {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < src.n && (IsSpace(src.s[j]) || src.s[j] == '=')) ++j;
        if (j < src.n && src.s[j] == '"') {
            if (src.last_quote == npos || src.last_quote <= j) return FirstGreaterAfter(src, p);
            const void* close = std::memchr(src.s + j + 1, '"', src.n - j - 1);
            i = static_cast<const char*>(close) - src.s + 1;
        } else {
            i = j;
        }
    }
    return FirstGreaterAfter(src, p);
}

// The ">" that ends a comment whose scan starts at `from`: "--", then any
// blanks, newlines and dashes, then ">". npos when there is none.
std::size_t FindCommentEnd(Source& src, std::size_t from) {
    if (src.no_comment_end_from != npos && from >= src.no_comment_end_from) return npos;
    std::size_t k = from;
    while (k + 1 < src.n) {
        if (src.s[k] == '-' && src.s[k + 1] == '-') {
            std::size_t j = k + 2;
            while (j < src.n && (src.s[j] == ' ' || src.s[j] == '\n' || src.s[j] == '-')) ++j;
            if (j < src.n && src.s[j] == '>') return j;
            k = j;  // every "--" inside that run would stop at the same place
            continue;
        }
        ++k;
    }
    if (src.no_comment_end_from == npos || from < src.no_comment_end_from) src.no_comment_end_from = from;
    return npos;
}

mark_up* NewRecord(int type, const char* message) {
    auto* m = static_cast<mark_up*>(HTMLZeroAllocOrReport(1, sizeof(mark_up), message));
    if (m) m->type = type;
    return m;
}

struct MarkList {
    mark_up* head = nullptr;
    mark_up* tail = nullptr;
    bool in_pre = false;
    long count = 0;
};

void AppendMark(MarkList& list, mark_up* m) {
    if (m->type == MarkText && (!m->text || !m->text[0]) && !list.in_pre) {
        std::free(m->text);
        std::free(m);
        return;
    }
    if (m->type == MarkPreformatted) list.in_pre = !m->end_tag_flag;
    ++list.count;
    m->next = nullptr;
    if (list.tail)
        list.tail->next = m;
    else
        list.head = m;
    list.tail = m;
}

// A text record of s[from, to), decoded unless `raw`. False when memory ran out.
bool AppendTextRun(MarkList& list, const Source& src, std::size_t from, std::size_t to, bool raw) {
    if (to <= from) return true;
    char* text = HTMLCopyRangeOrReport(src.s + from, to - from, "Cannot malloc space for text\n");
    if (!text) return false;
    if (!raw) DecodeEntities(text);
    mark_up* m = NewRecord(MarkText, "Cannot malloc for mark_up struct\n");
    if (!m) {
        std::free(text);
        return false;
    }
    m->text = text;
    AppendMark(list, m);
    return true;
}

// The end of the text run that starts at p: the next mark start or the end.
std::size_t ReadTextRun(const Source& src, std::size_t p) {
    while (p < src.n) {
        const void* lt = std::memchr(src.s + p, '<', src.n - p);
        if (!lt) return src.n;
        p = static_cast<const char*>(lt) - src.s;
        if (IsMarkStart(src, p)) return p;
        ++p;
    }
    return src.n;
}

struct MarkRead {
    mark_up* mark = nullptr;  // null when none could be made
    std::size_t next = npos;  // position after the mark's ">"
    bool failed = false;      // memory ran out copying the mark
};

// One mark or comment at the "<" at p, which IsMarkStart accepted.
MarkRead ReadMark(Source& src, std::size_t p) {
    MarkRead read;
    if (src.n - p >= 4 && std::memcmp(src.s + p, "<!--", 4) == 0) {
        const std::size_t end = FindCommentEnd(src, p + 1);
        if (end != npos) {
            read.mark = NewRecord(MarkComment, "Cannot malloc space for mark_up struct\n");
            if (read.mark) read.mark->end_tag_flag = 1;
            read.next = end + 1;
            return read;
        }
    }
    const std::size_t end = FindMarkEnd(src, p);
    read.next = end + 1;
    char* copy = HTMLCopyRangeOrReport(src.s + p + 1, end - p - 1, "Cannot malloc space for mark\n");
    if (!copy) {
        read.failed = true;
        return read;
    }
    DecodeEntities(copy);
    read.mark = NewRecord(MarkUnknown, "Cannot malloc space for mark_up struct\n");
    if (!read.mark) {
        std::free(copy);
        return read;
    }
    if (copy[0] == '/') {
        read.mark->type = MarkTypeOfName(copy + 1);
        read.mark->end_tag_flag = 1;
        read.mark->end = copy;
    } else {
        read.mark->type = MarkTypeOfName(copy);
        read.mark->start = copy;
    }
    return read;
}

// The end of the literal text of XMP or LISTING that starts at p: the first XMP
// or LISTING end mark (whichever opened it), or the end of the text.
std::size_t ReadLiteralText(Source& src, std::size_t p) {
    std::size_t q = p;
    while (q < src.n) {
        const std::size_t at = ReadTextRun(src, q);
        if (at >= src.n) return src.n;
        if (src.s[at + 1] != '/') {
            MarkRead read = ReadMark(src, at);
            if (read.mark) FreeMarkList(read.mark);
            q = read.next;
            continue;
        }
        const std::size_t end = FindMarkEnd(src, at);
        char* copy = HTMLCopyRangeOrReport(src.s + at + 2, end - at - 2, "Cannot malloc space for mark\n");
        const int type = copy ? (DecodeEntities(copy), MarkTypeOfName(copy)) : MarkUnknown;
        std::free(copy);
        if (type == MarkExample || type == MarkListing) return at;
        q = end + 1;
    }
    return src.n;
}

bool SkipsNewlineAfter(const mark_up* m) {
    return !m->end_tag_flag && (m->type == MarkPlainText || m->type == MarkExample ||
                                m->type == MarkListing || m->type == MarkPreformatted);
}

}  // namespace

long HTMLMarkupLimit = 4000000;

namespace {

// Ends a list that reached the limit with a record that tells the reader.
void EndAtLimit(MarkList& list) {
    const std::string notice = "[Telk Varlin stopped formatting this document here: it has more than " +
                               std::to_string(HTMLMarkupLimit) + " mark-up records.]";
    char* text = HTMLCopyRangeOrReport(notice.data(), notice.size(), "Cannot malloc space for text\n");
    mark_up* m = text ? NewRecord(MarkText, "Cannot malloc for mark_up struct\n") : nullptr;
    if (!m) {
        std::free(text);
        return;
    }
    m->text = text;
    list.in_pre = true;  // kept even where blank text would be dropped
    AppendMark(list, m);
    std::fprintf(stderr, "%s\n", notice.c_str());
}

}  // namespace

mark_up* HTMLParseMarkup(mark_up* old, const char* text) {
    FreeMarkList(old);
    if (!text || !text[0]) return nullptr;
    Source src = MakeSource(text);
    MarkList list;
    const mark_up* last_mark = nullptr;
    std::size_t pos = 0;
    while (pos < src.n) {
        if (HTMLMarkupLimit > 0 && list.count >= HTMLMarkupLimit - 1) {
            EndAtLimit(list);
            break;
        }
        const bool plain = last_mark && !last_mark->end_tag_flag && last_mark->type == MarkPlainText;
        const bool literal = last_mark && !last_mark->end_tag_flag &&
                             (last_mark->type == MarkExample || last_mark->type == MarkListing);
        const std::size_t run_end = plain     ? src.n
                                    : literal ? ReadLiteralText(src, pos)
                                              : ReadTextRun(src, pos);
        if (!AppendTextRun(list, src, pos, run_end, plain)) {
            if (!plain) std::fprintf(stderr, "error parsing text, bailing out\n");
            return list.head;
        }
        pos = run_end;
        if (pos >= src.n) break;
        MarkRead read = ReadMark(src, pos);
        if (read.failed) {
            std::fprintf(stderr, "error parsing mark, bailing out\n");
            return list.head;
        }
        if (!read.mark) {  // no record: the "<" is dropped and the rest read as text
            ++pos;
            continue;
        }
        AppendMark(list, read.mark);
        last_mark = read.mark;
        pos = read.next;
        if (SkipsNewlineAfter(read.mark) && pos < src.n && src.s[pos] == '\n') ++pos;
    }
    return list.head;
}

void FreeMarkList(mark_up* list) {
    while (list) {
        mark_up* next = list->next;
        std::free(list->start);
        std::free(list->text);
        std::free(list->end);
        std::free(list);
        list = next;
    }
}

int MarkTypeOfName(const char* mark_text) {
    if (!mark_text) return MarkText;
    std::size_t len = 0;
    while (mark_text[len] && !IsSpace(mark_text[len])) ++len;
    if (len == 0 || len > 10) return MarkUnknown;
    char name[11];
    for (std::size_t i = 0; i < len; ++i) name[i] = static_cast<char>(Lower(mark_text[i]));
    const std::string_view wanted(name, len);
    for (int type = 1; type < MarkNameCount; ++type)
        if (MarkNames[type] && wanted == MarkNames[type]) return type;
    return MarkUnknown;
}

int NoCaseEqual(const char* a, const char* b) {
    if (!a || !b) return 0;
    for (;; ++a, ++b) {
        if (Lower(*a) != Lower(*b)) return 0;
        if (!*a) return 1;
    }
}

int NoCaseEqualPrefix(const char* a, const char* b, int n) {
    if (!a || !b) return 0;
    for (int i = 0; i < n; ++i) {
        if (Lower(a[i]) != Lower(b[i])) return 0;
        if (!a[i]) return 1;
    }
    return 1;
}

void SqueezeBlanks(char* text) {
    if (!text) return;
    char* w = text;
    const char* r = text;
    while (*r && IsSpace(*r)) ++r;
    bool blank = false;
    for (; *r; ++r) {
        if (IsSpace(*r)) {
            blank = true;
            continue;
        }
        if (blank) *w++ = ' ';
        blank = false;
        *w++ = *r;
    }
    *w = '\0';
}

namespace {

// The character of the entity at text[r] ("&" and a letter or "#"), 0 when it
// has none; `matched_end` receives the position after the part that matched.
// Numbers are read as plain decimal digits and must lie in 1..255; anything
// else stays as written.
unsigned char EntityCharacter(const char* text, std::size_t r, std::size_t& matched_end) {
    if (text[r + 1] == '#') {
        std::size_t d = r + 2;
        unsigned value = 0;
        while (IsDigit(text[d])) {
            if (value <= 255) value = value * 10 + (text[d] - '0');
            ++d;
        }
        if (d == r + 2 || value < 1 || value > 255) return 0;
        matched_end = d;
        return static_cast<unsigned char>(value);
    }
    for (const Entity& e : Entities) {
        const std::size_t len = std::strlen(e.name);
        if (std::strncmp(text + r + 1, e.name, len) == 0) {
            matched_end = r + 1 + len;
            return e.code;
        }
    }
    return 0;
}

}  // namespace

void DecodeEntities(char* text) {
    if (!text) return;
    const char* first = std::strchr(text, '&');
    if (!first) return;
    std::size_t r = first - text, w = r;
    // Where the candidate that the last entity looked at ended: the ";", white
    // space or end of string it ran to. Bytes from the read position on are never
    // written, so a later entity that starts before that place ends there too, and
    // a text of many "&" without ";" is scanned once, not once per "&".
    std::size_t stop = 0;
    while (text[r]) {
        const unsigned char next = text[r + 1];
        if (text[r] != '&' || !(IsLetter(next) || next == '#')) {
            text[w++] = text[r++];
            continue;
        }
        std::size_t matched_end = 0;
        const unsigned char ch = EntityCharacter(text, r, matched_end);
        if (!ch) {
            text[w++] = text[r++];
            continue;
        }
        if (stop < matched_end) {
            stop = matched_end;
            while (text[stop] && text[stop] != ';' && !IsSpace(text[stop])) ++stop;
        }
        const std::size_t candidate_end = stop;
        text[w++] = static_cast<char>(ch);
        if (text[candidate_end] == ';')
            r = candidate_end + 1;
        else if (text[candidate_end])
            r = candidate_end;
        else
            r = matched_end;
    }
    text[w] = '\0';
}

namespace {

// One attribute of a mark text from `cursor`: its name and its value (null when
// none); the cursor moves past it.
struct Attribute {
    std::string_view name;
    char* value = nullptr;
};

Attribute ScanAttribute(const char*& cursor) {
    Attribute a;
    while (*cursor && IsSpace(*cursor)) ++cursor;
    const char* name = cursor;
    while (*cursor && !IsSpace(*cursor) && *cursor != '=') ++cursor;
    a.name = std::string_view(name, cursor - name);
    if (!*cursor) return a;
    const char* after_name = cursor;
    bool equals = false;
    while (*cursor && (IsSpace(*cursor) || *cursor == '=')) {
        equals |= *cursor == '=';
        ++cursor;
    }
    const char* value = nullptr;
    std::size_t length = 0;
    if (!equals) {
        cursor = after_name;
        value = "1";
        length = 1;
    } else if (*cursor == '"') {
        value = ++cursor;
        while (*cursor && *cursor != '"') ++cursor;
        length = cursor - value;
        if (*cursor) ++cursor;
    } else {
        value = cursor;
        while (*cursor && !IsSpace(*cursor)) ++cursor;
        length = cursor - value;
    }
    a.value = HTMLCopyRangeOrReport(value, length, "can't malloc space for tag value\n");
    return a;
}

bool NoCaseEqualView(std::string_view a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size(); ++i)
        if (!b[i] || Lower(a[i]) != Lower(b[i])) return false;
    return b[i] == '\0';
}

}  // namespace

char* MarkAttributeValue(const char* mark_text, const char* mark_name, const char* attribute) {
    if (!mark_text || !mark_name || !attribute) return nullptr;
    const char* cursor = mark_text;
    for (std::size_t i = std::strlen(mark_name); i > 0 && *cursor; --i) ++cursor;
    while (*cursor) {
        Attribute a = ScanAttribute(cursor);
        if (NoCaseEqualView(a.name, attribute)) {
            if (a.value) return a.value;
            return HTMLCopyRangeOrReport("", 0, "can't malloc space for tag value\n");
        }
        std::free(a.value);
    }
    return nullptr;
}
