// A font made in memory: fixed metrics and a width per byte. It lets layout run
// and be checked without a display.
#pragma once

#include "htmlwidget/core/HTMLFont.h"

#include <array>

class HTMLMemoryFont : public HTMLFont {
public:
    // Every byte `char_width` wide; maximum ascent and descent equal the font's.
    HTMLMemoryFont(int ascent, int descent, int char_width);

    int textWidth(const char* text, std::size_t length) const override;
    const int* byteWidths() const override { return widths_.data(); }

    HTMLMemoryFont& setCharWidth(unsigned char c, int width);
    HTMLMemoryFont& setMaxExtents(int max_ascent, int max_descent);
    HTMLMemoryFont& setMaxBearings(int left, int right);

private:
    void update();
    int ascent_, descent_, max_ascent_, max_descent_;
    int max_width_, max_lbearing_, max_rbearing_;
    std::array<int, 256> widths_{};
};
