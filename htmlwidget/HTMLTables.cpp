#include "htmlwidget/HTMLTables.h"

#include <cstdlib>

LayoutTable* ParseTable(HTMLPart*, mark_up**) { return nullptr; }

void FreeLayoutTable(LayoutTable* table) {
    if (!table) return;
    const int cells = table->cells ? table->rows * table->columns : 0;
    for (int i = 0; i < cells; ++i) {
        LayoutCell& cell = table->cells[i];
        std::free(cell.text);
        for (int l = 0; l < cell.line_count; ++l) std::free(cell.lines[l]);
        std::free(cell.lines);
    }
    std::free(table->cells);
    std::free(table);
}
