/*
 * Gives fonts their shared defaults, with no native record and no byte widths unless a kind
 * overrides them, and stores the metrics.
 */
#include "htmlwidget/core/HTMLFont.h"

#include <algorithm>

HTMLFont::~HTMLFont() = default;

void* HTMLFont::native() const { return nullptr; }

const int* HTMLFont::byteWidths() const { return nullptr; }

void HTMLFont::setMetrics(int ascent, int descent, int max_ascent, int max_descent, int max_width,
                          int max_lbearing, int max_rbearing) {
    ascent_ = ascent;
    descent_ = descent;
    max_ascent_ = max_ascent;
    max_descent_ = max_descent;
    max_width_ = max_width;
    max_lbearing_ = max_lbearing;
    max_rbearing_ = max_rbearing;
}

// Maximum ascent 11, descent 3 and maximum descent 4 give 11 + 4 = 15.
int HTMLFontLineHeight(const HTMLFont* font) {
    return font->maxAscent() + std::max(font->descent(), font->maxDescent());
}
