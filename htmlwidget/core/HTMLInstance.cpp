/*
 * Sets up an HTMLPart, parses its three texts and releases what a document or a single layout
 * allocated. HTMLPartReleaseDocument calls HTMLPartReleaseLayout and adds what outlives one
 * layout: the mark-up lists and the two href lists. Freed pointers are cleared so that the part
 * can be filled again.
 */
#include "htmlwidget/core/HTMLInstance.h"

#include "htmlwidget/core/HTMLForms.h"
#include "htmlwidget/core/HTMLImages.h"
#include "htmlwidget/core/HTMLLines.h"
#include "htmlwidget/core/HTMLMemory.h"
#include "htmlwidget/core/HTMLParse.h"

#include <cstdlib>
#include <cstring>

void HTMLPartSetDefaults(HTMLPart* hw) {
    // Overwrites pointers without freeing them, so the part must not own anything yet.
    std::memset(static_cast<void*>(hw), 0, sizeof(HTMLPart));
    hw->marginWidth = 20;
    hw->marginHeight = 20;
    hw->verticalScrollOnRight = 1;
    hw->percentVerticalSpace = 90;
}

void HTMLPartParseTexts(HTMLPart* hw) {
    hw->html_objects = HTMLParseMarkup(hw->html_objects, hw->text);
    hw->header_objects = HTMLParseMarkup(hw->header_objects, hw->headerText);
    hw->footer_objects = HTMLParseMarkup(hw->footer_objects, hw->footerText);
}

void HTMLPartReleaseLayout(HTMLPart* hw) {
    // The elements go before layout_strings, which holds their texts and hrefs.
    FreeLayoutElements(hw->elements);
    hw->elements = nullptr;
    delete hw->layout_strings;
    hw->layout_strings = nullptr;
    std::free(hw->line_index);
    hw->line_index = nullptr;
    hw->line_count = 0;
    std::free(hw->titleText);
    hw->titleText = nullptr;
    FreeFormRecords(hw->form_records);
    hw->form_records = nullptr;
}

void HTMLPartReleaseDocument(HTMLPart* hw) {
    FreeMarkList(hw->html_objects);
    FreeMarkList(hw->header_objects);
    FreeMarkList(hw->footer_objects);
    hw->html_objects = hw->header_objects = hw->footer_objects = nullptr;
    HTMLPartReleaseLayout(hw);
    FreeVisitedHrefs(hw->internal_hrefs);
    FreeLoadedDelayedList(hw->loaded_delayed);
    hw->internal_hrefs = hw->loaded_delayed = nullptr;
    // These refer to elements of the layout released above and would otherwise dangle.
    hw->select_start = hw->select_end = hw->new_start = hw->new_end = nullptr;
    hw->active_anchor = hw->motion_element = nullptr;
    hw->anchor_start = hw->anchor_end = nullptr;
}
