// Lays documents out with a chosen set of fonts and writes the element list as
// text, one element a line, so tests compare whole layouts with tables.
#pragma once

#include "htmlwidget/core/HTMLFont.h"
#include "htmlwidget/core/HTMLInstance.h"

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// The metrics of a fixed-width X font, so that a font made in memory and the
// real font of that name lay out alike.
struct FontSpec {
    const char* role;
    const char* xlfd;
    int ascent, descent, max_ascent, max_descent, width, lbearing, rbearing;
};

// body 6x13, bold 6x13bold, italic the 7-wide oblique, fixed and plain 7x13,
// their bold 7x13bold, header 1 10x20, header 2 9x15, the rest 8x13 and 6x13.
const std::vector<FontSpec>& TestFontSpecs();

class FontSet {
public:
    virtual ~FontSet() = default;
    const HTMLFont* byRole(const std::string& role) const { return roles_.at(role); }
    std::string nameOf(const HTMLFont* f) const;
    void assignTo(HTMLPart* hw) const;

protected:
    void add(const std::string& role, const HTMLFont* font) { roles_[role] = font; }

private:
    std::map<std::string, const HTMLFont*> roles_;
};

std::unique_ptr<FontSet> MemoryFontSet();

class LayoutRun {
public:
    explicit LayoutRun(const FontSet& fonts);
    ~LayoutRun();

    // Parses and lays out `html` (kept alive here) at `width`; the height.
    int layout(const std::string& html, int width = 400);
    int relayout(int width);  // the same text again
    std::string dump() const;
    int width() const { return width_; }

    HTMLPart hw;

private:
    void dumpCells(std::ostream& out, const LayoutElement* e) const;
    const FontSet& fonts_;
    std::string text_;
    int width_ = 0;
};

// A resolver for tests: every SRC is an image of its "WxH" prefix (40x30 for
// "40x30.gif", also after "internal-"), and sources beginning "none" resolve to
// nothing.
InlineImage* TestResolveImage(Widget, char* src, int noload);
void ForgetTestImages();
