#include "htmlwidget/HTMLTextExport.h"

#include "htmlwidget/HTMLMemory.h"

#include "htmlwidget/HTMLFont.h"
#include "htmlwidget/HTMLParse.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

// A null `*buffer` starts a new one and sets length and size, so a caller needs to clear only the
// pointer before the first call. Null `text` just ensures that the buffer exists.
char* GrowAppend(char** buffer, size_t* length, size_t* size, const char* text) {
    if (!*buffer) {
        char* fresh = static_cast<char*>(HTMLAllocOrReport(1024, nullptr));
        if (!fresh) return nullptr;
        fresh[0] = '\0';
        *buffer = fresh;
        *length = 0;
        *size = 1024;
    }
    if (!text) return *buffer;
    const size_t n = strlen(text);
    // Equality must grow too, because the terminator needs a byte: length 1000 plus 24 characters
    // fills 1024, so the new size is 2048.
    if (*length + n >= *size) {
        const size_t grown = ((*length + n) / 1024) * 1024 + 1024;
        char* bigger = static_cast<char*>(HTMLAllocOrReport(grown, nullptr));
        if (!bigger) return nullptr;
        memcpy(bigger, *buffer, *length + 1);
        free(*buffer);
        *buffer = bigger;
        *size = grown;
    }
    memcpy(*buffer + *length, text, n + 1);
    *length += n;
    return *buffer;
}

char* PlainTextOfRange(LayoutElement* start, LayoutElement* end, int start_pos, int end_pos, int column_width,
                       int left_margin) {
    if (!start) return nullptr;
    // The walk only goes forward, so with the ends reversed it would never meet `end` and would
    // run to the end of the list.
    if (end && PositionAfter(start, end, start_pos, end_pos)) {
        std::swap(start, end);
        std::swap(start_pos, end_pos);
    }
    std::string out;
    bool appended = false, indent = false;
    const int column = column_width > 0 ? column_width : 1;
    for (LayoutElement* e = start; e; e = e->next) {
        if (!e->internal) {
            if (e->type == ElementText && e->text) {
                // `text_length` is one more than the characters that may be copied: 6 gives 5
                // characters, with indexes 0 to 4.
                const int chars = std::max(e->text_length - 1, 0);
                int from = e == start ? std::clamp(start_pos, 0, chars) : 0;
                // An end position of -1 is kept, and makes `to` less than `from`, so the element
                // adds nothing.
                int to = e == end ? std::clamp(end_pos, -1, chars - 1) : chars - 1;
                if (indent) {
                    // With x 50, a left margin of 10 and a column of 8, the line gets 5 blanks.
                    // Only lines after a line end get here, so the first line of the range is
                    // never indented.
                    const int blanks = (e->x - left_margin) / column;
                    if (blanks > 0) out.append(blanks, ' ');
                    indent = false;
                }
                if (to >= from) out.append(e->text + from, to - from + 1);
                // Set even when no characters were copied: an empty text element gives an empty
                // string, not null.
                appended = true;
            } else if (e->type == ElementLineEnd) {
                out += '\n';
                indent = true;
                appended = true;
            }
        }
        if (e == end) break;
    }
    if (!appended) return nullptr;
    return HTMLCopyOrReport(out, "No space for return string\n");
}

// Formatted text comes with the text-export work; until then it is the plain text.
char* FancyTextOfRange(HTMLPart*, LayoutElement* start, LayoutElement* end, int start_pos, int end_pos,
                       int column_width, int left_margin) {
    return PlainTextOfRange(start, end, start_pos, end_pos, column_width, left_margin);
}

// The widest line of a text inside preformatted marks, in columns, with the count
// continuing across text marks until a newline.
static void WidestColumns(const char* text, int& columns, int& widest) {
    const char* p = text;
    while (p && *p) {
        // `columns` is passed on by address and belongs to the caller, which is how a line split
        // over several text marks keeps its count.
        p = CountLineColumns(p, &columns);
        widest = std::max(widest, columns);
    }
}

int PreformattedWidth(HTMLPart* hw, mark_up* list) {
    int plain_depth = 0, listing_depth = 0;
    int plain_columns = 0, listing_columns = 0, plain_widest = 0, listing_widest = 0;
    for (const mark_up* m = list; m; m = m->next) {
        const bool plain_kind =
            m->type == MarkExample || m->type == MarkPreformatted || m->type == MarkPlainText;
        if (plain_kind || m->type == MarkListing) {
            int& depth = plain_kind ? plain_depth : listing_depth;
            // The floor of 0 keeps a stray end mark from cancelling a later start mark.
            depth = m->end_tag_flag ? std::max(depth - 1, 0) : depth + 1;
            // Each such mark, start or end, begins a new line for both counts; the widest values
            // so far stay.
            plain_columns = listing_columns = 0;
        } else if (m->type == MarkText && m->text) {
            if (plain_depth > 0)
                WidestColumns(m->text, plain_columns, plain_widest);
            else if (listing_depth > 0)
                WidestColumns(m->text, listing_columns, listing_widest);
        }
    }
    // Widened before multiplying; 80 columns of 8 pixels give 640. Without the font this kind of
    // text counts as 0 wide.
    const long plain =
        hw && hw->plainFont ? static_cast<long>(plain_widest) * hw->plainFont->maxCharWidth() : 0;
    const long listing =
        hw && hw->listingFont ? static_cast<long>(listing_widest) * hw->listingFont->maxCharWidth() : 0;
    // The cap keeps the result within an int.
    return static_cast<int>(std::min<long>(std::max(plain, listing), 1L << 30));
}
