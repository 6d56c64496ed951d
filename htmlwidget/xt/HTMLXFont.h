// An HTMLFont backed by an X font structure, for the widget's fonts. Widths are
// the overall width of the X text-extents computation, made on the client side
// from the structure's per-character metrics.
#pragma once

#include "htmlwidget/core/HTMLFont.h"

#include <X11/Xlib.h>

#include <array>

class HTMLXFont : public HTMLFont {
public:
    explicit HTMLXFont(XFontStruct* font) : font_(font) {
        setMetrics(font->ascent, font->descent, font->max_bounds.ascent, font->max_bounds.descent,
                   font->max_bounds.width, font->max_bounds.lbearing, font->max_bounds.rbearing);
    }
    int textWidth(const char* text, std::size_t length) const override;
    // XTextWidth adds up the widths of the characters (the default character's
    // for those the font lacks), so each byte is measured once, when first asked.
    const int* byteWidths() const override;
    void* native() const override { return font_; }

    XFontStruct* font() const { return font_; }

private:
    XFontStruct* font_;
    mutable std::array<int, 256> widths_{};
    mutable bool measured_ = false;
};
