#include "access/HTWSRC.h"

#include "access/HTAccess.h"
#include "access/HTML.h"
#include "access/HTParse.h"
#include "access/HTUtils.h"

#include <array>
#include <cstdlib>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <string_view>

int maxWaisResponses = 200;

namespace {

const char* const kUnit = "HTWSRC.cpp";

constexpr std::size_t kLongestValue = 10000;

// The field names, by number; values of names not in the table land in "unknown".
constexpr const char* kFieldNames[] = {
    "version", "ip-address", "ip-name",     "tcp-port",     "database-name", "cost",    "cost-unit",
    "free",    "maintainer", "description", "keyword-list", "source",        "unknown",
};
constexpr int kFieldCount = static_cast<int>(std::size(kFieldNames));
// These numbers are positions in kFieldNames and must change together with it.
enum Field {
    kIpName = 2,
    kTcpPort = 3,
    kDatabaseName = 4,
    kMaintainer = 8,
    kDescription = 9,
    kUnknown = 12,
};

enum class State {
    BeforeList,     // until "("
    BetweenFields,  // ":" starts a field name, ")" ends the list
    FieldName,
    BeforeValue,
    WordValue,
    ParenthesisedValue,
    QuotedValue,
    EscapedCharacter,
    AfterList,
};

// One parser per conversion; it owns `target` and frees it in WSRCParser_free. An empty optional
// in `par_value` means the field was not given, which differs from a field given as "".
struct WSRCParser : HTStream {
    HTStructured* target = nullptr;
    std::array<std::optional<std::string>, kFieldCount> par_value;
    State state = State::BeforeList;
    int param_number = kUnknown;
    std::string param;  // the name or value being read, at most kLongestValue bytes
    bool interrupted = false;
};

WSRCParser* self(HTStream* me) { return static_cast<WSRCParser*>(me); }

// The cast matters where char is signed: bytes from 128 up would otherwise be negative and count
// as blanks. Control characters, NUL included, do count.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

void store(WSRCParser* me, char c) {
    // Excess bytes are dropped while the state machine keeps running, so the end of an overlong
    // value is still found. The limit applies to field names too.
    if (me->param.size() < kLongestValue) me->param += c;
}

void endValue(WSRCParser* me, State next = State::BetweenFields) {
    // A field that appears twice keeps its last value, and unknown names share one slot.
    me->par_value[me->param_number] = me->param;
    me->state = next;
}

// The name is compared whole and case-sensitively. For ":tcp-port 210" it sets param_number to 3,
// so endValue later files "210" in that slot.
void endName(WSRCParser* me) {
    me->param_number = kUnknown;
    for (int i = 0; i < kFieldCount; ++i)
        if (me->param == kFieldNames[i]) me->param_number = i;
    me->state = State::BeforeValue;
}

// Handles one character, with everything it must remember kept in the parser, so input may be
// split between calls at any point. Characters that do not fit are skipped rather than reported,
// and nothing leaves AfterList.
void step(WSRCParser* me, char c) {
    switch (me->state) {
        case State::BeforeList:
            if (c == '(') me->state = State::BetweenFields;
            break;
        case State::BetweenFields:
            if (c == ')') {
                me->state = State::AfterList;
            } else if (c == ':') {
                me->param.clear();
                me->state = State::FieldName;
            }
            break;
        case State::FieldName:
            if (isBlank(c))
                endName(me);
            else
                store(me, c);
            break;
        case State::BeforeValue:
            if (c == ')') {
                // The list ended before a value came, so the field stays absent.
                me->state = State::AfterList;
            } else if (isBlank(c)) {
            } else if (c == '"') {
                me->param.clear();
                me->state = State::QuotedValue;
            } else {
                me->param.clear();
                // The first character already belongs to the value and must be stored here; a
                // quote, in contrast, is only a delimiter.
                store(me, c);
                me->state = c == '(' ? State::ParenthesisedValue : State::WordValue;
            }
            break;
        case State::WordValue:
            // A ")" right after a word ends the word and the list.
            if (c == ')')
                endValue(me, State::AfterList);
            else if (isBlank(c))
                endValue(me);
            else
                store(me, c);
            break;
        case State::ParenthesisedValue:
            // Parentheses do not nest: the first ")" ends the value. Blanks inside are kept.
            if (c == ')')
                endValue(me);
            else
                store(me, c);
            break;
        case State::QuotedValue:
            if (c == '"')
                endValue(me);
            else if (c == '\\')
                me->state = State::EscapedCharacter;
            else
                store(me, c);
            break;
        case State::EscapedCharacter:
            store(me, c);
            me->state = State::QuotedValue;
            break;
        case State::AfterList:
            break;
    }
}

void WSRCParser_put_character(HTStream* me, char c) {
    HTGuardAllocation(kUnit, "WSRCParser_put_character", [&] { step(self(me), c); });
}

void WSRCParser_put_string(HTStream* me, const char* s) {
    if (!s) return;
    HTGuardAllocation(kUnit, "WSRCParser_put_string", [&] {
        for (; *s; ++s) step(self(me), *s);
    });
}

// Goes by length, so a NUL byte does not end the input as it does in put_string.
void WSRCParser_write(HTStream* me, const char* bytes, int length) {
    HTGuardAllocation(kUnit, "WSRCParser_write", [&] {
        for (int i = 0; i < length; ++i) step(self(me), bytes[i]);
    });
}

// Does nothing, because the page is written on free; the target's end_document is called there,
// after the last element.
void WSRCParser_end_document(HTStream*) {}

// The flag keeps WSRCParser_free from writing a page out of a partial description. The target is
// told at once, but still freed later.
void WSRCParser_handle_interrupt(HTStream* me) {
    WSRCParser* parser = self(me);
    parser->interrupted = true;
    parser->target->isa->handle_interrupt(parser->target);
}

// The page's pieces. Every value from the file is outside text: escaped in the
// text, %-escaped in links.
void text(HTStructured* target, const std::string& value) { HTML_putText(target, value.c_str()); }

// Sends the string as markup, unescaped, so it is for the program's own text; values from the file
// go through text().
void mark(HTStructured* target, const char* markup) { target->isa->put_string(target, markup); }

void start(HTStructured* target, int element) {
    target->isa->start_element(target, element, nullptr, nullptr);
}

void end(HTStructured* target, int element) { target->isa->end_element(target, element); }

std::string escaped(const std::string& value) { return HTTakeString(HTEscape(value.c_str())); }

// `href` is escaped here for its place inside the quotes, but `label` is sent as markup and must
// be a fixed text.
void link(HTStructured* target, const std::string& href, const char* label) {
    mark(target, ("<A HREF=\"" + HTML_escapeAttribute(href) + "\">").c_str());
    mark(target, label);
    mark(target, "</A>");
}

void HTWSRC_giveParameter(WSRCParser* me, int field) {
    HTStructured* target = me->target;
    text(target, kFieldNames[field]);
    if (const auto& value = me->par_value[field]) {
        mark(target, ": ");
        text(target, *value);
        mark(target, "; ");
    } else {
        mark(target, " NOT GIVEN in source file; ");
    }
}

bool endsWithSrc(const std::string& name) {
    // A name that is just ".src" does not count, so removing the suffix never leaves an empty
    // name. The case is ignored: "News.SRC" matches.
    if (name.size() <= 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = HTFoldCase(c);
    return tail == ".src";
}

// Writes the title and heading only when a database name was given, then the list of links and
// contacts, then the description. Elements must be started and ended in this order, since the
// calls go straight to the target.
void HTWSRC_writeCache(WSRCParser* me) {
    HTStructured* target = me->target;
    const auto& values = me->par_value;
    // The database's name without a ".src" suffix, as it is shown and linked.
    std::string name = values[kDatabaseName].value_or("");
    if (endsWithSrc(name)) name.resize(name.size() - 4);
    if (values[kDatabaseName]) {
        start(target, HTML_TITLE);
        text(target, name + " WAIS source file");
        end(target, HTML_TITLE);
        start(target, HTML_H1);
        text(target, name + " description");
        end(target, HTML_H1);
    }

    start(target, HTML_DL);
    start(target, HTML_DT);
    mark(target, "Access links");
    start(target, HTML_DD);
    if (values[kIpName] && values[kDatabaseName]) {
        // Each part is escaped separately, so a "/" or ":" that HTEscape encodes cannot be
        // mistaken for the separators added here. Host "host", no port and database "news.src"
        // give "host:210/news".
        const std::string where = escaped(*values[kIpName]) + ":" +
                                  escaped(values[kTcpPort] ? *values[kTcpPort] : "210") + "/" + escaped(name);
        link(target, "wais://" + where, "Direct access");
        mark(target, " or ");
        // The gateway's address is put directly in front, so it must already end with whatever
        // separates it from the host.
        link(target, std::string(HTDefaultWAISGateway ? HTDefaultWAISGateway : "") + where,
             "through Telk gateway");
    } else {
        // A link needs both host and database; without them the page shows which of the two is
        // absent.
        HTWSRC_giveParameter(me, kIpName);
        HTWSRC_giveParameter(me, kDatabaseName);
    }
    if (const auto& maintainer = values[kMaintainer]) {
        start(target, HTML_DT);
        mark(target, "Maintainer");
        start(target, HTML_DD);
        text(target, *maintainer);
    }
    start(target, HTML_DT);
    mark(target, "Host");
    start(target, HTML_DD);
    if (values[kIpName]) text(target, *values[kIpName]);
    end(target, HTML_DL);

    if (const auto& description = values[kDescription]) {
        // Preformatted, so the description's own line breaks and spacing survive.
        start(target, HTML_PRE);
        text(target, *description);
        end(target, HTML_PRE);
    }
    target->isa->end_document(target);
}

void WSRCParser_free(HTStream* me) {
    WSRCParser* parser = self(me);
    // The page must be written before the target is freed, and the parser goes last because it
    // holds both the values and the target pointer.
    if (!parser->interrupted) HTGuardAllocation(kUnit, "WSRCParser_free", [&] { HTWSRC_writeCache(parser); });
    parser->target->isa->free(parser->target);
    delete parser;
}

// The entries are positional and must follow the member order of HTStreamClass.
const HTStreamClass WSRCParserClass = {
    "WSRCParser",          WSRCParser_free,  WSRCParser_end_document,     WSRCParser_put_character,
    WSRCParser_put_string, WSRCParser_write, WSRCParser_handle_interrupt,
};

}  // namespace

HTStream* HTWSRCConvert(HTPresentation* pres, HTParentAnchor* /*anchor*/, HTStream* sink,
                        HTAtom* /*format_in*/, int /*compressed*/) {
    auto* me = new (std::nothrow) WSRCParser;
    if (!me) HTOutOfMemory(kUnit, "HTWSRCConvert");
    me->isa = &WSRCParserClass;
    me->target = HTML_new(nullptr, pres ? pres->rep_out : nullptr, sink);
    return me;
}
