// The HTML parser and the formatter on arbitrary documents, laid out with fonts
// made in memory at two widths (the second layout reuses the first's records),
// with images resolved, delayed or missing and form controls of given sizes;
// then a third document with the second's controls still in place.
#include "htmlwidget/core/HTMLFormat.h"
#include "htmlwidget/core/HTMLForms.h"
#include "htmlwidget/core/HTMLImages.h"
#include "htmlwidget/core/HTMLInstance.h"
#include "htmlwidget/core/HTMLMemoryFont.h"
#include "htmlwidget/core/HTMLTextExport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

namespace {

std::deque<InlineImage> Images;

InlineImage* Resolve(Widget, char* src, int noload) {
    const std::size_t n = std::strlen(src);
    if (noload && n % 3 == 0) return nullptr;
    if (n % 5 == 0) return nullptr;
    Images.emplace_back();
    Images.back().width = static_cast<int>(n % 97);
    Images.back().height = static_cast<int>((n * 7) % 61);
    return &Images.back();
}

int Visited(Widget, char* href) { return std::strlen(href) % 2; }

FormControl* MakeControl(HTMLPart* hw, const char* text, int x, int y, int id, FormRecord* form) {
    const int n = static_cast<int>(std::strlen(text));
    return AppendFormControl(hw, form, nullptr, ControlText, id, x, y, n % 150, 10 + n % 30, strdup(text),
                             nullptr, nullptr, 0);
}

const HTMLFont* ControlFont(HTMLPart*, FormControl* c) {
    static const HTMLMemoryFont font(9, 3, 6);
    return c->id % 2 ? &font : nullptr;
}

// Reads every element's text as the export does: texts that point into the
// mark-up records must lie inside live ones.
void ExportText(HTMLPart& hw) {
    std::free(PlainTextOfRange(hw.elements, nullptr, 0, 0, ExportColumnWidth(&hw), hw.marginWidth));
    std::free(FancyTextOfRange(&hw, hw.elements, nullptr, 0, 0, ExportColumnWidth(&hw), hw.marginWidth));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static HTMLMemoryFont body(11, 2, 6), bold(11, 2, 7), fixed(10, 3, 7), big(20, 5, 12), small(7, 2, 4);
    static bool ready = false;
    if (!ready) {
        for (int c = 0; c < 256; ++c) bold.setCharWidth(static_cast<unsigned char>(c), 4 + c % 6);
        small.setMaxExtents(9, 3).setMaxBearings(-1, 5);
        ready = true;
    }
    if (size < 3) return 0;
    const int width = 40 + (data[0] | data[1] << 8) % 1200;
    const uint8_t flags = data[2];
    const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
    // A part of the input also stands as the header and the footer.
    const std::string header = text.substr(0, text.size() / 8);
    const std::string footer = text.substr(text.size() - text.size() / 8);

    HTMLPart hw;
    HTMLPartSetDefaults(&hw);
    hw.font = &body;
    hw.boldFont = hw.plainboldFont = hw.fixedboldFont = &bold;
    hw.fixedFont = hw.plainFont = hw.listingFont = &fixed;
    hw.header1Font = hw.header2Font = &big;
    hw.supSubFont = &small;
    // The other fonts stay unset: the formatter stands the body font in.
    hw.marginWidth = flags & 1 ? 0 : 20;
    hw.percentVerticalSpace = flags & 2 ? 0 : 90;
    hw.delayImageLoads = (flags & 4) != 0;
    hw.imageBorders = (flags & 8) != 0;
    if (flags & 16) hw.resolveImageFunction = Resolve;
    if (flags & 32) hw.previouslyVisitedTestFunction = Visited;
    if (flags & 64) {
        hw.make_form_control = MakeControl;
        hw.form_control_font = ControlFont;
    }
    hw.text = const_cast<char*>(text.c_str());
    if (flags & 128) {
        hw.headerText = const_cast<char*>(header.c_str());
        hw.footerText = const_cast<char*>(footer.c_str());
    }
    HTMLPartParseTexts(&hw);
    int w = width;
    LayoutDocument(&hw, w);
    ExportText(hw);
    w = width / 2 + 1;
    LayoutDocument(&hw, w);
    ExportText(hw);
    // Another document shown with the controls of this one, as a list handed
    // back from the history would be.
    hw.text = const_cast<char*>(footer.c_str());
    HTMLPartParseTexts(&hw);
    w = width;
    LayoutDocument(&hw, w);
    ExportText(hw);
    HTMLPartReleaseDocument(&hw);
    FreeFormControls(hw.form_controls);
    Images.clear();
    return 0;
}
