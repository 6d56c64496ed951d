#include "htmlwidget/core/HTMLParse.h"

#include "htmlwidget/core/HTMLMemory.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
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

// ---------------------------------------------------------------------------
// Mark names. A name of up to eight bytes, lower-cased, packed into one word
// (first byte lowest) is looked up in a table of slots; the two longer names are
// compared whole. No name holds a NUL, so names of different lengths never
// pack alike.

constexpr std::uint64_t Pack(std::string_view name) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < name.size(); ++i)
        key |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
    return key;
}

// Names by type number; index 0 is the text run and 53 the comment, which no
// mark name can give.
constexpr std::string_view MarkNames[] = {
    {},       "title",     "h1",      "h2",      "h3",   "h4",   "h5",     "h6",     "a",
    "p",      "address",   "xmp",     "ul",      "ol",   "li",   "dl",     "dt",     "dd",
    "pre",    "plaintext", "listing", "isindex", "menu", "dir",  "img",    "tt",     "b",
    "i",      "em",        "strong",  "code",    "samp", "kbd",  "var",    "cite",   "blockquote",
    "strike", "input",     "form",    "hr",      "br",   "base", "select", "option", "textarea",
    "table",  "caption",   "th",      "tr",      "td",   "sup",  "sub",    "fig",    {},
    "head",   "u",         "body",
};
constexpr int MarkNameCount = sizeof(MarkNames) / sizeof(MarkNames[0]);
static_assert(MarkNameCount == MarkBody + 1);

// The names of up to eight bytes, placed by a multiplicative hash of their
// packed form into 128 slots, no two in one slot (the build fails otherwise).
constexpr std::uint64_t NameHashFactor = 0xf65d2ebb4cfdb27fULL;
constexpr unsigned NameSlot(std::uint64_t key) { return static_cast<unsigned>((key * NameHashFactor) >> 57); }

struct NameSlots {
    std::array<std::uint64_t, 128> key{};
    std::array<signed char, 128> type{};
};

constexpr NameSlots MakeNameSlots() {
    NameSlots slots;
    for (auto& t : slots.type) t = MarkUnknown;
    for (int type = 1; type < MarkNameCount; ++type) {
        const std::string_view name = MarkNames[type];
        if (name.empty() || name.size() > 8) continue;
        const unsigned slot = NameSlot(Pack(name));
        if (slots.key[slot] != 0) throw "two mark names share a slot";
        slots.key[slot] = Pack(name);
        slots.type[slot] = static_cast<signed char>(type);
    }
    return slots;
}

constexpr NameSlots MarkNameSlots = MakeNameSlots();

int TypeOfPackedName(std::uint64_t key) {
    const unsigned slot = NameSlot(key);
    return MarkNameSlots.key[slot] == key ? MarkNameSlots.type[slot] : static_cast<int>(MarkUnknown);
}

// The type of the mark name at s: the bytes up to the first white space, a NUL
// or `limit` bytes, compared caseless.
int TypeOfName(const char* s, std::size_t limit) {
    constexpr std::size_t longest = 10;  // "blockquote"
    char name[longest];
    std::uint64_t key = 0;
    std::size_t len = 0;
    for (; len < limit && s[len] && !IsSpace(s[len]); ++len) {
        if (len == longest) return MarkUnknown;
        const unsigned char c = Lower(s[len]);
        name[len] = static_cast<char>(c);
        if (len < 8) key |= std::uint64_t{c} << (8 * len);
    }
    if (len == 0) return MarkUnknown;
    if (len <= 8) return TypeOfPackedName(key);
    const std::string_view wanted(name, len);
    if (wanted == MarkNames[MarkPlainText]) return MarkPlainText;
    if (wanted == MarkNames[MarkBlockquote]) return MarkBlockquote;
    return MarkUnknown;
}

// ---------------------------------------------------------------------------
// Entities, found by their first letter: every name of the table that begins
// with a letter lies in one range of the table sorted by first letter. No name
// is the beginning of another, so at most one name matches.

struct Entity {
    std::string_view name;
    unsigned char code;
};

constexpr Entity Entities[] = {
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
constexpr std::size_t EntityCount = sizeof(Entities) / sizeof(Entities[0]);

// The entities in order of their first byte, and where each first byte's run
// begins: those of byte c are sorted[first[c]] up to sorted[first[c + 1]].
struct EntityIndex {
    std::array<Entity, EntityCount> sorted{};
    std::array<unsigned char, 257> first{};
};

constexpr EntityIndex MakeEntityIndex() {
    EntityIndex index;
    std::size_t k = 0;
    for (int c = 0; c < 256; ++c) {
        index.first[c] = static_cast<unsigned char>(k);
        for (const Entity& e : Entities)
            if (static_cast<unsigned char>(e.name[0]) == c) index.sorted[k++] = e;
    }
    index.first[256] = static_cast<unsigned char>(k);
    return index;
}

constexpr EntityIndex EntitiesByFirstByte = MakeEntityIndex();
static_assert(EntityCount < 256);

// The character of the entity at text[r] ("&" and a letter or "#"), 0 when it
// has none; `matched_end` receives the position after the part that matched.
// Numbers are read as plain decimal digits and must lie in 1..255; anything
// else stays as written. The text ends with a NUL, which no name holds, so no
// comparison reads past it.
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
    const char* name = text + r + 1;
    const unsigned char c = name[0];
    for (std::size_t k = EntitiesByFirstByte.first[c]; k < EntitiesByFirstByte.first[c + 1]; ++k) {
        const std::string_view e = EntitiesByFirstByte.sorted[k].name;
        std::size_t i = 1;
        while (i < e.size() && name[i] == e[i]) ++i;
        if (i == e.size()) {
            matched_end = r + 1 + e.size();
            return EntitiesByFirstByte.sorted[k].code;
        }
    }
    return 0;
}

// Decodes the entities of the NUL-terminated `text` in place from its first
// "&" at `r`; returns the decoded length.
std::size_t DecodeFrom(char* text, std::size_t r) {
    std::size_t w = r;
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
    return w;
}

// Decodes the `n` bytes of the NUL-terminated `text`; returns the new length.
std::size_t DecodeLength(char* text, std::size_t n) {
    const void* amp = std::memchr(text, '&', n);
    return amp ? DecodeFrom(text, static_cast<const char*>(amp) - text) : n;
}

// ---------------------------------------------------------------------------
// Scanning the document.

// The bytes at which a scan of text stops to look: "<", "&" and the NUL at the
// end of the text.
constexpr std::array<bool, 256> MakeStopsText() {
    std::array<bool, 256> stops{};
    stops['<'] = stops['&'] = stops[0] = true;
    return stops;
}
constexpr std::array<bool, 256> StopsText = MakeStopsText();

// Whether any of the eight bytes of `word` is `c`.
constexpr std::uint64_t EveryByte = 0x0101010101010101ULL;
bool HoldsByte(std::uint64_t word, unsigned char c) {
    const std::uint64_t x = word ^ (EveryByte * c);
    return ((x - EveryByte) & ~x & (EveryByte << 7)) != 0;
}

// The first position from i, in steps of eight bytes, whose eight bytes hold
// one of `Bytes`, or the last such step that still lies inside the n bytes of
// s; from there a byte by byte scan takes over.
template <unsigned char... Bytes>
std::size_t SkipPlainWords(const char* s, std::size_t i, std::size_t n) {
    for (std::uint64_t word; i + 8 <= n; i += 8) {
        std::memcpy(&word, s + i, 8);
        if ((HoldsByte(word, Bytes) || ...)) break;
    }
    return i;
}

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
    if (const void* gt = memrchr(text, '>', src.n)) src.last_gt = static_cast<const char*>(gt) - text;
    if (const void* quote = memrchr(text, '"', src.n))
        src.last_quote = static_cast<const char*>(quote) - text;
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
// ends at its first ">" after all. `ampersand` is set when the mark text may
// hold an "&" (always, in that last case).
std::size_t FindMarkEnd(const Source& src, std::size_t p, bool& ampersand) {
    const char* s = src.s;
    bool amp = false;  // kept here, not through the reference, while the loop runs
    std::size_t i = p + 1;
    while (true) {
        i = SkipPlainWords<'>', '=', '&'>(s, i, src.n);
        while (i < src.n && s[i] != '>' && s[i] != '=' && s[i] != '&') ++i;
        if (i >= src.n) break;
        if (s[i] == '>') {
            ampersand |= amp;
            return i;
        }
        if (s[i] == '&') {
            amp = true;
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < src.n && (IsSpace(s[j]) || s[j] == '=')) ++j;
        if (j >= src.n || s[j] != '"') {
            i = j;
            continue;
        }
        if (src.last_quote == npos || src.last_quote <= j) break;
        // The value runs to the next quote, which lies ahead since the last one does.
        for (i = j + 1;; ++i) {
            i = SkipPlainWords<'"', '&'>(s, i, src.n);
            while (s[i] != '"' && s[i] != '&') ++i;
            if (s[i] == '"') break;
            amp = true;
        }
        ++i;
    }
    ampersand = true;
    return FirstGreaterAfter(src, p);
}

// The ">" that ends a comment whose scan starts at `from`: "--", then any
// blanks, newlines and dashes, then ">". npos when there is none.
std::size_t FindCommentEnd(Source& src, std::size_t from) {
    if (src.no_comment_end_from != npos && from >= src.no_comment_end_from) return npos;
    std::size_t k = from;
    while (k + 1 < src.n) {
        const void* dash = std::memchr(src.s + k, '-', src.n - 1 - k);
        if (!dash) break;
        k = static_cast<const char*>(dash) - src.s;
        if (src.s[k + 1] == '-') {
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

bool IsCommentOpen(const Source& src, std::size_t p) {
    return src.n - p >= 4 && std::memcmp(src.s + p, "<!--", 4) == 0;
}

// The first "<" or "&" from p, or the end of the text; `ampersand` is set when
// an "&" lies before the "<" found. Most runs are short and are read eight bytes
// at a time; once a run is long, the library's searches take over.
std::size_t NextTextStop(const Source& src, std::size_t p, bool& ampersand) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(src.s);
    const std::size_t near = src.n - p > 64 ? p + 64 : src.n;
    p = SkipPlainWords<'<', '&'>(src.s, p, near);
    if (p + 8 > near && near < src.n) {
        const void* lt = std::memchr(s + p, '<', src.n - p);
        const std::size_t to = lt ? static_cast<const unsigned char*>(lt) - s : src.n;
        if (std::memchr(s + p, '&', to - p)) ampersand = true;
        return to;
    }
    while (!StopsText[s[p]]) ++p;  // the text ends with a NUL, which stops the scan too
    return p;
}

// The end of the text run that starts at p: the next mark start or the end.
// `ampersand` is set when the run holds an "&".
std::size_t ReadTextRun(const Source& src, std::size_t p, bool& ampersand) {
    for (;; ++p) {
        p = NextTextStop(src, p, ampersand);
        if (src.s[p] == '&')
            ampersand = true;
        else if (p >= src.n)
            return src.n;
        else if (IsMarkStart(src, p))
            return p;
    }
}

// The type of a mark whose text (between "<" and ">") is s[0, n), as its
// record would have it: taken from the decoded text. Only a name with an "&"
// before its first white space needs decoding; none of the text after that
// changes the name.
int TypeOfMarkText(const char* s, std::size_t n) {
    std::size_t name = 0;
    while (name < n && !IsSpace(s[name]) && s[name] != '&') ++name;
    if (name == n || s[name] != '&') return TypeOfName(s, name);
    char* copy = HTMLCopyRangeOrReport(s, n, "Cannot malloc space for mark\n");
    if (!copy) return MarkUnknown;
    DecodeLength(copy, n);
    const int type = TypeOfName(copy, n);
    std::free(copy);
    return type;
}

// The end of the literal text of XMP or LISTING that starts at p: the first XMP
// or LISTING end mark (whichever opened it), or the end of the text. Every other
// mark, comments included, is stepped over whole.
std::size_t ReadLiteralText(Source& src, std::size_t p) {
    std::size_t q = p;
    while (q < src.n) {
        bool ampersand = false;
        const std::size_t at = ReadTextRun(src, q, ampersand);
        if (at >= src.n) return src.n;
        if (src.s[at + 1] != '/') {
            const std::size_t comment_end = IsCommentOpen(src, at) ? FindCommentEnd(src, at + 1) : npos;
            q = (comment_end != npos ? comment_end : FindMarkEnd(src, at, ampersand)) + 1;
            continue;
        }
        const std::size_t end = FindMarkEnd(src, at, ampersand);
        const int type = TypeOfMarkText(src.s + at + 2, end - at - 2);
        if (type == MarkExample || type == MarkListing) return at;
        q = end + 1;
    }
    return src.n;
}

// ---------------------------------------------------------------------------
// The records of one list and their strings live in blocks that the list owns.
// The first block begins with its header and then the list's first record, so
// that FreeMarkList finds every block from the head of the list.

struct Block {
    Block* next;
    std::size_t size;  // bytes of the block, header included
};

constexpr std::size_t Align = alignof(mark_up) > alignof(Block) ? alignof(mark_up) : alignof(Block);
constexpr std::size_t RoundUp(std::size_t n) { return (n + Align - 1) & ~(Align - 1); }
constexpr std::size_t HeaderSize = RoundUp(sizeof(Block));
constexpr std::size_t RecordSize = RoundUp(sizeof(mark_up));
static_assert(sizeof(void*) != 8 || RecordSize == 16, "a mark-up record is two ints and a pointer");
constexpr std::size_t SmallestBlock = 1024;
constexpr std::size_t LargestBlock = 64 * 1024;

mark_up* FirstRecordOf(Block* block) {
    return reinterpret_cast<mark_up*>(reinterpret_cast<char*>(block) + HeaderSize);
}

Block* BlockOfFirstRecord(mark_up* head) {
    return reinterpret_cast<Block*>(reinterpret_cast<char*>(head) - HeaderSize);
}

void FreeBlocks(Block* block) {
    while (block) {
        Block* next = block->next;
        std::free(block);
        block = next;
    }
}

// The blocks of lists freed since the last parse, up to SpareLimit bytes: the
// next parse fills them again instead of memory the system must hand out anew
// (a new document shown in place of another reuses the blocks of the one it
// replaces), and gives back those it did not need when it ends. While spare, a
// block's contents are poisoned for the address sanitizer, so a record read
// after its list was freed is still caught.
constexpr std::size_t SpareLimit = 64 * 1024 * 1024;

#if defined(__SANITIZE_ADDRESS__)
#define VARLIN_PARSE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARLIN_PARSE_ASAN 1
#endif
#endif

#ifdef VARLIN_PARSE_ASAN
extern "C" void __asan_poison_memory_region(void const volatile* addr, std::size_t size);
extern "C" void __asan_unpoison_memory_region(void const volatile* addr, std::size_t size);
void Poison(Block* b) {
    __asan_poison_memory_region(reinterpret_cast<char*>(b) + HeaderSize, b->size - HeaderSize);
}
void Unpoison(Block* b) {
    __asan_unpoison_memory_region(reinterpret_cast<char*>(b) + HeaderSize, b->size - HeaderSize);
}
#else
void Poison(Block*) {}
void Unpoison(Block*) {}
#endif

struct SpareBlocks {
    Block* head = nullptr;
    std::size_t bytes = 0;

    void keep(Block* block) {
        while (block) {
            Block* next = block->next;
            if (bytes + block->size <= SpareLimit) {
                Poison(block);
                block->next = head;
                head = block;
                bytes += block->size;
            } else {
                std::free(block);
            }
            block = next;
        }
    }

    // A spare block of at least `size` bytes and at most four times that (a
    // small list does not hold a large block), taken out; null when there is
    // none. Most blocks have the largest planned size, so the first that fits
    // is as good as any.
    Block* take(std::size_t size) {
        Block** fit = &head;
        while (*fit && ((*fit)->size < size || (*fit)->size / 4 > size)) fit = &(*fit)->next;
        if (!*fit) return nullptr;
        Block* block = *fit;
        *fit = block->next;
        bytes -= block->size;
        Unpoison(block);
        return block;
    }

    void release() {
        for (Block* b = head; b; b = b->next) Unpoison(b);
        FreeBlocks(head);
        head = nullptr;
        bytes = 0;
    }

    ~SpareBlocks() { release(); }
};

SpareBlocks Spare;

// Counts the lists made and freed (MarkListGeneration).
std::uint64_t Generation = 0;

class Arena {
public:
    explicit Arena(std::size_t text_length) : planned_(Clamp(text_length * 2)) {}

    // A record, and a string of `string_size` bytes (none when 0) that may lie
    // elsewhere; false (after `message`) when memory ran out. Records fill a
    // block from its front, in order; strings fill it from its end, packed
    // without gaps. A record and string too large for the blocks planned get a
    // block of their own, while the current one goes on being filled. Behind
    // every record the room of one more is kept, for the next record or the
    // link that leads to it.
    bool allocate(std::size_t string_size, char*& record, char*& string, const char* message) {
        const std::size_t size = 2 * RecordSize + string_size;
        if (static_cast<std::size_t>(top_ - cur_) < size) {
            if (first_ && size > planned_ / 2) {
                Block* block = newBlock(HeaderSize + size, message);
                if (!block) return false;
                cur_ += RecordSize;  // the place kept there now holds the link to this record
                record = reinterpret_cast<char*>(block) + HeaderSize;
                string = string_size ? record + 2 * RecordSize : nullptr;
                last_string_ = nullptr;
                return true;
            }
            const std::size_t wanted = HeaderSize + size;
            Block* block = newBlock(planned_ > wanted ? planned_ : wanted, message);
            if (!block) return false;
            cur_ = reinterpret_cast<char*>(block) + HeaderSize;
            top_ = reinterpret_cast<char*>(block) + block->size;
        }
        record = cur_;
        cur_ += RecordSize;
        top_ -= string_size;
        string = string_size ? top_ : nullptr;
        last_string_ = string;
        return true;
    }

    // The last string, of `size` bytes at `string`, needs only its first `used`
    // now: when it lies at the end of the block being filled it moves up against
    // the strings after it and gives back the rest. Returns where it is.
    char* shrinkLastString(char* string, std::size_t size, std::size_t used) {
        if (string != last_string_) return string;
        char* moved = string + (size - used);
        std::memmove(moved, string, used);
        top_ = last_string_ = moved;
        return moved;
    }

    Block* release() {
        Block* first = first_;
        first_ = nullptr;
        return first;
    }
    ~Arena() { FreeBlocks(first_); }

    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

private:
    static std::size_t Clamp(std::size_t n) {
        return n < SmallestBlock ? SmallestBlock : n > LargestBlock ? LargestBlock : n;
    }

    // A new block of `bytes`, the first or linked behind the first.
    Block* newBlock(std::size_t bytes, const char* message) {
        Block* block = Spare.take(bytes);
        if (!block) {
            block = static_cast<Block*>(HTMLAllocOrReport(bytes, message));
            if (!block) return nullptr;
            block->size = bytes;
        }
        if (first_) {
            block->next = first_->next;
            first_->next = block;
        } else {
            block->next = nullptr;
            first_ = block;
        }
        total_ += block->size;
        planned_ = Clamp(total_);
        return block;
    }

    Block* first_ = nullptr;
    char* cur_ = nullptr;          // the next record of the block being filled
    char* top_ = nullptr;          // the strings of that block begin here
    char* last_string_ = nullptr;  // the last string placed at top_
    std::size_t total_ = 0;
    std::size_t planned_;
};

enum class Field { None, Start, Text, End };

struct MarkList {
    explicit MarkList(std::size_t text_length) : arena(text_length) {}

    mark_up* head = nullptr;
    mark_up* tail = nullptr;
    bool in_pre = false;
    long count = 0;
    Arena arena;

    // Appends a record whose `field` holds the n bytes at s (decoded when
    // `decode`: they may hold an "&"), and returns it; null, after `message`, when memory ran out. The
    // first record made is the first of the list, right behind the first
    // block's header. A text record without text is dropped (null), except
    // inside PRE.
    mark_up* append(int type, int end_tag_flag, Field field, const char* s, std::size_t n, bool decode,
                    const char* message) {
        if (field == Field::Text && n == 0 && !in_pre) return nullptr;
        char* p = nullptr;
        char* string = nullptr;
        if (!arena.allocate(field == Field::None ? 0 : n + 1, p, string, message)) return nullptr;
        auto* m = reinterpret_cast<mark_up*>(p);
        m->type = type;
        m->end_tag_flag = end_tag_flag;
        m->chars = nullptr;
        if (string) {
            std::memcpy(string, s, n);
            string[n] = '\0';
            if (decode) {
                const std::size_t decoded = DecodeLength(string, n);
                if (decoded != n) string = arena.shrinkLastString(string, n + 1, decoded + 1);
            }
            m->chars = string;
        }
        if (m->type == MarkPreformatted) in_pre = !m->end_tag_flag;
        ++count;
        if (!tail)
            head = m;
        else if (m != tail + 1)
            LinkAfter(tail, m);
        tail = m;
        return m;
    }

    // The place after `m`, kept free by the arena, leads on to `to`.
    static void LinkAfter(mark_up* m, mark_up* to) {
        mark_up* link = m + 1;
        link->type = MarkLink;
        link->end_tag_flag = 0;
        link->link = to;
    }

    // Hands the blocks over to the list's first record; the spare blocks this
    // parse did not need are given back.
    mark_up* finish() {
        Spare.release();
        if (tail) LinkAfter(tail, nullptr);
        Block* first = arena.release();
        if (head && FirstRecordOf(first) != head) std::abort();  // the first record must lead the first block
        return head;
    }
};

bool SkipsNewlineAfter(const mark_up* m) {
    return !m->end_tag_flag && (m->type == MarkPlainText || m->type == MarkExample ||
                                m->type == MarkListing || m->type == MarkPreformatted);
}

// How the text after a mark is read: as a run up to the next mark, as the
// literal text of XMP or LISTING, or as the plain rest of the document.
enum class TextAfter { Run, Literal, Plain };

TextAfter TextAfterMark(const mark_up* m) {
    if (m->end_tag_flag) return TextAfter::Run;
    if (m->type == MarkPlainText) return TextAfter::Plain;
    if (m->type == MarkExample || m->type == MarkListing) return TextAfter::Literal;
    return TextAfter::Run;
}

}  // namespace

long HTMLMarkupLimit = 1000000;
long HTMLMarkupBytesPerRecord = 5;

long HTMLMarkupLimitFor(std::size_t text_length) {
    if (HTMLMarkupLimit <= 0) return 0;
    if (HTMLMarkupBytesPerRecord <= 0) return HTMLMarkupLimit;
    const std::size_t per_bytes = text_length / static_cast<std::size_t>(HTMLMarkupBytesPerRecord);
    return std::max(HTMLMarkupLimit, static_cast<long>(std::min<std::size_t>(per_bytes, LONG_MAX)));
}

namespace {

// Ends a list that reached `limit` with a record that tells the reader.
void EndAtLimit(MarkList& list, long limit) {
    const std::string notice = "[Telk Varlin stopped formatting this document here: it has more than " +
                               std::to_string(limit) + " mark-up records.]";
    list.in_pre = true;  // kept even where blank text would be dropped
    if (list.append(MarkText, 0, Field::Text, notice.data(), notice.size(), false,
                    "Cannot malloc space for text\n"))
        std::fprintf(stderr, "%s\n", notice.c_str());
}

// One mark or comment at the "<" at p, which IsMarkStart accepted, appended to
// the list. `next` receives the position after its ">".
enum class MarkResult { Appended, NoRecord, Failed };

MarkResult ReadMark(MarkList& list, Source& src, std::size_t p, std::size_t& next, const mark_up*& mark) {
    if (IsCommentOpen(src, p)) {
        const std::size_t end = FindCommentEnd(src, p + 1);
        if (end != npos) {
            next = end + 1;
            mark = list.append(MarkComment, 1, Field::None, nullptr, 0, false,
                               "Cannot malloc space for mark_up struct\n");
            return mark ? MarkResult::Appended : MarkResult::NoRecord;
        }
    }
    bool ampersand = false;
    const std::size_t end = FindMarkEnd(src, p, ampersand);
    next = end + 1;
    const char* text = src.s + p + 1;
    const std::size_t n = end - p - 1;
    const bool end_mark = text[0] == '/';
    mark_up* m = list.append(MarkUnknown, end_mark ? 1 : 0, end_mark ? Field::End : Field::Start, text, n,
                             ampersand, "Cannot malloc space for mark\n");
    if (!m) return MarkResult::Failed;
    m->type = end_mark ? TypeOfName(m->chars + 1, npos) : TypeOfName(m->chars, npos);
    if (m->type == MarkPreformatted) list.in_pre = !end_mark;
    mark = m;
    return MarkResult::Appended;
}

}  // namespace

mark_up* HTMLParseMarkup(mark_up* old, const char* text) {
    FreeMarkList(old);
    ++Generation;
    if (!text || !text[0]) {
        Spare.release();
        return nullptr;
    }
    Source src = MakeSource(text);
    MarkList list(src.n);
    const long limit = HTMLMarkupLimitFor(src.n);
    TextAfter text_after = TextAfter::Run;  // as the last mark read says
    std::size_t pos = 0;
    while (pos < src.n) {
        if (limit > 0 && list.count >= limit - 1) {
            EndAtLimit(list, limit);
            break;
        }
        const bool plain = text_after == TextAfter::Plain;
        bool ampersand =
            text_after == TextAfter::Literal;  // literal text is searched for entities as it is copied
        const std::size_t run_end = plain                              ? src.n
                                    : text_after == TextAfter::Literal ? ReadLiteralText(src, pos)
                                                                       : ReadTextRun(src, pos, ampersand);
        if (run_end > pos && !list.append(MarkText, 0, Field::Text, src.s + pos, run_end - pos, ampersand,
                                          "Cannot malloc space for text\n")) {
            if (!plain) std::fprintf(stderr, "error parsing text, bailing out\n");
            return list.finish();
        }
        pos = run_end;
        if (pos >= src.n) break;
        std::size_t next = npos;
        const mark_up* mark = nullptr;
        const MarkResult read = ReadMark(list, src, pos, next, mark);
        if (read == MarkResult::Failed) {
            std::fprintf(stderr, "error parsing mark, bailing out\n");
            return list.finish();
        }
        if (read == MarkResult::NoRecord) {  // the "<" is dropped and the rest read as text
            ++pos;
            continue;
        }
        text_after = TextAfterMark(mark);
        pos = next;
        if (SkipsNewlineAfter(mark) && pos < src.n && src.s[pos] == '\n') ++pos;
    }
    return list.finish();
}

void FreeMarkList(mark_up* list) {
    ++Generation;
    if (list) Spare.keep(BlockOfFirstRecord(list));
}

std::uint64_t MarkListGeneration() { return Generation; }

int MarkTypeOfName(const char* mark_text) {
    if (!mark_text) return MarkText;
    return TypeOfName(mark_text, npos);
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

void DecodeEntities(char* text) {
    if (!text) return;
    const char* first = std::strchr(text, '&');
    if (first) DecodeFrom(text, first - text);
}

namespace {

// One attribute of a mark text from `cursor`: its name and where its value
// lies (`has_value` false when it has none); the cursor moves past it.
struct Attribute {
    std::string_view name;
    std::string_view value;
    bool has_value = false;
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
    a.has_value = true;
    if (!equals) {
        cursor = after_name;
        a.value = "1";
    } else if (*cursor == '"') {
        const char* value = ++cursor;
        while (*cursor && *cursor != '"') ++cursor;
        a.value = std::string_view(value, cursor - value);
        if (*cursor) ++cursor;
    } else {
        const char* value = cursor;
        while (*cursor && !IsSpace(*cursor)) ++cursor;
        a.value = std::string_view(value, cursor - value);
    }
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
    for (const char* name = mark_name; *name && *cursor; ++name) ++cursor;
    while (*cursor) {
        const Attribute a = ScanAttribute(cursor);
        if (NoCaseEqualView(a.name, attribute))
            return HTMLCopyRangeOrReport(a.value.data(), a.value.size(),
                                         "can't malloc space for tag value\n");
    }
    return nullptr;
}
