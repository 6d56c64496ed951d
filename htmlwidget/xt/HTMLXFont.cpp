/*
 * Measures text through XTextWidth and keeps single-byte widths in a table filled on first use.
 */
#include "htmlwidget/xt/HTMLXFont.h"

#include <climits>

int HTMLXFont::textWidth(const char* text, std::size_t length) const {
    // XTextWidth takes an int count, so longer text is measured only up to INT_MAX bytes.
    const int n = length > INT_MAX ? INT_MAX : static_cast<int>(length);
    return XTextWidth(font_, text, n);
}

const int* HTMLXFont::byteWidths() const {
    if (!measured_) {
        for (int c = 0; c < 256; ++c) {
            const char byte = static_cast<char>(c);
            widths_[c] = XTextWidth(font_, &byte, 1);
        }
        measured_ = true;
    }
    return widths_.data();
}
