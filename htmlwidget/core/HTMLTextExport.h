// The document as text: plain, and formatted with bullets and underlined headings.
#pragma once

#include <cstddef>

#include "htmlwidget/core/HTMLLines.h"

struct mark_up;

// Appends `text` to a heap buffer that grows by blocks of 1024 bytes; null when
// an allocation fails (the buffer is left as it was).
char* GrowAppend(char** buffer, size_t* length, size_t* size, const char* text);
// The width of a column for the indentation of exported text: the widest
// character of the widget's `font`.
int ExportColumnWidth(const HTMLPart* hw);
// The plain text of (start, start_pos)..(end, end_pos), both inclusive; end null
// runs to the end of the list. A new string, or null when nothing was appended.
char* PlainTextOfRange(LayoutElement* start, LayoutElement* end, int start_pos, int end_pos, int column_width,
                       int left_margin);
char* FancyTextOfRange(HTMLPart* hw, LayoutElement* start, LayoutElement* end, int start_pos, int end_pos,
                       int column_width, int left_margin);
// The width in pixels of the widest preformatted line of `list` (XMP, PRE and
// PLAINTEXT in `plainFont`, LISTING in `listingFont`).
int PreformattedWidth(HTMLPart* hw, mark_up* list);
