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

    virtual int ascent() const = 0;           // the font's ascent
    virtual int descent() const = 0;          // the font's descent
    virtual int maxAscent() const = 0;        // ascent of the tallest glyph
    virtual int maxDescent() const = 0;       // descent of the deepest glyph
    virtual int maxCharWidth() const = 0;     // widest advance
    virtual int maxLeftBearing() const = 0;   // greatest left bearing
    virtual int maxRightBearing() const = 0;  // greatest right bearing
    virtual int textWidth(const char* text, std::size_t length) const = 0;

    // The width of each byte value, when the width of a string is the sum of
    // the widths of its bytes (as for X core fonts, which have no kerning); null
    // when it is not. Lets the formatter measure a word as it reads it.
    virtual const int* byteWidths() const;

    // The toolkit's own font record behind this one (an XFontStruct for the
    // widget's fonts), for drawing; null for fonts made in memory.
    virtual void* native() const;
};

// Height of a line in `font`: its maximum ascent plus the greater of its
// descent and its maximum descent.
int HTMLFontLineHeight(const HTMLFont* font);
