// The HTML structured stream: the pages the library builds itself (directory
// listings, Gopher menus and CSO results, news pages, WAIS source pages) are
// described as calls on this stream, which turns each call back into HTML text
// and appends it to a new application text buffer. This is not the document
// widget: nothing is parsed here.
//
// put_character, put_string and put_block append their text as it is, so that
// page builders can write mark-up with them. Text that comes from outside (file
// names, server lines, titles, article headers) must be written escaped, with
// HTML_putText or HTML_escapeText, so that it shows as written and can never
// become mark-up. URLs given as attributes of A and IMG are escaped here.
#pragma once

#include "access/HTFormat.h"

#include <string>
#include <string_view>

// Element numbers, in alphabetical order of the names. Elements without a row in
// the stream's table are valid and write nothing.
enum HTMLElement {
    HTML_A = 0,
    HTML_ADDRESS = 1,
    HTML_B = 2,
    HTML_BLOCKQUOTE = 3,
    HTML_BODY = 4,
    HTML_BR = 5,
    HTML_CITE = 6,
    HTML_CODE = 7,
    HTML_DD = 8,
    HTML_DFN = 9,
    HTML_DIR = 10,
    HTML_DL = 11,
    HTML_DLC = 12,
    HTML_DT = 13,
    HTML_EM = 14,
    HTML_FORM = 15,
    HTML_H1 = 16,
    HTML_H2 = 17,
    HTML_H3 = 18,
    HTML_H4 = 19,
    HTML_H5 = 20,
    HTML_H6 = 21,
    HTML_HEAD = 22,
    HTML_HR = 23,
    HTML_I = 24,
    HTML_IMG = 25,
    HTML_ISINDEX = 26,
    HTML_KBD = 27,
    HTML_LI = 28,
    HTML_LINK = 29,
    HTML_LISTING = 30,
    HTML_MAP = 31,
    HTML_MENU = 32,
    HTML_OL = 33,
    HTML_P = 34,
    HTML_PLAINTEXT = 35,
    HTML_PRE = 36,
    HTML_SAMP = 37,
    HTML_STRONG = 38,
    HTML_TITLE = 39,
    HTML_TT = 40,
    HTML_U = 41,
    HTML_UL = 42,
    HTML_VAR = 43,
    HTML_XMP = 44,
    HTML_ELEMENTS = 45
};

// Attribute numbers of the elements whose attributes are read.
enum { HTML_A_HREF = 0, HTML_IMG_SRC = 0 };

// Entity numbers: the Latin-1 letter entities with amp, gt and lt, in ASCII order
// of their names (capitals first). Each stands for one ISO 8859-1 character.
enum HTMLEntity {
    HTML_ENT_AElig = 0,
    HTML_ENT_Agrave = 3,
    HTML_ENT_ETH = 8,
    HTML_ENT_THORN = 24,
    HTML_ENT_Yacute = 29,
    HTML_ENT_aacute = 30,
    HTML_ENT_amp = 34,
    HTML_ENT_eth = 42,
    HTML_ENT_gt = 44,
    HTML_ENT_lt = 49,
    HTML_ENT_szlig = 57,
    HTML_ENT_thorn = 58,
    HTML_ENT_yuml = 64,
    HTML_ENTITIES = 65
};

// A new structured stream. `format_out` is not used. `target`, when given, never
// receives text: it is ended and freed when this stream is freed, or told of an
// interrupt and then only freed. The text buffer is made by the first output.
HTStructured* HTML_new(HTParentAnchor* anchor, HTAtom* format_out, HTStream* target);

// Shows `message` through HTAlert and returns -1. `sink` and `number` are not used.
int HTLoadError(HTStream* sink, int number, const char* message);

// What HTML_escape writes in place of each of the four bytes that mark-up gives
// a meaning to; a null entry copies its byte as it is.
struct HTMLEscapes {
    const char* ampersand;
    const char* lessThan;
    const char* greaterThan;
    const char* quote;
};
// `text` with its "&", "<", ">" and '"' written as `escapes` say.
std::string HTML_escape(std::string_view text, const HTMLEscapes& escapes);

// Text with "&", "<" and ">" written as entities, so that it shows as written.
std::string HTML_escapeText(std::string_view text);
// A URL made safe inside a double-quoted attribute: '"', '<' and '>' are
// %-escaped and '&' is written as an entity, so the widget reads the URL back
// exactly.
std::string HTML_escapeAttribute(std::string_view url);
// Writes outside text escaped into a structured stream.
void HTML_putText(HTStructured* me, const char* text);
