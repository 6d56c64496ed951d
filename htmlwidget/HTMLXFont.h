// An HTMLFont backed by an X font structure, for the widget's fonts. Widths are
// the overall width of the X text-extents computation, made on the client side
// from the structure's per-character metrics.
#pragma once

#include "htmlwidget/HTMLFont.h"

#include <X11/Xlib.h>

#include <array>

class HTMLXFont : public HTMLFont {
public:
    explicit HTMLXFont(XFontStruct* font) : font_(font) {}

    int ascent() const override { return font_->ascent; }
    int descent() const override { return font_->descent; }
    int maxAscent() const override { return font_->max_bounds.ascent; }
    int maxDescent() const override { return font_->max_bounds.descent; }
    int maxCharWidth() const override { return font_->max_bounds.width; }
    int maxLeftBearing() const override { return font_->max_bounds.lbearing; }
    int maxRightBearing() const override { return font_->max_bounds.rbearing; }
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
