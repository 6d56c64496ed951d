// The calls the application drives the widget with: showing documents, positions
// by element id, scrolling to elements, search, collecting links and sources,
// the form-control list and the release of image resources.
#include "htmlwidget/xt/HTMLWidget.h"

#include "htmlwidget/core/HTMLMemory.h"

#include "htmlwidget/xt/HTMLActions.h"
#include "htmlwidget/xt/HTMLDraw.h"
#include "htmlwidget/xt/HTMLFormDisplay.h"
#include "htmlwidget/core/HTMLForms.h"
#include "htmlwidget/core/HTMLParse.h"
#include "htmlwidget/xt/HTMLView.h"
#include "htmlwidget/xt/HTMLWidgetP.h"
#include "htmlwidget/xt/HTMLPostScript.h"
#include "htmlwidget/core/HTMLTextExport.h"

#include <Xm/ScrollBar.h>
#include <X11/Xatom.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

static int MaxCharWidth(HTMLWidget hw) { return hw->html.font ? hw->html.font->maxCharWidth() : 1; }

static char* NonEmpty(char* text) { return text && *text ? text : nullptr; }

static int ScrollTargetOf(HTMLWidget hw, int id) {
    if (id == 0) return 0;
    const LayoutElement* e = ElementWithId(hw, id);
    int y = e ? std::max(e->y - 2, 0) : 0;
    y = std::min(y, hw->html.doc_height - hw->html.view_height);
    return std::max(y, 0);
}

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

    if (target) {
        const int named = HTMLNamedAnchorId(w, target);
        if (named != 0) element_id = named;
    }
    hw->html.scroll_x = 0;
    hw->html.scroll_y = ScrollTargetOf(hw, element_id);
    SetupScrollBars(hw);
    PlaceFormControls(hw);
    RepaintWholeView(hw);

    GiveUpSelections(hw);
    hw->html.anchor_start = hw->html.anchor_end = nullptr;
    hw->html.select_start = hw->html.select_end = nullptr;
    hw->html.select_start_pos = hw->html.select_end_pos = 0;
    hw->html.new_start = hw->html.new_end = nullptr;
    hw->html.new_start_pos = hw->html.new_end_pos = 0;
    hw->html.active_anchor = nullptr;
    hw->html.motion_element = nullptr;
}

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
    if (hw->html.scroll_y == 0) return 0;
    int pos;
    const LayoutElement* e = ElementAtPoint(hw, x, y, &pos);
    if (!e) {
        LayoutElement** lines = hw->html.line_index;
        const int count = hw->html.line_count;
        const int line = LastLineAtOrAbove(lines, count, static_cast<long>(y) + hw->html.scroll_y);
        if (line >= 0) {
            e = lines[line];
        } else {
            for (int i = 0; i < count && !e; i++) e = lines[i];
        }
    }
    return e ? e->element_id : 0;
}

int HTMLElementPosition(Widget w, int element_id, int* x, int* y) {
    const LayoutElement* e = ElementWithId(AsHTML(w), element_id);
    *x = e ? e->x : 0;
    *y = e ? e->y : 0;
    return e ? 1 : -1;
}

static void SetBarValue(Widget bar, int value) {
    int current, slider, increment, page;
    XmScrollBarGetValues(bar, &current, &slider, &increment, &page);
    XmScrollBarSetValues(bar, value, slider, increment, page, True);
}

void HTMLScrollToElement(Widget w, int element_id) {
    HTMLWidget hw = AsHTML(w);
    if (!hw->html.use_vbar) return;
    if (element_id != 0 && !ElementWithId(hw, element_id)) return;
    const int y = ScrollTargetOf(hw, element_id);
    SetBarValue(hw->html.verticalScrollBar, y);
    if (hw->html.use_hbar)
        SetBarValue(hw->html.horizontalScrollBar, 0);
    else if (hw->html.scroll_x != 0)
        ViewScrollTo(hw, hw->html.horizontalScrollBar, 0);
}

static const LayoutElement* NamedElement(HTMLWidget hw, const char* name) {
    if (!name) return nullptr;
    for (const LayoutElement* e = hw->html.elements; e; e = e->next)
        if (const char* named = ElementAnchorName(&hw->html, e); named && strcmp(named, name) == 0) return e;
    return nullptr;
}

int HTMLNamedAnchorPosition(Widget w, char* name, int* x, int* y) {
    const LayoutElement* e = NamedElement(AsHTML(w), name);
    *x = e ? e->x : 0;
    *y = e ? e->y : 0;
    return e ? 1 : -1;
}

int HTMLNamedAnchorId(Widget w, char* name) {
    const LayoutElement* e = NamedElement(AsHTML(w), name);
    return e ? e->element_id : 0;
}

static constexpr const char* kReturnMessage = "No space for return string\n";

// A new malloc'd array of the strings (each a new copy); null for none. A copy
// that cannot be had is left out.
static char** CopyStrings(const std::vector<std::string>& strings, int* count) {
    *count = 0;
    if (strings.empty()) return nullptr;
    char** out = static_cast<char**>(HTMLAllocOrReport(strings.size() * sizeof(char*), kReturnMessage));
    if (!out) return nullptr;
    for (const std::string& s : strings)
        if (char* copy = HTMLCopyOrReport(s, kReturnMessage)) out[(*count)++] = copy;
    return out;
}

char** HTMLCollectHrefs(Widget w, int* count) {
    std::vector<std::string> hrefs;
    std::unordered_set<std::string_view> seen;
    for (const LayoutElement* e = AsHTML(w)->html.elements; e; e = e->next) {
        if (e->internal == 1 || !e->anchor_href || e->marker) continue;
        if (seen.insert(e->anchor_href).second) hrefs.emplace_back(e->anchor_href);
    }
    return CopyStrings(hrefs, count);
}

char** HTMLCollectImageSources(Widget w, int* count) {
    std::vector<std::string> sources;
    for (const mark_up* m = AsHTML(w)->html.html_objects; m; m = m->next()) {
        if ((m->type != MarkImage && m->type != MarkFigure) || !m->start()) continue;
        char* src = MarkAttributeValue(m->start(), m->type == MarkImage ? "img" : "fig", "SRC");
        if (src && *src) sources.emplace_back(src);
        free(src);
    }
    return CopyStrings(sources, count);
}

BaseLinkData* HTMLCollectBaseLinks(Widget w, int* count) {
    std::vector<BaseLinkData> links;
    for (const mark_up* m = AsHTML(w)->html.html_objects; m; m = m->next())
        if (m->type == MarkBase && m->start())
            links.push_back({MarkAttributeValue(m->start(), "base", "HREF"),
                             MarkAttributeValue(m->start(), "base", "ROLE")});
    *count = 0;
    if (links.empty()) return nullptr;
    auto* out =
        static_cast<BaseLinkData*>(HTMLAllocOrReport(links.size() * sizeof(BaseLinkData), kReturnMessage));
    if (!out) {
        for (BaseLinkData& l : links) free(l.href), free(l.role);
        return nullptr;
    }
    std::copy(links.begin(), links.end(), out);
    *count = static_cast<int>(links.size());
    return out;
}

FormControl* HTMLFormControlList(Widget w) { return AsHTML(w)->html.form_controls; }

void HTMLReleaseImageResources(Widget w) { ReleaseDocumentImages(AsHTML(w)); }

void HTMLDestroyFormControls(FormControl* controls) {
    for (FormControl* c = controls; c; c = c->next) DestroyFormControlWidget(c);
    FreeFormControls(controls);
}

void HTMLRecheckVisited(Widget w, HTMLVisitedTestProc test) {
    HTMLWidget hw = AsHTML(w);
    if (!test) test = hw->html.previouslyVisitedTestFunction;
    const bool drawable = hw->html.draw_gc != nullptr;
    // The elements of one anchor share its href: the test runs once for them.
    // (Another anchor of the same href is tested again, with the same answer.)
    const char* tested = nullptr;
    bool visited = false;
    for (LayoutElement* e = hw->html.elements; e; e = e->next) {
        if (!e->anchor_href || e->internal || e->marker) continue;
        if (e->anchor_href != tested) {
            tested = e->anchor_href;
            visited = test && test(w, e->anchor_href);
        }
        if (visited) {
            e->fg = hw->html.visitedAnchorColor;
            e->underlines = ElementUnderlines(hw->html.visitedAnchorUnderlines);
            e->dashed = hw->html.dashedVisitedAnchorUnderlines != 0;
        } else {
            e->fg = hw->html.anchorColor;
            e->underlines = ElementUnderlines(hw->html.anchorUnderlines);
            e->dashed = hw->html.dashedAnchorUnderlines != 0;
        }
        // Texts, line ends and images take the new colour at once; a control keeps
        // its own, and is mapped only when its line is drawn.
        const bool recoloured = e->type == ElementText || e->type == ElementBullet ||
                                e->type == ElementLineEnd || e->type == ElementImage;
        if (drawable && recoloured) DrawElement(hw, e);
    }
}

void HTMLDropSelection(Widget w) { DropStoredSelection(AsHTML(w)); }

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

static void SelectPositions(HTMLWidget hw, LayoutElement* s, int start, LayoutElement* e, int end);

void HTMLSelectRange(Widget w, DocPosition start, DocPosition end) {
    HTMLWidget hw = AsHTML(w);
    if (start.id <= 0 || end.id <= 0 || start.pos < 0 || end.pos < 0) return;
    LayoutElement* s = ElementWithId(hw, start.id);
    LayoutElement* e = ElementWithId(hw, end.id);
    if (!s || !e) return;
    HTMLDropSelection(w);
    SelectPositions(hw, s, start.pos, e, end.pos);
    ShowSelection(hw);
    hw->html.new_start = hw->html.new_end = nullptr;
    hw->html.new_start_pos = hw->html.new_end_pos = 0;
    ExportSelection(hw);
}

char* HTMLTextWithSelection(Widget w, char** start, char** end, char** insert) {
    HTMLWidget hw = AsHTML(w);
    LayoutElement *s = hw->html.select_start, *e = hw->html.select_end;
    int sp = hw->html.select_start_pos, ep = hw->html.select_end_pos;
    if (s && e && PositionAfter(s, e, sp, ep)) {
        std::swap(s, e);
        std::swap(sp, ep);
    }
    std::string text;
    long start_at = -1, end_at = -1, insert_at = -1;
    for (LayoutElement* x = hw->html.elements; x; x = x->next) {
        if (x->internal) continue;
        const size_t base = text.size();
        if (x == s) start_at = base + sp;
        if (x == e) end_at = base + ep;
        if (x == hw->html.new_start) insert_at = base + hw->html.new_start_pos;
        if (x->type == ElementText)
            text += ElementTextOf(x);
        else if (x->type == ElementLineEnd)
            text += '\n';
    }
    char* out = HTMLCopyOrReport(text, kReturnMessage);
    if (!out) return nullptr;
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

// The searchable document is a row of units: each character of a text element,
// a blank for each line end; other elements add nothing. The row is read from
// the element list as it is walked, never gathered: `element(e, k)` sees every
// element with the number of units before it, `unit(e, index, c, k)` every unit
// (`index` its character in the element); either returns false to stop.
template <typename Element, typename Unit>
void WalkRow(LayoutElement* elements, Element element, Unit unit) {
    std::size_t k = 0;
    for (LayoutElement* e = elements; e; e = e->next) {
        if (!element(e, k)) return;
        if (e->internal == 1) continue;
        if (e->type == ElementText && e->text) {
            const char* text = e->text;
            const int chars = std::max(e->text_length - 1, 0);
            for (int i = 0; i < chars && text[i]; i++, k++)
                if (!unit(e, i, text[i], k)) return;
        } else if (e->type == ElementLineEnd) {
            if (!unit(e, 0, ' ', k)) return;
            k++;
        }
    }
}

bool FirstOfId(const LayoutElement* e) { return !e->prev || e->prev->element_id != e->element_id; }

constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);

// Where the two elements stand in the row (the units before each; the row's
// length for one not in the list) and the row's length.
struct RowPlaces {
    std::size_t of[2] = {kNowhere, kNowhere};
    std::size_t size = 0;
};

RowPlaces PlacesOf(HTMLWidget hw, const LayoutElement* a, const LayoutElement* b) {
    RowPlaces r;
    WalkRow(
        hw->html.elements,
        [&](const LayoutElement* e, std::size_t k) {
            if (e == a && r.of[0] == kNowhere) r.of[0] = k;
            if (e == b && r.of[1] == kNowhere) r.of[1] = k;
            return true;
        },
        [&](const LayoutElement*, int, char, std::size_t k) {
            r.size = k + 1;
            return true;
        });
    for (std::size_t& place : r.of)
        if (place == kNowhere) place = r.size;
    return r;
}

// The element and character of units k0 <= k1 of the row (both in the row).
struct UnitPlace {
    LayoutElement* element = nullptr;
    int index = 0;
};

void UnitsAt(HTMLWidget hw, std::size_t k0, std::size_t k1, UnitPlace& u0, UnitPlace& u1) {
    WalkRow(
        hw->html.elements, [](const LayoutElement*, std::size_t) { return true; },
        [&](LayoutElement* e, int index, char, std::size_t k) {
            if (k == k0) u0 = {e, index};
            if (k == k1) {
                u1 = {e, index};
                return false;
            }
            return true;
        });
}

// The units an element adds to the row.
long UnitsOf(const LayoutElement* e) {
    if (e->internal == 1) return 0;
    if (e->type == ElementLineEnd) return 1;
    if (e->type != ElementText || !e->text) return 0;
    const int chars = std::max(e->text_length - 1, 0);
    int n = 0;
    while (n < chars && e->text[n]) n++;
    return n;
}

// Where a walk along the row begins: at `first`, its units counted from 0. The
// positions that name places other than characters count from the nearest
// earlier element that is the first of its id and has units: `anchor`, whose
// first unit is `anchor_first` (at or before 0); without one, from the row's
// start, `base` units before `first`.
struct RowStart {
    LayoutElement* first;
    const LayoutElement* anchor = nullptr;
    long anchor_first = 0;
    long base = 0;
};

RowStart RowFromHead(HTMLWidget hw) { return {hw->html.elements}; }

// A walk that begins at `e`: only the elements before it back to the nearest
// first of an id are looked at, not the whole of the document before it.
RowStart RowFrom(LayoutElement* e) {
    long before = 0;
    for (const LayoutElement* x = e->prev; x; x = x->prev) {
        const long units = UnitsOf(x);
        before += units;
        if (units > 0 && FirstOfId(x)) return {e, x, -before, 0};
    }
    return {e, nullptr, 0, before};
}

// The positions naming units k0 <= k1 of the row walked from `from` (either may
// be the row's end): a character of a text element by its own index; any other
// place counted from the first unit of the nearest element before it that is the
// first of its id.
void PositionsOfUnits(const RowStart& from, std::size_t k0, std::size_t k1, DocPosition& p0,
                      DocPosition& p1) {
    const LayoutElement* anchor = from.anchor;  // the last first-of-id element with a unit so far
    const LayoutElement* current = nullptr;
    long anchor_first = from.anchor_first;
    bool done0 = false, done1 = false;
    auto counted = [&](std::size_t k) {
        const long at = static_cast<long>(k);
        return anchor ? DocPosition{anchor->element_id, static_cast<int>(at - anchor_first)}
                      : DocPosition{0, static_cast<int>(at + from.base)};
    };
    WalkRow(
        from.first, [](const LayoutElement*, std::size_t) { return true; },
        [&](LayoutElement* e, int index, char, std::size_t k) {
            if (k == k0 || k == k1) {
                const DocPosition here =
                    e->type == ElementText ? DocPosition{e->element_id, index} : counted(k);
                if (k == k0) p0 = here, done0 = true;
                if (k == k1) {
                    p1 = here, done1 = true;
                    return false;
                }
            }
            if (e != current) {
                current = e;
                if (FirstOfId(e)) {
                    anchor = e;
                    anchor_first = static_cast<long>(k);
                }
            }
            return true;
        });
    if (!done0) p0 = counted(k0);
    if (!done1) p1 = counted(k1);
}

unsigned char Fold(unsigned char c, bool caseless) {
    return (caseless && c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

// Knuth, Morris and Pratt: fed the row unit by unit, it tells where each
// occurrence of the pattern ends, looking at each unit a bounded number of
// times however the pattern repeats itself.
class Matcher {
public:
    Matcher(const char* pattern, bool caseless) : caseless_(caseless) {
        for (const char* p = pattern; *p; p++) pattern_.push_back(static_cast<char>(Fold(*p, caseless)));
        const std::size_t m = pattern_.size();
        border_.assign(m + 1, 0);  // longest proper border of pattern[0, i)
        for (std::size_t i = 1, b = 0; i < m; i++) {
            while (b > 0 && pattern_[i] != pattern_[b]) b = border_[b];
            if (pattern_[i] == pattern_[b]) b++;
            border_[i + 1] = b;
        }
    }
    std::size_t size() const { return pattern_.size(); }
    // True when an occurrence ends with this unit.
    bool feed(char unit) {
        const char c = static_cast<char>(Fold(static_cast<unsigned char>(unit), caseless_));
        while (q_ > 0 && c != pattern_[q_]) q_ = border_[q_];
        if (c == pattern_[q_]) q_++;
        if (q_ < pattern_.size()) return false;
        q_ = border_[q_];
        return true;
    }

private:
    bool caseless_;
    std::string pattern_;
    std::vector<std::size_t> border_;
    std::size_t q_ = 0;
};

}  // namespace

// The stored selection for the positions (s, start) to (e, end), read as
// HTMLFindString writes them: an index at or past a text's length counts on
// through the characters and line ends that follow, so a match that begins at a
// line end starts there; the end is exclusive.
static void SelectPositions(HTMLWidget hw, LayoutElement* s, int start, LayoutElement* e, int end) {
    const RowPlaces places = PlacesOf(hw, s, e);
    if (places.size == 0) {
        hw->html.select_start = s;
        hw->html.select_end = e;
        hw->html.select_start_pos = start;
        hw->html.select_end_pos = std::max(end - 1, 0);
        return;
    }
    const long last_unit = static_cast<long>(places.size) - 1;
    const long first = std::clamp<long>(static_cast<long>(places.of[0]) + start, 0, last_unit);
    const long last = std::clamp<long>(static_cast<long>(places.of[1]) + end - 1, first, last_unit);
    UnitPlace from, to;
    UnitsAt(hw, static_cast<std::size_t>(first), static_cast<std::size_t>(last), from, to);
    hw->html.select_start = from.element;
    hw->html.select_start_pos = from.index;
    hw->html.select_end = to.element;
    hw->html.select_end_pos = to.index;
}

// Forward: the first occurrence that starts at or after the start position (the
// application passes the previous match's end). Backward: the last occurrence that
// starts before the start position. Every occurrence is found, however the pattern
// overlaps itself, and a match ending at a line end is never found again. The
// start position counts from its element's place in the row: an index past the
// element's text goes on into the units after it.
int HTMLFindString(Widget w, char* pattern, DocPosition* start, DocPosition* end, int backward,
                   int caseless) {
    HTMLWidget hw = AsHTML(w);
    if (!pattern || !*pattern || !start || !end) return -1;
    LayoutElement* from_element = nullptr;
    if (start->id > 0) {
        from_element = ElementWithId(hw, start->id);
        if (!from_element) return -1;
    }
    Matcher matcher(pattern, caseless != 0);
    const std::size_t m = matcher.size();
    const std::size_t offset = static_cast<std::size_t>(std::max(start->pos, 0));
    long found = -1;
    RowStart row = RowFromHead(hw);
    if (!backward) {
        // Only what follows the start element can hold a match: the walk begins
        // there, so that each find of a series costs the way to its match, not
        // the whole document again.
        std::size_t from = 0;
        if (from_element) {
            row = RowFrom(from_element);
            from = offset;
        }
        WalkRow(
            row.first, [](const LayoutElement*, std::size_t) { return true; },
            [&](const LayoutElement*, int, char c, std::size_t k) {
                if (!matcher.feed(c) || k + 1 - m < from) return true;
                found = static_cast<long>(k + 1 - m);
                return false;
            });
    } else {
        // Matches must start before this unit; it is known once the start
        // element is reached, and all of them do when it is not in the list.
        std::size_t from = kNowhere;
        WalkRow(
            row.first,
            [&](const LayoutElement* e, std::size_t k) {
                if (e == from_element && from == kNowhere) from = k + offset;
                return true;
            },
            [&](const LayoutElement*, int, char c, std::size_t k) {
                if (!matcher.feed(c)) return true;
                const std::size_t at = k + 1 - m;
                if (at >= from) return false;
                found = static_cast<long>(at);
                return true;
            });
    }
    if (found < 0) return -1;
    PositionsOfUnits(row, static_cast<std::size_t>(found), static_cast<std::size_t>(found) + m, *start, *end);
    return 1;
}
