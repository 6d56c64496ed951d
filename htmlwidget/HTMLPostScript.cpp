#include "htmlwidget/HTMLPostScript.h"

// PostScript output is not built yet: there is nothing to print.
char* PSdocument(HTMLWidget, LayoutElement*, LayoutElement* start, LayoutElement*, int, int, int, int, int) {
    (void)start;
    return nullptr;
}
