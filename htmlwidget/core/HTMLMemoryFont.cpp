/*
 * Measures text by adding up a table of 256 byte widths, with no display involved. Each setter
 * changes its fields and then calls update, which passes the whole set to setMetrics so that the
 * base font stays in step.
 */
#include "htmlwidget/core/HTMLMemoryFont.h"

#include <algorithm>

HTMLMemoryFont::HTMLMemoryFont(int ascent, int descent, int char_width)
    : ascent_(ascent),
      descent_(descent),
      max_ascent_(ascent),
      max_descent_(descent),
      max_width_(char_width),
      max_lbearing_(0),
      max_rbearing_(char_width) {
    widths_.fill(char_width);
    update();
}

void HTMLMemoryFont::update() {
    setMetrics(ascent_, descent_, max_ascent_, max_descent_, max_width_, max_lbearing_, max_rbearing_);
}

int HTMLMemoryFont::textWidth(const char* text, std::size_t length) const {
    int width = 0;
    // Plain char may be signed: without the cast, byte 233 could index the table at -23.
    for (std::size_t i = 0; i < length; ++i) width += widths_[static_cast<unsigned char>(text[i])];
    return width;
}

HTMLMemoryFont& HTMLMemoryFont::setCharWidth(unsigned char c, int width) {
    widths_[c] = width;
    // Searched afresh because narrowing the widest byte can lower the maximum.
    max_width_ = *std::max_element(widths_.begin(), widths_.end());
    update();
    return *this;
}

HTMLMemoryFont& HTMLMemoryFont::setMaxExtents(int max_ascent, int max_descent) {
    max_ascent_ = max_ascent;
    max_descent_ = max_descent;
    update();
    return *this;
}

HTMLMemoryFont& HTMLMemoryFont::setMaxBearings(int left, int right) {
    max_lbearing_ = left;
    max_rbearing_ = right;
    update();
    return *this;
}
