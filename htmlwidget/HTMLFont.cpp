/*
 * Gives the font interface its null defaults and works out a line's height from the metrics.
 */
#include "htmlwidget/HTMLFont.h"

#include <algorithm>

HTMLFont::~HTMLFont() = default;

void* HTMLFont::native() const { return nullptr; }

const int* HTMLFont::byteWidths() const { return nullptr; }

int HTMLFontLineHeight(const HTMLFont* font) {
    return font->maxAscent() + std::max(font->descent(), font->maxDescent());
}
