#include "htmlwidget/HTMLXFont.h"

#include <climits>

int HTMLXFont::textWidth(const char* text, std::size_t length) const {
    const int n = length > INT_MAX ? INT_MAX : static_cast<int>(length);
    return XTextWidth(font_, text, n);
}
