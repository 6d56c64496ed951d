// Documents with their expected layouts, for the fonts of TestFontSpecs: shared
// by the tests with fonts made in memory and those with real X fonts.
#pragma once

struct LayoutCase {
    const char* name;
    const char* html;
    int width;
    int height;
    const char* elements;  // LayoutRun::dump()
};

extern const LayoutCase LayoutCases[];
extern const int LayoutCaseCount;
