// Table records of table elements. The table parser that fills them is not
// built yet: ParseTable makes no table, so a table's marks are laid out as
// the flow they contain and its element stands alone without a record.
#pragma once

#include "htmlwidget/HTMLInstance.h"

struct LayoutCell {
    int colspan;
    int rowspan;
    unsigned char continues_rowspan;
    unsigned char continues_colspan;
    int align;  // 3 left, 4 center, 5 right
    int natural_width;
    int natural_height;
    int assigned_width;
    int assigned_height;
    unsigned char header;
    int has_text;
    char* text;
    const HTMLFont* font;
    char** lines;
    int line_count;
};

struct LayoutTable {
    unsigned char bordered;
    int width;
    int height;
    int columns;
    int rows;
    LayoutCell* cells;  // rows x columns, row by row
};

// The table of the TABLE start mark at *position, or null. The position may be
// moved on to the table's end mark (or to null when the list ends first).
LayoutTable* ParseTable(HTMLPart* hw, mark_up** position);
// Frees a table with its cells' texts and lines; null is accepted.
void FreeLayoutTable(LayoutTable* table);
