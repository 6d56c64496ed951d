// What the formatter needs to know of a font: the metrics an X font structure
// carries and the width of a string (the overall width of the X text-extents
// computation). The widget backs it with X fonts (HTMLXFont); layout tests and
// the fuzz target use fonts made in memory (HTMLMemoryFont), so the parser and
// the formatter run without a display.
#pragma once

#include <cstddef>

class HTMLFont {
public:
    virtual ~HTMLFont();

    int ascent() const { return ascent_; }                 // the font's ascent
    int descent() const { return descent_; }               // the font's descent
    int maxAscent() const { return max_ascent_; }          // ascent of the tallest glyph
    int maxDescent() const { return max_descent_; }        // descent of the deepest glyph
    int maxCharWidth() const { return max_width_; }        // widest advance
    int maxLeftBearing() const { return max_lbearing_; }   // greatest left bearing
    int maxRightBearing() const { return max_rbearing_; }  // greatest right bearing
    virtual int textWidth(const char* text, std::size_t length) const = 0;

    // The width of each byte value, when the width of a string is the sum of
    // the widths of its bytes (as for X core fonts, which have no kerning); null
    // when it is not. Lets the formatter measure a word as it reads it.
    virtual const int* byteWidths() const;

    // The toolkit's own font record behind this one (an XFontStruct for the
    // widget's fonts), for drawing; null for fonts made in memory.
    virtual void* native() const;

protected:
    // The metrics are fixed when the font is made (the formatter reads them at
    // every element), and set by the kinds of font.
    void setMetrics(int ascent, int descent, int max_ascent, int max_descent, int max_width, int max_lbearing,
                    int max_rbearing);

private:
    int ascent_ = 0, descent_ = 0, max_ascent_ = 0, max_descent_ = 0;
    int max_width_ = 0, max_lbearing_ = 0, max_rbearing_ = 0;
};

// Height of a line in `font`: its maximum ascent plus the greater of its
// descent and its maximum descent.
int HTMLFontLineHeight(const HTMLFont* font);
