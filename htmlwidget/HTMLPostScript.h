// The document as a PostScript program for printing.
#pragma once

#include "htmlwidget/HTMLLines.h"

typedef struct _HTMLRec* HTMLWidget;

// The PostScript text of the range from `start` (its text from `start_pos`) up to,
// not including, `end` (null: to the end), in font family `family` (0 Times,
// 1 Helvetica, 2 New Century Schoolbook); a new string, or null.
char* PSdocument(HTMLWidget hw, LayoutElement* first, LayoutElement* start, LayoutElement* end, int start_pos,
                 int end_pos, int char_width, int left_margin, int family);
