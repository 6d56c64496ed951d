// The widget's search, hit testing and text export on arbitrary documents, laid
// out with fonts made in memory (no display): the first bytes choose the width,
// a pattern and points; the rest is the document.
#include "htmlwidget/xt/HTMLWidget.h"
#include "htmlwidget/xt/HTMLDraw.h"
#include "htmlwidget/core/HTMLFormat.h"
#include "htmlwidget/core/HTMLForms.h"
#include "htmlwidget/core/HTMLMemoryFont.h"
#include "htmlwidget/xt/HTMLWidgetP.h"
#include "htmlwidget/core/HTMLParse.h"
#include "htmlwidget/xt/HTMLPostScript.h"
#include "htmlwidget/core/HTMLTextExport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

// The static fonts are built once and shared by all inputs, while the record, the text and the
// layout are made afresh on each call.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static HTMLMemoryFont body(11, 2, 6), fixed(10, 3, 7), big(20, 5, 12);
    if (size < 8) return 0;
    // Two bytes, low one first, give a width from 40 to 1039: bytes 0x10 and 0x04 make 1040, which
    // leaves 40 and so a width of 80.
    const int width = 40 + (data[0] | data[1] << 8) % 1000;
    const size_t pattern_length = 1 + data[2] % 6;
    // Keeps the length subtraction for the document text from wrapping; an empty document still
    // passes.
    if (size < 8 + pattern_length) return 0;
    std::string pattern(reinterpret_cast<const char*>(data + 8), pattern_length);
    // The pattern is handed over as a C string, so a zero byte would cut it short or leave it
    // empty.
    for (char& c : pattern)
        if (c == '\0') c = ' ';
    std::string text(reinterpret_cast<const char*>(data + 8 + pattern_length), size - 8 - pattern_length);

    auto record = std::make_unique<HTMLRec>();
    // No Xt call creates this widget, so every field not set below stays zero or null.
    std::memset(static_cast<void*>(record.get()), 0, sizeof(HTMLRec));
    HTMLWidget hw = record.get();
    HTMLPart& part = hw->html;
    HTMLPartSetDefaults(&part);
    part.widget = reinterpret_cast<Widget>(hw);
    part.font = part.italicFont = part.boldFont = part.addressFont = &body;
    part.fixedFont = part.fixedboldFont = part.fixeditalicFont = part.plainFont = &fixed;
    part.plainboldFont = part.plainitalicFont = part.listingFont = part.supSubFont = &fixed;
    part.header1Font = part.header2Font = part.header3Font = &big;
    part.header4Font = part.header5Font = part.header6Font = &body;
    // The part points into this string, which therefore has to outlive the layout and the exports.
    part.text = text.data();
    part.html_objects = HTMLParseMarkup(nullptr, part.text);
    int w = width;
    part.doc_height = LayoutDocument(&part, w);
    part.use_vbar = 1;
    part.scroll_y = data[3] * 7;

    Widget widget = reinterpret_cast<Widget>(hw);
    DocPosition start{0, 0}, end{0, 0};
    const int backward = data[4] & 1, caseless = data[4] & 2;
    for (int round = 0;
         round < 4 && HTMLFindString(widget, pattern.data(), &start, &end, backward, caseless) == 1;
         round++) {
        // A forward search goes on from the end of the last match; the bound of four rounds stops
        // a search that keeps matching.
        if (!backward) start = end;
    }
    LayoutElement* picked[2] = {nullptr, nullptr};
    int picked_pos[2] = {0, 0};
    for (int i = 0; i < 4; i++) {
        int pos;
        // With bytes 10 and 50 the points are (10, 10), (20, 60), (30, 110) and (40, 160); a small
        // second byte gives a negative y.
        LayoutElement* e = ElementAtPoint(hw, data[5] * (i + 1), data[6] * (i + 1) - 40, &pos);
        if (i < 2) {
            picked[i] = e;
            picked_pos[i] = pos;
        }
    }
    free(PlainTextOfRange(part.elements, nullptr, 0, 0, 6, part.marginWidth));
    free(FancyTextOfRange(&part, part.elements, nullptr, 0, 0, 6, part.marginWidth));
    free(PSdocumentOfPart(&part, part.elements, nullptr, 0, part.marginWidth, data[4] & 3, 72.0f));
    // Either point may have hit no element, and a range needs both ends.
    if (picked[0] && picked[1]) {
        free(PlainTextOfRange(picked[0], picked[1], picked_pos[0], picked_pos[1], 6, part.marginWidth));
        free(
            FancyTextOfRange(&part, picked[0], picked[1], picked_pos[0], picked_pos[1], 6, part.marginWidth));
    }
    // The controls belong to whoever shows the document (the application).
    FreeFormControls(part.form_controls);
    // Cleared so that the release below finds no pointer to freed controls.
    part.form_controls = nullptr;
    HTMLPartReleaseDocument(&part);
    return 0;
}
