/*
 * Supplies the two marker hrefs, the shared icon records and the list handling for form records.
 * Markers are fresh heap copies recognised later by their text, whereas the icons are static
 * records recognised by address, which is how IsIconRecord tells them from other images. Asking
 * for an icon resets it for whoever already holds a pointer to it.
 */
#include "htmlwidget/core/HTMLImages.h"

#include "htmlwidget/core/HTMLMemory.h"

#include "htmlwidget/core/HTMLLines.h"

#include <cstdlib>
#include <cstring>

namespace {

const char DelayedMarker[] = "Delayed Image";
const char FormMapMarker[] = "ISMAP Form";

InlineImage DelayedIcon{};
InlineImage AnchoredDelayedIcon{};
InlineImage MissingIcon{};

// A marker href goes into an element: the layout cannot do without it.
constexpr const char* kMarkerMessage = "Cannot allocate space for copy of text element data\n";

void ResetIcon(InlineImage& icon, int delayed, int width, int height) {
    icon.internal = 0;
    icon.delayed = delayed;
    icon.fetched = 0;
    icon.width = width;
    icon.height = height;
    icon.color_count = 0;
    icon.reds = icon.greens = icon.blues = nullptr;
    icon.pixel_bytes = nullptr;
    icon.image = 0;
}

}  // namespace

char* MarkerDelayedNew() { return HTMLCopyOrExit(DelayedMarker, kMarkerMessage); }
char* MarkerFormMapNew() { return HTMLCopyOrExit(FormMapMarker, kMarkerMessage); }

int MarkerIsDelayed(HTMLPart*, const char* href) {
    return href && std::strcmp(href, DelayedMarker) == 0 ? 1 : 0;
}

int MarkerIsFormMap(HTMLPart*, const char* href) {
    return href && std::strcmp(href, FormMapMarker) == 0 ? 1 : 0;
}

int DelayedStripHeight(HTMLPart*) { return 12; }

// The 9 is the length of the prefix, and case matters.
bool IsInternalImageSource(const char* src) { return src && std::strncmp(src, "internal-", 9) == 0; }

InlineImage* DelayedIconRecord(HTMLPart*, int anchored) {
    ResetIcon(DelayedIcon, 1, 40, 30);
    if (!anchored) return &DelayedIcon;
    // The height of 42 equals the plain icon's 30 plus the 12 that DelayedStripHeight returns.
    ResetIcon(AnchoredDelayedIcon, 0, 40, 42);
    return &AnchoredDelayedIcon;
}

InlineImage* MissingIconRecord() {
    ResetIcon(MissingIcon, 0, 64, 64);
    return &MissingIcon;
}

int IsIconRecord(const InlineImage* image) {
    return image == &DelayedIcon || image == &AnchoredDelayedIcon || image == &MissingIcon ? 1 : 0;
}

void AppendFormRecord(HTMLPart* hw, FormRecord* form) {
    form->next = nullptr;
    LayoutState& s = CurrentLayout();
    // Appends at the remembered tail while nothing follows it, otherwise walks from the head, as
    // AppendFormControl does.
    FormRecord** link = s.form_tail && !s.form_tail->next ? &s.form_tail->next : &hw->form_records;
    while (*link) link = &(*link)->next;
    *link = form;
    s.form_tail = form;
}

// Records and their four strings must come from the malloc family, because they go to std::free.
void FreeFormRecords(FormRecord* forms) {
    while (forms) {
        FormRecord* next = forms->next;
        std::free(forms->action);
        std::free(forms->method);
        std::free(forms->enctype);
        std::free(forms->encentity);
        std::free(forms);
        forms = next;
    }
}
