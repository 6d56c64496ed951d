#include "htmlwidget/HTMLTableDisplay.h"

// Tables are laid out as a box of their size; their borders and cells are not
// drawn yet.
void DrawTable(HTMLWidget, LayoutElement*) {}
