/*
 * Walks the linked list of layout elements to turn a range of it into a new heap string, and walks
 * the mark list to measure preformatted text. Both range exports first put the two ends in
 * document order, then copy slices of text elements and turn line end elements into newlines. The
 * plain export appends straight to its result; the fancy one gathers a line at a time, because an
 * underline can be made only once its line is complete. Indentation is computed back from pixel
 * positions, by dividing the distance from the left margin by a column width.
 */
#include "htmlwidget/core/HTMLTextExport.h"

#include "htmlwidget/core/HTMLMemory.h"

#include "htmlwidget/core/HTMLFont.h"
#include "htmlwidget/core/HTMLParse.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

// Creates the buffer on first use, so a caller may start with *buffer null and the two sizes
// unset. The length excludes the terminating NUL, while the size is that of the whole block.
char* GrowAppend(char** buffer, size_t* length, size_t* size, const char* text) {
    if (!*buffer) {
        char* fresh = static_cast<char*>(HTMLAllocOrReport(1024, nullptr));
        if (!fresh) return nullptr;
        fresh[0] = '\0';
        *buffer = fresh;
        *length = 0;
        *size = 1024;
    }
    // A null text still leaves a valid empty buffer behind when there was none.
    if (!text) return *buffer;
    const size_t n = strlen(text);
    // An equal sum has to grow too, because the NUL needs a byte: 1023 characters fit in 1024
    // bytes, but 1024 do not.
    if (*length + n >= *size) {
        // Rounds up to the next block above the new length: 1000 characters plus 100 give (1100 /
        // 1024) * 1024 + 1024 = 2048.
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

// The fallback of 1 gives callers a divisor that is not zero when there is no font.
int ExportColumnWidth(const HTMLPart* hw) { return hw && hw->font ? hw->font->maxCharWidth() : 1; }

char* PlainTextOfRange(LayoutElement* start, LayoutElement* end, int start_pos, int end_pos, int column_width,
                       int left_margin) {
    if (!start) return nullptr;
    // With a null end there is nothing to compare, and the walk runs to the end of the list.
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
                // text_length counts one more than the characters: a length of 6 gives 5
                // characters, at positions 0 to 4.
                const int chars = std::max(e->text_length - 1, 0);
                int from = e == start ? std::clamp(start_pos, 0, chars) : 0;
                // The bound of -1 keeps the clamp range valid for an empty text, where chars - 1
                // is -1; to is then below from and nothing is copied.
                int to = e == end ? std::clamp(end_pos, -1, chars - 1) : chars - 1;
                if (indent) {
                    // An element at x 50 with a left margin of 20 and columns of 10 pixels gets 3
                    // blanks. Since indent starts out false, the first line of the range gets
                    // none.
                    const int blanks = (e->x - left_margin) / column;
                    if (blanks > 0) out.append(blanks, ' ');
                    indent = false;
                }
                if (to >= from) out.append(e->text + from, to - from + 1);
                appended = true;
            } else if (e->type == ElementLineEnd) {
                out += '\n';
                indent = true;
                appended = true;
            }
        }
        // Tested outside the check for internal elements, so that a range ending on an internal
        // one still stops there.
        if (e == end) break;
    }
    // The flag, not the length of the result, decides: a range holding just an empty text gives an
    // empty string, not null.
    if (!appended) return nullptr;
    return HTMLCopyOrReport(out, "No space for return string\n");
}

// The character that underlines a line of `font`, or 0 when it is no heading.
static char UnderlineOf(const HTMLPart* hw, const HTMLFont* font) {
    if (!hw || !font) return 0;
    // A heading is recognised by the identity of its font record. If two levels share one record,
    // the lower level's mark is used.
    const HTMLFont* const headings[] = {hw->header1Font, hw->header2Font, hw->header3Font,
                                        hw->header4Font, hw->header5Font, hw->header6Font};
    const char marks[] = {'*', '=', '+', '-', '~', '.'};
    for (int i = 0; i < 6; ++i)
        if (headings[i] && headings[i] == font) return marks[i];
    return 0;
}

// The line under a heading: every character after the indentation becomes `mark`.
static std::string UnderlineFor(const std::string& line, size_t indentation, char mark) {
    std::string under = line;
    // With indentation 2 and mark '=', "  Title" becomes "  =====". The minimum covers a line
    // shorter than its indentation.
    for (size_t i = std::min(indentation, under.size()); i < under.size(); ++i) under[i] = mark;
    return under;
}

char* FancyTextOfRange(HTMLPart* hw, LayoutElement* start, LayoutElement* end, int start_pos, int end_pos,
                       int column_width, int left_margin) {
    if (!start) return nullptr;
    if (end && PositionAfter(start, end, start_pos, end_pos)) {
        std::swap(start, end);
        std::swap(start_pos, end_pos);
    }
    const int column = column_width > 0 ? column_width : 1;

    // A range that starts at the beginning of a line (or of a list item) is
    // indented as the document is; one that starts inside a line is not.
    bool indent = false;
    // Read after the swap above, so that it is the neighbour of the end that comes first.
    LayoutElement* before = start->prev;
    const bool starts_line = start_pos == 0 && (!before || before->type == ElementBullet ||
                                                before->line_number != start->line_number);
    if (starts_line) {
        // A range that stays within one line is exported without indentation or bullet, even when
        // it begins the line.
        bool has_line_end = false;
        for (LayoutElement* e = start; e; e = e->next) {
            if (!e->internal && e->type == ElementLineEnd) {
                has_line_end = true;
                break;
            }
            if (e == end) break;
        }
        if (has_line_end) {
            indent = true;
            // Steps back so that the walk meets the bullet and writes it. The first text then no
            // longer equals start, which changes nothing, because start_pos is 0 here.
            if (before && before->type == ElementBullet) start = before;
        }
    }

    std::string out, line;
    size_t indentation = 0;
    bool appended = false;
    const LayoutElement* last = nullptr;
    for (LayoutElement* e = start; e; e = e->next) {
        if (!e->internal) {
            if (e->type == ElementBullet) {
                if (indent) {
                    // Leaves room for the two characters of "o ": a bullet 60 pixels from the
                    // margin with 10 pixel columns gets 4 blanks, and indentation ends as 6, so an
                    // underline begins below the text after the bullet.
                    const int blanks = (e->x - left_margin) / column - 2;
                    indentation = blanks > 0 ? static_cast<size_t>(blanks) : 0;
                    line.append(indentation, ' ');
                    line += "o ";
                    indentation += 2;
                    indent = false;
                }
                appended = true;
                last = e;
            } else if (e->type == ElementText && e->text) {
                const int chars = std::max(e->text_length - 1, 0);
                const int from = e == start ? std::clamp(start_pos, 0, chars) : 0;
                const int to = e == end ? std::clamp(end_pos, -1, chars - 1) : chars - 1;
                if (indent) {
                    const int blanks = (e->x - left_margin) / column;
                    indentation = blanks > 0 ? static_cast<size_t>(blanks) : 0;
                    line.append(indentation, ' ');
                    indent = false;
                }
                if (to >= from) line.append(e->text + from, to - from + 1);
                appended = true;
                last = e;
            } else if (e->type == ElementLineEnd) {
                out += line;
                out += '\n';
                // The line end's own font decides whether the finished line is a heading.
                if (const char mark = UnderlineOf(hw, e->font)) {
                    out += UnderlineFor(line, indentation, mark);
                    out += '\n';
                }
                line.clear();
                indentation = 0;
                indent = true;
                appended = true;
                last = e;
            }
        }
        if (e == end) break;
    }
    // The range may stop before a line end. This last piece gets no closing newline, and its
    // underline follows the font of the last element used.
    if (!line.empty()) {
        out += line;
        if (const char mark = last ? UnderlineOf(hw, last->font) : 0) {
            out += '\n';
            out += UnderlineFor(line, indentation, mark);
        }
    }
    if (!appended) return nullptr;
    return HTMLCopyOrReport(out, "No space for return string\n");
}

// The widest line of a text inside preformatted marks, in columns, with the count
// continuing across text marks until a newline.
static void WidestColumns(const char* text, int& columns, int& widest) {
    const char* p = text;
    while (p && *p) {
        p = CountLineColumns(p, &columns);
        widest = std::max(widest, columns);
    }
}

// Keeps separate counts for the two fonts, as the line with the most columns need not be the
// widest in pixels. Text inside both kinds counts as plain.
int PreformattedWidth(HTMLPart* hw, mark_up* list) {
    int plain_depth = 0, listing_depth = 0;
    int plain_columns = 0, listing_columns = 0, plain_widest = 0, listing_widest = 0;
    for (const mark_up* m = list; m; m = m->next()) {
        const bool plain_kind =
            m->type == MarkExample || m->type == MarkPreformatted || m->type == MarkPlainText;
        if (plain_kind || m->type == MarkListing) {
            int& depth = plain_kind ? plain_depth : listing_depth;
            // An end mark without a start leaves the depth at 0 rather than below it.
            depth = m->end_tag_flag ? std::max(depth - 1, 0) : depth + 1;
            // Start and end marks of either kind begin a new line for both counts.
            plain_columns = listing_columns = 0;
        } else if (m->type == MarkText && m->text()) {
            if (plain_depth > 0)
                WidestColumns(m->text(), plain_columns, plain_widest);
            else if (listing_depth > 0)
                WidestColumns(m->text(), listing_columns, listing_widest);
        }
    }
    const long plain =
        hw && hw->plainFont ? static_cast<long>(plain_widest) * hw->plainFont->maxCharWidth() : 0;
    const long listing =
        hw && hw->listingFont ? static_cast<long>(listing_widest) * hw->listingFont->maxCharWidth() : 0;
    // The cap of 2^30 keeps the result within an int.
    return static_cast<int>(std::min<long>(std::max(plain, listing), 1L << 30));
}
