// The HTML parser: a text becomes a flat, singly linked list of mark-up records,
// one per text run and one per mark, in document order. Nothing is paired,
// implied or validated here; the formatter gives marks their meaning. The same
// unit holds the caseless comparisons, attribute lookup and blank squeezing the
// layout, form and table code share.
#pragma once

#include <cstddef>
#include <cstdint>

enum MarkType {
    MarkLink = -2,  // no mark: leads on to the next record (mark_up::next)
    MarkUnknown = -1,
    MarkText = 0,
    MarkTitle = 1,
    MarkHeader1 = 2,
    MarkHeader2 = 3,
    MarkHeader3 = 4,
    MarkHeader4 = 5,
    MarkHeader5 = 6,
    MarkHeader6 = 7,
    MarkAnchor = 8,
    MarkParagraph = 9,
    MarkAddress = 10,
    MarkExample = 11,  // xmp
    MarkUnorderedList = 12,
    MarkOrderedList = 13,
    MarkListItem = 14,
    MarkDefinitionList = 15,
    MarkDefinitionTerm = 16,
    MarkDefinitionData = 17,
    MarkPreformatted = 18,
    MarkPlainText = 19,
    MarkListing = 20,
    MarkIsIndex = 21,
    MarkMenu = 22,
    MarkDirectory = 23,
    MarkImage = 24,
    MarkTypewriter = 25,  // tt
    MarkBold = 26,
    MarkItalic = 27,
    MarkEmphasis = 28,
    MarkStrong = 29,
    MarkCode = 30,
    MarkSample = 31,
    MarkKeyboard = 32,
    MarkVariable = 33,
    MarkCitation = 34,
    MarkBlockquote = 35,
    MarkStrike = 36,
    MarkInput = 37,
    MarkForm = 38,
    MarkRule = 39,   // hr
    MarkBreak = 40,  // br
    MarkBase = 41,
    MarkSelect = 42,
    MarkOption = 43,
    MarkTextArea = 44,
    MarkTable = 45,
    MarkCaption = 46,
    MarkTableHeader = 47,  // th
    MarkTableRow = 48,     // tr
    MarkTableData = 49,    // td
    MarkSuperscript = 50,
    MarkSubscript = 51,
    MarkFigure = 52,
    MarkComment = 53,
    MarkHead = 54,
    MarkUnderline = 55,
    MarkBody = 56,
};

// One record of the list. Only one string is ever held, and the kind of the
// record says which it is: the text of a text run, the decoded text between
// "<" and ">" of a start mark, or that text with its "/" for an end mark (a
// comment holds none). `start`, `text` and `end` read it under the name of its
// kind, null for any other. The records of a list lie one after another where
// they can; where the next one lies elsewhere, or the list ends, the place
// after a record holds a MarkLink record that leads on (null at the end), and
// `next` steps over it.
struct mark_up {
    int type;          // MarkText, a mark type above, MarkComment, MarkUnknown or MarkLink
    int end_tag_flag;  // 1 for an end mark ("/name") and for a comment
    union {
        char* chars;    // the one string of the record, or null
        mark_up* link;  // MarkLink: the record that comes next, null after the last
    };

    // The record after this one in the list, null after the last.
    mark_up* next() const {
        const mark_up* after = this + 1;
        return after->type == MarkLink ? after->link : const_cast<mark_up*>(after);
    }
    char* start() const { return type != MarkText && !end_tag_flag ? chars : nullptr; }
    char* text() const { return type == MarkText ? chars : nullptr; }
    char* end() const { return type != MarkText && end_tag_flag ? chars : nullptr; }
};

// What one parse may make: HTMLMarkupLimit records whatever the size of its
// text, or one record for every HTMLMarkupBytesPerRecord bytes of the text when
// that is more (HTMLMarkupLimit 0: no limit). An ordinary page has a record for
// every 9 to 16 bytes; only a text of little but marks, such as one "<b>" after
// another, reaches the bound, and it costs no more records than an ordinary page
// several times its size. A parse that reaches it stops there and ends the list
// with a text record that says so.
extern long HTMLMarkupLimit;
extern long HTMLMarkupBytesPerRecord;
// The bound of a parse of `text_length` bytes; 0 for none.
long HTMLMarkupLimitFor(std::size_t text_length);

// Frees `old` and returns the list of `text`; null for a null or empty text.
// The text is only read. The records and their strings are held in blocks that
// belong to the list as a whole: they are written in place at most, never freed
// or replaced one by one.
mark_up* HTMLParseMarkup(mark_up* old, const char* text);
// Frees a whole list that HTMLParseMarkup returned (its first record), every
// record and string with it; null is accepted.
void FreeMarkList(mark_up* list);
// A number that changes whenever a list is made or freed: marks met under the
// same number are the same records holding the same text.
std::uint64_t MarkListGeneration();

// The value of attribute `attribute` of a start mark text whose name is
// `mark_name`, as a new heap string (free()); null when absent.
char* MarkAttributeValue(const char* mark_text, const char* mark_name, const char* attribute);
int MarkTypeOfName(const char* mark_text);
int NoCaseEqual(const char* a, const char* b);
int NoCaseEqualPrefix(const char* a, const char* b, int n);
void SqueezeBlanks(char* text);
void DecodeEntities(char* text);
