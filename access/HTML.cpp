#include "access/HTML.h"

#include "access/HTAlert.h"
#include "access/HTParse.h"
#include "access/HTUtils.h"
#include "access/HText.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

struct HTMLStream : HTStructured {
    HTParentAnchor* node_anchor;
    HText* text;                // made by the first output; the application's
    HTStream* target;           // receives only the end, release and interrupt
    HTStreamClass targetClass;  // a copy of the target's class
    bool in_plaintext;          // after PLAINTEXT the widget takes everything literally
    bool interrupted;           // handle_interrupt came: free only releases
};

HTMLStream* self(HTStructured* me) { return static_cast<HTMLStream*>(me); }

struct ElementText {
    const char* start;
    const char* end;
};

// What each element writes at its start and end; null writes nothing. A and IMG
// are written with their URL attribute.
const ElementText kElementTexts[HTML_ELEMENTS] = {
    /* A          */ {nullptr, nullptr},
    /* ADDRESS    */ {"<ADDRESS>", "</ADDRESS>\n"},
    /* 2          */ {nullptr, nullptr},
    /* BLOCKQUOTE */ {"<BLOCKQUOTE>", "</BLOCKQUOTE>\n"},
    /* 4-7        */ {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    /* DD         */ {"\n<DD> ", nullptr},
    /* 9          */ {nullptr, nullptr},
    /* DIR        */ {"\n<DIR>\n", "\n</DIR>\n"},
    /* DL         */ {"\n<DL>\n", "\n</DL>\n"},
    /* 12         */ {nullptr, nullptr},
    /* DT         */ {"\n<DT> ", nullptr},
    /* 14, 15     */ {nullptr, nullptr},
    {nullptr, nullptr},
    /* H1         */ {"<H1>", "</H1>\n"},
    /* H2         */ {"<H2>", "</H2>\n"},
    /* H3         */ {"<H3>", "</H3>\n"},
    /* H4         */ {"<H4>", "</H4>\n"},
    /* H5         */ {"<H5>", "</H5>\n"},
    /* H6         */ {"<H6>", "</H6>\n"},
    /* 22-24      */ {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    /* IMG        */ {nullptr, nullptr},
    /* ISINDEX    */ {"<ISINDEX>\n", nullptr},
    /* 27         */ {nullptr, nullptr},
    /* LI         */ {"\n<LI> ", nullptr},
    /* 29         */ {nullptr, nullptr},
    /* LISTING    */ {"<LISTING>", "</LISTING>\n"},
    /* 31         */ {nullptr, nullptr},
    /* MENU       */ {"\n<MENU>\n", "\n</MENU>\n"},
    /* OL         */ {"\n<OL>\n", "\n</OL>\n"},
    /* P          */ {"<P>\n", nullptr},
    /* PLAINTEXT  */ {"<PLAINTEXT>", nullptr},
    /* PRE        */ {"<PRE>", "</PRE>\n"},
    /* 37, 38     */ {nullptr, nullptr},
    {nullptr, nullptr},
    /* TITLE      */ {"<TITLE>", "</TITLE>\n"},
    /* 40, 41     */ {nullptr, nullptr},
    {nullptr, nullptr},
    /* UL         */ {"\n<UL>\n", "\n</UL>\n"},
    /* 43         */ {nullptr, nullptr},
    /* XMP        */ {"<XMP>", "</XMP>\n"},
};

// The ISO 8859-1 character of each entity, by entity number.
const unsigned char kEntityChars[HTML_ENTITIES] = {
    0xC6, 0xC1, 0xC2, 0xC0, 0xC5, 0xC3, 0xC4, 0xC7,  // AElig Aacute Acirc Agrave Aring Atilde Auml Ccedil
    0xD0, 0xC9, 0xCA, 0xC8, 0xCB,                    // ETH Eacute Ecirc Egrave Euml
    0xCD, 0xCE, 0xCC, 0xCF, 0xD1,                    // Iacute Icirc Igrave Iuml Ntilde
    0xD3, 0xD4, 0xD2, 0xD8, 0xD5, 0xD6,              // Oacute Ocirc Ograve Oslash Otilde Ouml
    0xDE, 0xDA, 0xDB, 0xD9, 0xDC, 0xDD,              // THORN Uacute Ucirc Ugrave Uuml Yacute
    0xE1, 0xE2, 0xE6, 0xE0, '&',  0xE5, 0xE3, 0xE4,  // aacute acirc aelig agrave amp aring atilde auml
    0xE7, 0xE9, 0xEA, 0xE8, 0xF0, 0xEB, '>',         // ccedil eacute ecirc egrave eth euml gt
    0xED, 0xEE, 0xEC, 0xEF, '<',  0xF1,              // iacute icirc igrave iuml lt ntilde
    0xF3, 0xF4, 0xF2, 0xF8, 0xF5, 0xF6, 0xDF, 0xFE,  // oacute ocirc ograve oslash otilde ouml szlig thorn
    0xFA, 0xFB, 0xF9, 0xFC, 0xFD, 0xFF,              // uacute ucirc ugrave uuml yacute yuml
};

HText* buffer(HTMLStream* me) {
    if (!me->text) {
        me->text = vl_htext_new();
        vl_htext_set_current(me->text);
    }
    return me->text;
}

void HTML_put_character(HTStructured* me, char c) { vl_htext_putc(buffer(self(me)), c); }

void HTML_put_string(HTStructured* me, const char* s) { vl_htext_puts(buffer(self(me)), s); }

void HTML_write(HTStructured* me, const char* bytes, int length) {
    HText* text = buffer(self(me));
    for (int i = 0; i < length; ++i) vl_htext_putc(text, bytes[i]);
}

// The URL of an A or IMG with its path simplified, or null when absent.
char* simplifiedUrl(const bool* present, const char** value, int attribute) {
    if (!present || !value || !present[attribute] || !value[attribute]) return nullptr;
    char* copy = HTStrDup(value[attribute], "HTML", "simplifiedUrl");
    HTSimplify(copy);
    return copy;
}

void startElement(HTStructured* stream, int element, const bool* present, const char** value) {
    HTMLStream* me = self(stream);
    HText* text = buffer(me);
    if (element == HTML_A) {
        char* url = simplifiedUrl(present, value, HTML_A_HREF);
        vl_htext_put_anchor(text, url ? url : "");
        std::free(url);
    } else if (element == HTML_IMG) {
        char* url = simplifiedUrl(present, value, HTML_IMG_SRC);
        if (url) {
            vl_htext_puts(text, "<IMG SRC=\"");
            vl_htext_puts(text, HTML_escapeAttribute(url).c_str());
            vl_htext_puts(text, "\">");
        }
        std::free(url);
    } else {
        if (element == HTML_PLAINTEXT) me->in_plaintext = true;
        vl_htext_puts(text, kElementTexts[element].start);
    }
}

void HTML_start_element(HTStructured* stream, int element, const bool* present, const char** value) {
    if (element < 0 || element >= HTML_ELEMENTS) return;
    HTGuardAllocation("HTML", "HTML_start_element", [&] { startElement(stream, element, present, value); });
}

void HTML_end_element(HTStructured* stream, int element) {
    if (element < 0 || element >= HTML_ELEMENTS) return;
    HText* text = buffer(self(stream));
    if (element == HTML_A)
        vl_htext_end_anchor(text);
    else
        vl_htext_puts(text, kElementTexts[element].end);
}

// The three characters that would start mark-up are written as entities, so an
// entity always shows as its character.
void HTML_put_entity(HTStructured* stream, int entity) {
    if (entity < 0 || entity >= HTML_ENTITIES) return;
    HTMLStream* me = self(stream);
    HText* text = buffer(me);
    const char c = static_cast<char>(kEntityChars[entity]);
    if (me->in_plaintext)
        vl_htext_putc(text, c);
    else
        HTGuardAllocation("HTML", "HTML_put_entity",
                          [&] { vl_htext_puts(text, HTML_escapeText(std::string_view(&c, 1)).c_str()); });
}

void HTML_end_document(HTStructured* /*me*/) {}

void HTML_free(HTStructured* stream) {
    HTMLStream* me = self(stream);
    if (me->text && !me->interrupted) vl_htext_finish(me->text);
    if (me->target) {
        if (!me->interrupted) me->targetClass.end_document(me->target);
        me->targetClass.free(me->target);
    }
    delete me;
}

void HTML_handle_interrupt(HTStructured* stream) {
    HTMLStream* me = self(stream);
    if (me->interrupted) return;
    me->interrupted = true;
    if (me->text) vl_htext_clear(me->text);
    if (me->target) me->targetClass.handle_interrupt(me->target);
}

const HTStructuredClass HTMLPresentation = {
    "text/html",     HTML_free,  HTML_end_document,  HTML_handle_interrupt, HTML_put_character,
    HTML_put_string, HTML_write, HTML_start_element, HTML_end_element,      HTML_put_entity,
};

}  // namespace

HTStructured* HTML_new(HTParentAnchor* anchor, HTAtom* /*format_out*/, HTStream* target) {
    auto* me = new (std::nothrow) HTMLStream{};
    if (!me) HTOutOfMemory("HTML", "HTML_new");
    me->isa = &HTMLPresentation;
    me->node_anchor = anchor;
    me->text = nullptr;
    me->target = target;
    if (target) me->targetClass = *target->isa;
    return me;
}

int HTLoadError(HTStream* /*sink*/, int /*number*/, const char* message) {
    HTAlert(message);
    return -1;
}

std::string HTML_escape(std::string_view text, const HTMLEscapes& escapes) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const char* escape = c == '&'   ? escapes.ampersand
                             : c == '<' ? escapes.lessThan
                             : c == '>' ? escapes.greaterThan
                             : c == '"' ? escapes.quote
                                        : nullptr;
        if (escape) {
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

std::string HTML_escapeText(std::string_view text) {
    return HTML_escape(text, {"&amp;", "&lt;", "&gt;", nullptr});
}

std::string HTML_escapeAttribute(std::string_view url) {
    return HTML_escape(url, {"&amp;", "%3C", "%3E", "%22"});
}

void HTML_putText(HTStructured* stream, const char* text) {
    if (!text) return;
    if (stream->isa == &HTMLPresentation && self(stream)->in_plaintext)
        return stream->isa->put_string(stream, text);
    HTGuardAllocation("HTML", "HTML_putText",
                      [&] { stream->isa->put_string(stream, HTML_escapeText(text).c_str()); });
}
