// The calls the application drives the widget with: showing documents, positions
// by element id, scrolling to elements, search, collecting links and sources,
// the form-control list and the release of image resources.
#include "htmlwidget/HTML.h"

#include "htmlwidget/HTMLActions.h"
#include "htmlwidget/HTMLDraw.h"
#include "htmlwidget/HTMLFormDisplay.h"
#include "htmlwidget/HTMLForms.h"
#include "htmlwidget/HTMLParse.h"
#include "htmlwidget/HTMLView.h"
#include "htmlwidget/HTMLP.h"
#include "htmlwidget/HTMLPostScript.h"
#include "htmlwidget/HTMLTextExport.h"

#include <Xm/ScrollBar.h>
#include <X11/Xatom.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

static int MaxCharWidth(HTMLWidget hw) { return hw->html.font ? hw->html.font->maxCharWidth() : 1; }

static char* NonEmpty(char* text) { return text && *text ? text : nullptr; }

// Scroll offset that puts the element 2 pixels below the top of the view; id 0 and unknown ids
// give the top. With y 500, a document height of 600 and a view height of 200, 498 is cut to 400.
// The lower bound comes last because a document shorter than the view makes the upper bound
// negative.
static int ScrollTargetOf(HTMLWidget hw, int id) {
    if (id == 0) return 0;
    const LayoutElement* e = ElementWithId(hw, id);
    int y = e ? std::max(e->y - 2, 0) : 0;
    y = std::min(y, hw->html.doc_height - hw->html.view_height);
    return std::max(y, 0);
}

// A null text, header or footer leaves that part as it is, while an empty string clears it. The
// strings are stored as pointers, not copied here, and `controls` replaces the control list even
// when just the header or footer changes.
void HTMLShowDocument(Widget w, char* text, char* header, char* footer, int element_id, char* target,
                      FormControl* controls) {
    HTMLWidget hw = AsHTML(w);
    if (!text && !header && !footer) return;
    FreeInternalLists(hw);
    UnmapFormControls(hw);
    hw->html.form_controls = controls;
    if (text) {
        hw->html.text = NonEmpty(text);
        ReleaseDocumentImages(hw);
        ReparseTexts(hw, true, false, false);
    }
    if (header) {
        hw->html.headerText = NonEmpty(header);
        ReparseTexts(hw, false, true, false);
    }
    if (footer) {
        hw->html.footerText = NonEmpty(footer);
        ReparseTexts(hw, false, false, true);
    }
    hw->html.preformatted_width = static_cast<short>(PreformattedWidthOf(hw));
    RelayoutView(hw);

    // Both the name lookup and the scroll offset read the element list and its positions, so they
    // come after the relayout. A name that is found overrides element_id; otherwise element_id
    // stands.
    if (target) {
        const int named = HTMLNamedAnchorId(w, target);
        if (named != 0) element_id = named;
    }
    hw->html.scroll_x = 0;
    hw->html.scroll_y = ScrollTargetOf(hw, element_id);
    SetupScrollBars(hw);
    PlaceFormControls(hw);
    RepaintWholeView(hw);

    // These point at elements of the layout that was just replaced. Later calls compare them with
    // the current list, so they are dropped together with their positions.
    hw->html.select_start = hw->html.select_end = nullptr;
    hw->html.select_start_pos = hw->html.select_end_pos = 0;
    hw->html.new_start = hw->html.new_end = nullptr;
    hw->html.new_start_pos = hw->html.new_end_pos = 0;
    hw->html.active_anchor = nullptr;
    hw->html.motion_element = nullptr;
}

// Format 0 is plain text and 1 fancy text. From 2 on, format - 2 is the font family of PSdocument,
// so 3 asks for family 1, Helvetica. The null end element means up to the end of the document.
char* HTMLExportText(Widget w, int format) {
    HTMLWidget hw = AsHTML(w);
    if (format == 0)
        return PlainTextOfRange(hw->html.elements, nullptr, 0, 0, MaxCharWidth(hw), hw->html.marginWidth);
    if (format < 2)
        return FancyTextOfRange(&hw->html, hw->html.elements, nullptr, 0, 0, MaxCharWidth(hw),
                                hw->html.marginWidth);
    return PSdocument(hw, hw->html.elements, hw->html.elements, nullptr, 0, 0, MaxCharWidth(hw),
                      hw->html.marginWidth, format - 2);
}

int HTMLElementIdAt(Widget w, int x, int y) {
    HTMLWidget hw = AsHTML(w);
    // Id 0 stands for the top in ScrollTargetOf, so an unscrolled view answers 0 whatever the
    // point is, and showing the document again with that id returns to the top.
    if (hw->html.scroll_y == 0) return 0;
    int pos;
    const LayoutElement* e = ElementAtPoint(hw, x, y, &pos);
    // With no element under the point, the last line that starts at or above it is taken, or the
    // first line when all start below. For lines at y 0, 20 and 40 and a document y of 30, the
    // line at 20 wins. The early break relies on line_index being in order of y; lines without an
    // element are passed over.
    if (!e) {
        const long dy = static_cast<long>(y) + hw->html.scroll_y;
        for (int i = 0; i < hw->html.line_count; i++) {
            const LayoutElement* first = hw->html.line_index[i];
            if (!first) continue;
            if (!e || first->y <= dy) e = first;
            if (first->y > dy) break;
        }
    }
    return e ? e->element_id : 0;
}

// Returns 1 when the element exists and -1 when not. Both outputs are written either way, as 0 on
// failure, so x and y must not be null.
int HTMLElementPosition(Widget w, int element_id, int* x, int* y) {
    const LayoutElement* e = ElementWithId(AsHTML(w), element_id);
    *x = e ? e->x : 0;
    *y = e ? e->y : 0;
    return e ? 1 : -1;
}

// Slider size and increments are read and written back, so the value alone changes. The final True
// makes the scroll bar call its value-changed callbacks, as if the user had moved it.
static void SetBarValue(Widget bar, int value) {
    int current, slider, increment, page;
    XmScrollBarGetValues(bar, &current, &slider, &increment, &page);
    XmScrollBarSetValues(bar, value, slider, increment, page, True);
}

void HTMLScrollToElement(Widget w, int element_id) {
    HTMLWidget hw = AsHTML(w);
    if (!hw->html.use_vbar) return;
    // ScrollTargetOf would turn an unknown id into the top; this check leaves the view where it is
    // instead.
    if (element_id != 0 && !ElementWithId(hw, element_id)) return;
    const int y = ScrollTargetOf(hw, element_id);
    SetBarValue(hw->html.verticalScrollBar, y);
    // Without a horizontal bar there is no callback to move the view, so a leftover sideways
    // offset is reset directly.
    if (hw->html.use_hbar)
        SetBarValue(hw->html.horizontalScrollBar, 0);
    else if (hw->html.scroll_x != 0)
        ViewScrollTo(hw, hw->html.horizontalScrollBar, 0);
}

// The first element in list order wins when a name occurs twice, and case counts.
static const LayoutElement* NamedElement(HTMLWidget hw, const char* name) {
    if (!name) return nullptr;
    for (const LayoutElement* e = hw->html.elements; e; e = e->next)
        if (e->anchor_name && strcmp(e->anchor_name, name) == 0) return e;
    return nullptr;
}

int HTMLNamedAnchorPosition(Widget w, char* name, int* x, int* y) {
    const LayoutElement* e = NamedElement(AsHTML(w), name);
    *x = e ? e->x : 0;
    *y = e ? e->y : 0;
    return e ? 1 : -1;
}

// Returns 0 when there is no such anchor, which HTMLShowDocument takes as "keep the element id
// given".
int HTMLNamedAnchorId(Widget w, char* name) {
    const LayoutElement* e = NamedElement(AsHTML(w), name);
    return e ? e->element_id : 0;
}

// A new malloc'd array of the strings (each a new copy); null for none.
static char** CopyStrings(const std::vector<std::string>& strings, int* count) {
    *count = 0;
    if (strings.empty()) return nullptr;
    char** out = static_cast<char**>(malloc(strings.size() * sizeof(char*)));
    if (!out) return nullptr;
    for (const std::string& s : strings) out[(*count)++] = strdup(s.c_str());
    return out;
}

// Link targets in document order without repeats: a link spread over several elements carries the
// same href on them and gives one entry. The caller owns the array and its strings.
char** HTMLCollectHrefs(Widget w, int* count) {
    std::vector<std::string> hrefs;
    for (const LayoutElement* e = AsHTML(w)->html.elements; e; e = e->next) {
        if (e->internal == 1 || !e->anchor_href || e->marker) continue;
        if (std::find(hrefs.begin(), hrefs.end(), e->anchor_href) == hrefs.end())
            hrefs.emplace_back(e->anchor_href);
    }
    return CopyStrings(hrefs, count);
}

// Reads the parsed marks, not the elements; 24 and 52 are the type numbers of "img" and "fig" in
// the parser's name table. End marks have no `start` text and are skipped. Unlike the hrefs,
// repeated sources are kept.
char** HTMLCollectImageSources(Widget w, int* count) {
    std::vector<std::string> sources;
    for (const mark_up* m = AsHTML(w)->html.html_objects; m; m = m->next) {
        if ((m->type != 24 && m->type != 52) || !m->start) continue;
        char* src = MarkAttributeValue(m->start, m->type == 24 ? "img" : "fig", "SRC");
        if (src && *src) sources.emplace_back(src);
        free(src);
    }
    return CopyStrings(sources, count);
}

// One entry for each "base" start mark (type 41), with null for an attribute the mark lacks. The
// caller frees both strings of an entry as well as the array.
BaseLinkData* HTMLCollectBaseLinks(Widget w, int* count) {
    std::vector<BaseLinkData> links;
    for (const mark_up* m = AsHTML(w)->html.html_objects; m; m = m->next)
        if (m->type == 41 && m->start)
            links.push_back(
                {MarkAttributeValue(m->start, "base", "HREF"), MarkAttributeValue(m->start, "base", "ROLE")});
    *count = 0;
    if (links.empty()) return nullptr;
    auto* out = static_cast<BaseLinkData*>(malloc(links.size() * sizeof(BaseLinkData)));
    if (!out) {
        // The vector holds bare pointers, so without an array to hand them to the strings must be
        // freed here.
        for (BaseLinkData& l : links) free(l.href), free(l.role);
        return nullptr;
    }
    // Copies the pointers, not the strings: ownership passes to the returned array.
    std::copy(links.begin(), links.end(), out);
    *count = static_cast<int>(links.size());
    return out;
}

FormControl* HTMLFormControlList(Widget w) { return AsHTML(w)->html.form_controls; }

void HTMLReleaseImageResources(Widget w) { ReleaseDocumentImages(AsHTML(w)); }

void HTMLDestroyFormControls(FormControl* controls) {
    while (controls) {
        FormControl* next = controls->next;
        if (controls->widget) {
            // XtDestroyWidget may put off the real destruction until the current event has been
            // dispatched; the move takes the control out of sight at once.
            XtMoveWidget(controls->widget, -1000, -1000);
            XtDestroyWidget(controls->widget);
        }
        free(controls->name);
        if (controls->type != 5) free(controls->value);
        free(controls->password);
        free(controls);
        controls = next;
    }
}

// Gives links their visited or unvisited look again without a new layout: colour and underline
// fields change, positions don't. A null `test` falls back to the widget's own function, and with
// neither set all links get the unvisited look.
void HTMLRecheckVisited(Widget w, HTMLVisitedTestProc test) {
    HTMLWidget hw = AsHTML(w);
    if (!test) test = hw->html.previouslyVisitedTestFunction;
    // Before the drawing context exists the new look is just stored in the elements, with no
    // drawing.
    const bool drawable = hw->html.draw_gc != nullptr;
    for (LayoutElement* e = hw->html.elements; e; e = e->next) {
        if (!e->anchor_href || e->internal || e->marker) continue;
        if (test && test(w, e->anchor_href)) {
            e->fg = hw->html.visitedAnchorColor;
            e->underlines = hw->html.visitedAnchorUnderlines;
            e->dashed = hw->html.dashedVisitedAnchorUnderlines;
        } else {
            e->fg = hw->html.anchorColor;
            e->underlines = hw->html.anchorUnderlines;
            e->dashed = hw->html.dashedAnchorUnderlines;
        }
        if (!drawable) continue;
        switch (e->type) {
            case 1:
                // text_length counts the terminating zero and the last index is inclusive: "abc"
                // has length 4, so 0 to 2 is drawn.
                DrawText(hw, e, 0, e->text_length - 2);
                break;
            case 2:
                DrawBullet(hw, e);
                break;
            case 3:
                DrawLineEnd(hw, e);
                break;
            case 4:
                DrawImage(hw, e);
                break;
            default:
                break;
        }
    }
}

void HTMLDropSelection(Widget w) { ResetSelection(AsHTML(w)); }

// Puts the selected text in cut buffer 0 and then claims the primary selection. No event is passed
// in, so the claim uses the time of the last event Xt processed. When no text can be made, the cut
// buffer keeps its content.
static void ExportSelection(HTMLWidget hw) {
    Widget w = reinterpret_cast<Widget>(hw);
    Display* display = XtDisplay(w);
    hw->html.selection_time = 0;
    char* text = hw->html.fancySelections
                     ? FancyTextOfRange(&hw->html, hw->html.select_start, hw->html.select_end,
                                        hw->html.select_start_pos, hw->html.select_end_pos, MaxCharWidth(hw),
                                        hw->html.marginWidth)
                     : PlainTextOfRange(hw->html.select_start, hw->html.select_end, hw->html.select_start_pos,
                                        hw->html.select_end_pos, MaxCharWidth(hw), hw->html.marginWidth);
    if (text) {
        XStoreBuffer(display, text, static_cast<int>(strlen(text)), 0);
        free(text);
    }
    OwnPrimarySelection(hw, XtLastTimestampProcessed(display));
}

// `end` names the place just after the range, while the widget stores the last selected character,
// hence the - 1. Both ends are looked up before the old selection is dropped, so a bad range
// leaves that selection alone.
void HTMLSelectRange(Widget w, DocPosition start, DocPosition end) {
    HTMLWidget hw = AsHTML(w);
    if (start.id <= 0 || end.id <= 0 || start.pos < 0 || end.pos < 0) return;
    LayoutElement* s = ElementWithId(hw, start.id);
    LayoutElement* e = ElementWithId(hw, end.id);
    if (!s || !e) return;
    HTMLDropSelection(w);
    int sp = start.pos, ep = end.pos - 1;
    // An index past the text is pulled back to its last character: in "Hello", text_length 6, a
    // start of 9 becomes 4. Elements with little or no text can come out negative here, which the
    // max below turns into 0.
    if (sp > 0 && sp >= s->text_length - 1) sp = s->text_length - 2;
    if (ep > 0 && ep >= e->text_length - 1) ep = e->text_length - 2;
    hw->html.select_start = s;
    hw->html.select_end = e;
    hw->html.select_start_pos = std::max(sp, 0);
    hw->html.select_end_pos = std::max(ep, 0);
    ShowSelection(hw);
    hw->html.new_start = hw->html.new_end = nullptr;
    hw->html.new_start_pos = hw->html.new_end_pos = 0;
    ExportSelection(hw);
}

// Returns a new string the caller frees, with `start`, `end` and `insert` pointing into it, so
// they die with it. Any of the three may be null if not wanted. A place that isn't set, or lies in
// a skipped element, comes back as null.
char* HTMLTextWithSelection(Widget w, char** start, char** end, char** insert) {
    HTMLWidget hw = AsHTML(w);
    LayoutElement *s = hw->html.select_start, *e = hw->html.select_end;
    int sp = hw->html.select_start_pos, ep = hw->html.select_end_pos;
    // The selection may have been made backwards; swapping elements and positions together keeps
    // `start` before `end`.
    if (s && e && PositionAfter(s, e, sp, ep)) {
        std::swap(s, e);
        std::swap(sp, ep);
    }
    std::string text;
    // Offsets are kept instead of pointers because the string may move as it grows. They become
    // pointers once the final block exists.
    long start_at = -1, end_at = -1, insert_at = -1;
    for (LayoutElement* x = hw->html.elements; x; x = x->next) {
        if (x->internal) continue;
        const size_t base = text.size();
        if (x == s) start_at = base + sp;
        if (x == e) end_at = base + ep;
        if (x == hw->html.new_start) insert_at = base + hw->html.new_start_pos;
        if (x->type == 1 && x->text)
            text += x->text;
        else if (x->type == 3)
            text += '\n';
    }
    char* out = static_cast<char*>(malloc(text.size() + 1));
    if (!out) {
        fprintf(stderr, "No space for return string\n");
        return nullptr;
    }
    memcpy(out, text.c_str(), text.size() + 1);
    auto at = [&](long offset) {
        return offset >= 0 && static_cast<size_t>(offset) <= text.size() ? out + offset : nullptr;
    };
    if (start) *start = at(start_at);
    if (end) *end = at(end_at);
    if (insert) *insert = at(insert_at);
    return out;
}

// ---------------------------------------------------------------- search

namespace {

// The searchable document as a row of characters: each character of a text
// element, a blank for each line end; other elements add nothing.
struct Unit {
    LayoutElement* element;
    // Index into the element's text; 0 for a line end.
    int index;
    char c;
};

struct UnitRow {
    std::vector<Unit> units;
    std::unordered_map<const LayoutElement*, size_t> first_unit;  // elements that have units
};

// Flattens the elements so that a pattern can match across element and line borders: "foo", a line
// end and "bar" become the row "foo bar", where "o b" is found at unit 2.
UnitRow SearchUnits(HTMLWidget hw) {
    UnitRow row;
    for (LayoutElement* e = hw->html.elements; e; e = e->next) {
        if (e->internal == 1) continue;
        if (e->type == 1 && e->text) {
            const int chars = std::max(e->text_length - 1, 0);
            // Entered in the map just when a character follows, so a mapped index is always a unit
            // of that same element.
            if (chars > 0 && e->text[0]) row.first_unit.emplace(e, row.units.size());
            for (int i = 0; i < chars && e->text[i]; i++) row.units.push_back({e, i, e->text[i]});
        } else if (e->type == 3) {
            row.first_unit.emplace(e, row.units.size());
            row.units.push_back({e, 0, ' '});
        }
    }
    return row;
}

// Index of the first unit whose element comes at or after `e` in the list.
size_t FirstUnitFrom(const UnitRow& row, const LayoutElement* e) {
    // Elements without units, such as images, stand for the place where the next text or line end
    // begins. With none left the answer is the end of the row.
    for (; e; e = e->next) {
        auto it = row.first_unit.find(e);
        if (it != row.first_unit.end()) return it->second;
    }
    return row.units.size();
}

// A position (element id, index) read as a place in the row of units. An index at
// or past a text element's length counts on through the units that follow it, so
// that a place after a line end can be told from the text before it.
size_t UnitOfPosition(const UnitRow& row, LayoutElement* e, int pos) {
    const std::vector<Unit>& units = row.units;
    size_t k = FirstUnitFrom(row, e);
    if (e->type == 1) {
        size_t chars = 0;
        while (k + chars < units.size() && units[k + chars].element == e) chars++;
        if (static_cast<size_t>(pos) < chars) return k + pos;
        // In the row "foo", line end, "bar", position 4 of "foo" is unit 4, the "b". The cap keeps
        // a position far past the text at the end of the row.
        return std::min(k + static_cast<size_t>(pos), units.size());
    }
    return std::min(k + static_cast<size_t>(pos), units.size());
}

// The position naming unit k (k may be the end of the row).
DocPosition PositionOfUnit(HTMLWidget hw, const std::vector<Unit>& units, size_t k) {
    if (k < units.size() && units[k].element->type == 1)
        return {units[k].element->element_id, units[k].index};
    // Count back to the nearest element that is the first of its id.
    size_t j = k;
    // A line end may share its id with an earlier element, and ElementWithId would then return
    // that one. So the place is counted from an element its id does lead to, which lets
    // UnitOfPosition come back to the same unit. The line end after "foo" with id 7 becomes {7,
    // 3}, and 0 + 3 is unit 3 again.
    while (j > 0) {
        LayoutElement* e = units[j - 1].element;
        if (ElementWithId(hw, e->element_id) == e) {
            size_t first = j - 1;
            while (first > 0 && units[first - 1].element == e) first--;
            return {e->element_id, static_cast<int>(k - first)};
        }
        j--;
    }
    // Reached when no element before k can be found by its id, for example when k is a line end
    // that opens the row.
    return {0, static_cast<int>(k)};
}

// Folds ASCII letters alone; accented Latin-1 letters must match exactly even in a caseless
// search.
unsigned char Fold(unsigned char c, bool caseless) {
    return (caseless && c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

bool MatchesAt(const std::vector<Unit>& units, size_t k, const std::string& pattern, bool caseless) {
    // Keeps the comparison inside the row, so callers may pass a k at the very end.
    if (k + pattern.size() > units.size()) return false;
    for (size_t i = 0; i < pattern.size(); i++)
        if (Fold(units[k + i].c, caseless) != Fold(pattern[i], caseless)) return false;
    return true;
}

}  // namespace

// Forward: the first occurrence that starts at or after the start position (the
// application passes the previous match's end). Backward: the last occurrence that
// starts before the start position. Every occurrence is found, however the pattern
// overlaps itself, and a match ending at a line end is never found again.
int HTMLFindString(Widget w, char* pattern, DocPosition* start, DocPosition* end, int backward,
                   int caseless) {
    HTMLWidget hw = AsHTML(w);
    // An empty pattern would match everywhere, so it counts as not found.
    if (!pattern || !*pattern || !start || !end) return -1;
    const UnitRow row = SearchUnits(hw);
    const std::vector<Unit>& units = row.units;
    const std::string wanted(pattern);
    size_t from;
    if (start->id > 0) {
        LayoutElement* e = ElementWithId(hw, start->id);
        if (!e) return -1;
        from = UnitOfPosition(row, e, std::max(start->pos, 0));
    } else {
        // Without a start position the whole row is searched. Backward begins one past the end
        // because the loop steps down before it tests.
        from = backward ? units.size() + 1 : 0;
    }
    long found = -1;
    if (!backward) {
        // The sum form matters: units.size() - wanted.size() would wrap around for a pattern
        // longer than the document.
        for (size_t k = from; k + wanted.size() <= units.size(); k++)
            if (MatchesAt(units, k, wanted, caseless)) {
                found = static_cast<long>(k);
                break;
            }
    } else {
        // The decrement comes before the body, so a start at unit 5 tests 4 first and a match at
        // the start itself is left out. Unit 0 is still tested, and the loop then ends.
        for (size_t k = std::min(from, units.size() + 1); k-- > 0;)
            if (MatchesAt(units, k, wanted, caseless)) {
                found = static_cast<long>(k);
                break;
            }
    }
    // On failure `start` and `end` keep the caller's values. On success `end` is the place after
    // the match: searching "foo foo" for "foo" gives end unit 3, and passing that as the next
    // start finds the match at 4.
    if (found < 0) return -1;
    *start = PositionOfUnit(hw, units, found);
    *end = PositionOfUnit(hw, units, found + wanted.size());
    return 1;
}
