/*
 * Turns button and pointer events on the View into text selections, link activations and pointer
 * reports. Three ranges of the layout list carry the state: select_* is the stored selection that
 * other clients are given, new_* the pending one while a button is held, and anchor_* the pressed
 * link. A press sets the pending start or the active anchor, motion moves the pending end and
 * redraws the difference, and the release either activates the link or stores the pending range
 * and offers it. Text for a selection request is made from select_* when the request arrives, so
 * those fields must point into the current layout list while a selection is owned.
 */
#include "htmlwidget/xt/HTMLActions.h"

#include "htmlwidget/xt/HTMLDraw.h"
#include "htmlwidget/xt/HTMLFormDisplay.h"
#include "htmlwidget/xt/HTMLImageDisplay.h"
#include "htmlwidget/core/HTMLImages.h"
#include "htmlwidget/core/HTMLMemory.h"
#include "htmlwidget/xt/HTMLWidgetP.h"
#include "htmlwidget/core/HTMLParse.h"
#include "htmlwidget/core/HTMLTextExport.h"
#include "htmlwidget/xt/HTMLView.h"

#include <X11/Xatom.h>
#include <X11/Xmu/Atoms.h>
#include <X11/Xmu/StdSel.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <vector>
#include <cstdlib>
#include <cstring>
#include <string>

// The actions run on the View; they act only when its parent is an HTML widget.
static HTMLWidget OwnerOf(Widget view) {
    Widget parent = view ? XtParent(view) : nullptr;
    // The class must match exactly; otherwise the actions get null and return without doing
    // anything.
    if (!parent || XtClass(parent) != htmlViewWidgetClass) return nullptr;
    return reinterpret_cast<HTMLWidget>(parent);
}

// The last character's position, as text_length counts one more than the characters: 6 gives 4.
// Elements without characters give 0, so the result can serve as a position in any element.
static int LastIndex(const LayoutElement* e) { return e->text_length > 1 ? e->text_length - 2 : 0; }

// Sets or clears the highlight over an inclusive range, whose ends may come in either order. A
// null end makes it do nothing, which lets callers pass an unset range.
static void MarkRange(HTMLWidget hw, LayoutElement* e1, LayoutElement* e2, int p1, int p2, bool on) {
    if (!e1 || !e2) return;
    p1 = std::max(p1, 0);
    p2 = std::max(p2, 0);
    // A position past the text is pulled back to the last character before the order is compared,
    // since the comparison uses positions as well as elements.
    if (p1 >= e1->text_length - 1) p1 = LastIndex(e1);
    if (p2 >= e2->text_length - 1) p2 = LastIndex(e2);
    if (PositionAfter(e1, e2, p1, p2)) {
        std::swap(e1, e2);
        std::swap(p1, p2);
    }
    // Without a draw_gc the flags are still updated, but nothing is drawn.
    const bool drawable = hw->html.draw_gc != nullptr;
    for (LayoutElement* e = e1; e; e = e->next) {
        const int from = e == e1 ? p1 : 0;
        const int to = e == e2 ? p2 : LastIndex(e);
        if (e->type == ElementText) {
            e->selected = on;
            if (on) {
                // Holds the ends of this call's piece, not of the whole selection: marking 5 to 9
                // after 0 to 4 leaves 5 to 9 here.
                e->start_pos = from;
                e->end_pos = to;
            }
            if (drawable) DrawText(hw, e, from, to);
        } else if (e->type == ElementLineEnd) {
            e->selected = on;
            if (drawable) DrawLineEnd(hw, e);
        }
        if (e == e2) break;
    }
}

void MarkSelected(HTMLWidget hw, LayoutElement* e1, LayoutElement* e2, int p1, int p2) {
    MarkRange(hw, e1, e2, p1, p2, true);
}

void MarkUnselected(HTMLWidget hw, LayoutElement* e1, LayoutElement* e2, int p1, int p2) {
    MarkRange(hw, e1, e2, p1, p2, false);
}

void ShowSelection(HTMLWidget hw) {
    MarkSelected(hw, hw->html.select_start, hw->html.select_end, hw->html.select_start_pos,
                 hw->html.select_end_pos);
}

// Removes the highlight while the range is still known, then forgets the range and the pressed
// link. The pending range and the ownership of selections are left alone.
void ResetSelection(HTMLWidget hw) {
    MarkUnselected(hw, hw->html.select_start, hw->html.select_end, hw->html.select_start_pos,
                   hw->html.select_end_pos);
    hw->html.select_start = hw->html.select_end = nullptr;
    hw->html.select_start_pos = hw->html.select_end_pos = 0;
    hw->html.active_anchor = nullptr;
    hw->html.anchor_start = hw->html.anchor_end = nullptr;
}

void GiveUpSelections(HTMLWidget hw) {
    Widget w = AsWidget(hw);
    const int count = hw->html.owned_count;
    // Zeroed before the loop: should SelectionLostProc run meanwhile, it finds no entry to remove
    // and does not move the ones still to be visited.
    hw->html.owned_count = 0;
    for (int i = 0; i < count; i++)
        XtDisownSelection(w, hw->html.owned_selections[i], hw->html.selection_time);
}

void DropStoredSelection(HTMLWidget hw) {
    ResetSelection(hw);
    GiveUpSelections(hw);
}

void ReportBaseLinks(HTMLWidget hw) {
    for (mark_up* m = hw->html.html_objects; m; m = m->next()) {
        if (m->type != MarkBase || !m->start()) continue;
        // Both strings are freed as soon as the callbacks return, so a callback must copy what it
        // wants to keep.
        BaseLinkData data{MarkAttributeValue(m->start(), "base", "HREF"),
                          MarkAttributeValue(m->start(), "base", "ROLE")};
        XtCallCallbackList(reinterpret_cast<Widget>(hw), hw->html.linkCallback, &data);
        free(data.href);
        free(data.role);
    }
}

// Gives a heap string that the caller frees, or null when the stored range yields no text.
static char* SelectionText(HTMLWidget hw) {
    const int column = ExportColumnWidth(&hw->html);
    if (hw->html.fancySelections)
        return FancyTextOfRange(&hw->html, hw->html.select_start, hw->html.select_end,
                                hw->html.select_start_pos, hw->html.select_end_pos, column,
                                hw->html.marginWidth);
    return PlainTextOfRange(hw->html.select_start, hw->html.select_end, hw->html.select_start_pos,
                            hw->html.select_end_pos, column, hw->html.marginWidth);
}

// A value handed to the toolkit for a transfer: allocated with XtMalloc, so that
// the toolkit frees it once the requestor has it (no done procedure is registered).
static XtPointer ToolkitCopy(const void* data, size_t bytes) {
    // At least one byte is asked for, so that an empty value still has a block of its own.
    char* copy = XtMalloc(static_cast<Cardinal>(bytes ? bytes : 1));
    if (bytes) memcpy(copy, data, bytes);
    return copy;
}

// The toolkit calls this for each conversion request. The text is built anew every time, and False
// refuses the request.
static Boolean ExportSelectionValue(Widget w, Atom* selection, Atom* target, Atom* type, XtPointer* value,
                                    unsigned long* length, int* format) {
    HTMLWidget hw = AsHTML(w);
    if (!hw->html.select_start) return False;
    Display* display = XtDisplay(w);
    if (*target == XA_TARGETS(display)) {
        // Stays null with a count of 0 if the library supplies no list; the own targets are then
        // offered alone.
        Atom* standard = nullptr;
        unsigned long standard_count = 0;
        Atom standard_type;
        int standard_format;
        XmuConvertStandardSelection(w, hw->html.selection_time, selection, target, &standard_type,
                                    reinterpret_cast<XPointer*>(&standard), &standard_count,
                                    &standard_format);
        // These are the targets answered below without the library's help; what it converts itself
        // is added after them.
        std::vector<Atom> targets{XA_STRING, XA_TEXT(display), XA_COMPOUND_TEXT(display), XA_LENGTH(display),
                                  XA_LIST_LENGTH(display)};
        if (standard) targets.insert(targets.end(), standard, standard + standard_count);
        XtFree(reinterpret_cast<char*>(standard));
        *value = ToolkitCopy(targets.data(), targets.size() * sizeof(Atom));
        *type = XA_ATOM;
        *length = targets.size();
        *format = 32;
        return True;
    }
    // The three text targets get the same bytes. A request for TEXT is answered with type STRING,
    // whereas COMPOUND_TEXT keeps its own type.
    const bool text_target =
        *target == XA_STRING || *target == XA_TEXT(display) || *target == XA_COMPOUND_TEXT(display);
    if (text_target || *target == XA_LENGTH(display)) {
        char* text = SelectionText(hw);
        if (!text) return False;
        const size_t n = strlen(text);
        if (text_target) {
            *value = ToolkitCopy(text, n);
            *type = *target == XA_COMPOUND_TEXT(display) ? XA_COMPOUND_TEXT(display) : XA_STRING;
            *length = n;
            *format = 8;
        } else {
            // Values of format 32 are passed to the toolkit as an array of long, even where a long
            // has 64 bits, so an int would be the wrong size here.
            long size = static_cast<long>(n);
            *value = ToolkitCopy(&size, sizeof size);
            *type = XA_INTEGER;
            *length = 1;
            *format = 32;
        }
        free(text);
        return True;
    }
    // The selection counts as one item, however many lines it spans.
    if (*target == XA_LIST_LENGTH(display)) {
        long one = 1;
        *value = ToolkitCopy(&one, sizeof one);
        *type = XA_INTEGER;
        *length = 1;
        *format = 32;
        return True;
    }
    return XmuConvertStandardSelection(w, hw->html.selection_time, selection, target, type,
                                       reinterpret_cast<XPointer*>(value), length, format);
}

static void SelectionLostProc(Widget w, Atom* selection) {
    HTMLWidget hw = AsHTML(w);
    for (int i = 0; i < hw->html.owned_count; i++) {
        if (hw->html.owned_selections[i] != *selection) continue;
        // The last entry fills the gap, as the order of the list has no meaning.
        hw->html.owned_selections[i] = hw->html.owned_selections[--hw->html.owned_count];
        break;
    }
    // Losing any one selection clears the stored range. Requests for others still in the list are
    // then refused, because ExportSelectionValue needs select_start.
    ResetSelection(hw);
}

static void OwnSelection(HTMLWidget hw, Atom selection, Time time) {
    if (!XtOwnSelection(AsWidget(hw), selection, time, ExportSelectionValue, SelectionLostProc, nullptr))
        return;
    // Owning the same selection again must not add a second entry, since SelectionLostProc removes
    // just one.
    for (int i = 0; i < hw->html.owned_count; i++)
        if (hw->html.owned_selections[i] == selection) return;
    if (hw->html.owned_count < static_cast<int>(std::size(hw->html.owned_selections)))
        hw->html.owned_selections[hw->html.owned_count++] = selection;
}

// The time is kept because later conversions and XtDisownSelection need the time of the ownership.
void OwnPrimarySelection(HTMLWidget hw, Time time) {
    hw->html.selection_time = time;
    OwnSelection(hw, XA_PRIMARY, time);
}

// Offers the stored selection as each named selection or cut buffer.
static void ExportStoredSelection(HTMLWidget hw, Time time, String* names, Cardinal count) {
    if (count == 0) return;
    Display* display = XtDisplay(AsWidget(hw));
    std::vector<Atom> atoms(count);
    // False for only_if_exists creates names the server does not know yet.
    if (!XInternAtoms(display, names, static_cast<int>(count), False, atoms.data())) {
        fputs("cannot allocate atom list\n", stderr);
        return;
    }
    hw->html.selection_time = time;
    static const Atom cut_buffers[] = {XA_CUT_BUFFER0, XA_CUT_BUFFER1, XA_CUT_BUFFER2, XA_CUT_BUFFER3,
                                       XA_CUT_BUFFER4, XA_CUT_BUFFER5, XA_CUT_BUFFER6, XA_CUT_BUFFER7};
    for (Atom atom : atoms) {
        const Atom* buffer = std::find(std::begin(cut_buffers), std::end(cut_buffers), atom);
        // Cut buffers have no owner to ask later, so their text is stored at once below; any other
        // atom is owned and converted on request.
        if (buffer == std::end(cut_buffers)) {
            OwnSelection(hw, atom, time);
            continue;
        }
        char* text = SelectionText(hw);
        if (!text) continue;
        // The place in the table is the buffer number: XA_CUT_BUFFER3 is at index 3.
        XStoreBuffer(display, text, static_cast<int>(strlen(text)), static_cast<int>(buffer - cut_buffers));
        free(text);
    }
}

// The whole anchor around e: neighbours with the same href belong to it.
static void AnchorRange(LayoutElement* e, LayoutElement** first, LayoutElement** last) {
    *first = *last = e;
    while ((*first)->prev && HTMLSameString((*first)->prev->anchor_href, (*first)->anchor_href))
        *first = (*first)->prev;
    while ((*last)->next && HTMLSameString((*last)->next->anchor_href, (*last)->anchor_href))
        *last = (*last)->next;
}

// Sets the stored range to the whole anchor, without drawing it or offering it to other clients.
void AnchorElementRange(HTMLWidget hw, LayoutElement* e) {
    AnchorRange(e, &hw->html.select_start, &hw->html.select_end);
    hw->html.select_start_pos = 0;
    hw->html.select_end_pos = LastIndex(hw->html.select_end);
}

// Lends each text and image element the active colours for one draw and then gives back its own,
// so that later redraws show the normal ones.
static void PaintAnchorActive(HTMLWidget hw) {
    if (!hw->html.draw_gc) return;
    for (LayoutElement* e = hw->html.anchor_start; e; e = e->next) {
        if (e->type == ElementText || e->type == ElementImage) {
            const Pixel fg = e->fg, bg = e->bg;
            e->fg = hw->html.activeAnchorFG;
            e->bg = hw->html.activeAnchorBG;
            if (e->type == ElementText)
                DrawText(hw, e, 0, LastIndex(e));
            else
                DrawImage(hw, e);
            e->fg = fg;
            e->bg = bg;
        }
        if (e == hw->html.anchor_end) break;
    }
}

// The pressed anchor is drawn in the active colours. Its range is kept apart from
// the stored selection, so that a press on a link never replaces what was exported.
void PaintActiveAnchor(HTMLWidget hw) {
    if (!hw->html.active_anchor || !hw->html.active_anchor->anchor_href) return;
    AnchorRange(hw->html.active_anchor, &hw->html.anchor_start, &hw->html.anchor_end);
    PaintAnchorActive(hw);
}

// The anchor's lines are drawn again whole, so that what its neighbours cover
// (an underline's last pixel, a glyph's bearing) is as a full redraw leaves it.
// The colours come back on the screen at once: the anchor callback may start a
// load that waits long before the toolkit flushes again.
void UnpaintActiveAnchor(HTMLWidget hw) {
    if (hw->html.draw_gc && hw->html.anchor_start && hw->html.anchor_end) {
        const int first = hw->html.anchor_start->line_number - 1, last = hw->html.anchor_end->line_number - 1;
        for (int line = first; line <= last; line++) DrawDocLine(hw, line);
        XFlush(XtDisplay(AsWidget(hw)));
    }
    hw->html.active_anchor = nullptr;
    hw->html.anchor_start = hw->html.anchor_end = nullptr;
}

namespace {
// One character of the list, as an element and a position in it. Ranges made of two spots include
// both.
struct TextSpot {
    LayoutElement* e;
    int pos;
};
bool Before(TextSpot a, TextSpot b) { return PositionBefore(a.e, b.e, a.pos, b.pos); }
bool Equal(TextSpot a, TextSpot b) { return a.e == b.e && a.pos == b.pos; }
// From position 0 this steps to the last character of the previous element; at the start of the
// list the spot stays where it is.
TextSpot JustBefore(TextSpot p) {
    if (p.pos > 0 || !p.e->prev) return {p.e, std::max(p.pos - 1, 0)};
    return {p.e->prev, LastIndex(p.e->prev)};
}
// The mirror of JustBefore: from the last character it goes to position 0 of the next element, and
// at the end of the list it stays.
TextSpot JustAfter(TextSpot p) {
    if (p.pos < LastIndex(p.e) || !p.e->next) return {p.e, std::min(p.pos + 1, LastIndex(p.e))};
    return {p.e->next, 0};
}
void Mark(HTMLWidget hw, TextSpot a, TextSpot b, bool on) {
    if (on)
        MarkSelected(hw, a.e, b.e, a.pos, b.pos);
    else
        MarkUnselected(hw, a.e, b.e, a.pos, b.pos);
}
}  // namespace

// Moves the highlight from the pending selection to (ns, nsp)..(ne, nep),
// drawing only what changes.
void ChangeSelection(HTMLWidget hw, LayoutElement* ns, LayoutElement* ne, int nsp, int nep) {
    // Reads the old highlight from new_* and leaves those fields alone, so callers draw the change
    // first and call SetPending afterwards.
    if (!ns || !ne) return;
    // No complete pending range means no old highlight to compare with, so the new one is marked
    // whole.
    if (!hw->html.new_start || !hw->html.new_end) {
        MarkSelected(hw, ns, ne, nsp, nep);
        return;
    }
    TextSpot os{hw->html.new_start, hw->html.new_start_pos}, oe{hw->html.new_end, hw->html.new_end_pos};
    TextSpot s{ns, nsp}, e{ne, nep};
    if (Before(oe, os)) std::swap(os, oe);
    if (Before(e, s)) std::swap(s, e);
    // The ranges do not touch, so one is cleared and the other marked.
    if (Before(oe, s) || Before(e, os)) {
        Mark(hw, os, oe, false);
        Mark(hw, s, e, true);
    } else if (Before(os, s) && Before(oe, e)) {
        // The range moved forward: from 5..10 to 8..15, 5..7 is cleared and 11..15 marked.
        Mark(hw, os, JustBefore(s), false);
        Mark(hw, JustAfter(oe), e, true);
    } else if (Before(s, os) && Before(e, oe)) {
        // The range moved back: from 8..15 to 5..10, 5..7 is marked and 11..15 cleared.
        Mark(hw, s, JustBefore(os), true);
        Mark(hw, JustAfter(e), oe, false);
    } else if (Before(s, os) || Before(oe, e)) {
        // The range grew: from 5..10 to 3..12, 3..4 and 11..12 are marked. An end that did not
        // move must be skipped: with both starts at 5 the piece would be 5 to 4, which MarkRange
        // swaps and draws as 4..5.
        if (!Equal(s, os)) Mark(hw, s, JustBefore(os), true);
        if (!Equal(e, oe)) Mark(hw, JustAfter(oe), e, true);
    } else {
        // The range shrank or stayed: from 3..12 to 5..10, 3..4 and 11..12 are cleared.
        if (!Equal(s, os)) Mark(hw, os, JustBefore(s), false);
        if (!Equal(e, oe)) Mark(hw, JustAfter(e), oe, false);
    }
}

// new_start is the fixed end and new_end the one that follows the pointer, so they may be in
// reverse order. A null new_end means that the pointer has not dragged anything yet.
static void SetPending(HTMLWidget hw, LayoutElement* s, LayoutElement* e, int sp, int ep) {
    hw->html.new_start = s;
    hw->html.new_end = e;
    hw->html.new_start_pos = sp;
    hw->html.new_end_pos = ep;
}

static bool Selectable(const LayoutElement* e) { return e && e->type != ElementImage && !e->internal; }

void SelectStart(Widget w, XEvent* event, String*, Cardinal*) {
    HTMLWidget hw = OwnerOf(w);
    if (!hw || event->type != ButtonPress) return;
    Widget self = AsWidget(hw);
    if (XtIsRealized(self)) XUndefineCursor(XtDisplay(self), XtWindow(self));
    // Both highlights go from the screen, but select_* keeps its range, so the stored selection
    // can still be requested until a release replaces or clears it.
    MarkUnselected(hw, hw->html.new_start, hw->html.new_end, hw->html.new_start_pos, hw->html.new_end_pos);
    MarkUnselected(hw, hw->html.select_start, hw->html.select_end, hw->html.select_start_pos,
                   hw->html.select_end_pos);
    // A starting value that the Button2 branch below leaves in place; the other branches overwrite
    // it.
    SetPending(hw, hw->html.select_start, nullptr, hw->html.select_start_pos, 0);
    int pos = 0;
    LayoutElement* e = ElementAtPoint(hw, event->xbutton.x, event->xbutton.y, &pos);
    hw->html.press_x = event->xbutton.x;
    hw->html.press_y = event->xbutton.y;
    hw->html.press_time = event->xbutton.time;
    // A press on a link paints it and starts no selection. ExtendAdjust turns it into a drag if
    // the pointer moves far enough.
    if (e && e->anchor_href) {
        hw->html.active_anchor = e;
        PaintActiveAnchor(hw);
        return;
    }
    if (!e || e->type == ElementImage)
        SetPending(hw, nullptr, nullptr, 0, 0);
    else if (event->xbutton.button == Button2)
        ;
    else if (e->internal)
        SetPending(hw, nullptr, nullptr, 0, 0);
    else
        SetPending(hw, e, nullptr, pos, 0);
}

void ExtendStart(Widget w, XEvent* event, String*, Cardinal*) {
    HTMLWidget hw = OwnerOf(w);
    if (!hw || event->type != ButtonPress) return;
    int pos = 0;
    LayoutElement* e = ElementAtPoint(hw, event->xbutton.x, event->xbutton.y, &pos);
    hw->html.press_x = event->xbutton.x;
    hw->html.press_y = event->xbutton.y;
    // Nothing to extend to here. The stored range becomes the pending one if there is none, so
    // that motion and release continue from it.
    if (!Selectable(e)) {
        if (!hw->html.new_start)
            SetPending(hw, hw->html.select_start, hw->html.select_end, hw->html.select_start_pos,
                       hw->html.select_end_pos);
        return;
    }
    // With neither a pending nor a stored range, the extension starts at the clicked character
    // itself.
    TextSpot anchor{e, pos};
    if (hw->html.new_start) {
        anchor = {hw->html.new_start, hw->html.new_start_pos};
    } else if (hw->html.select_start && hw->html.select_end) {
        TextSpot s{hw->html.select_start, hw->html.select_start_pos};
        TextSpot end{hw->html.select_end, hw->html.select_end_pos};
        // Chooses the end to hold fixed. With 10..20 stored, a click at 15 or 30 keeps 10, while a
        // click at 5 keeps 20 and gives 5..20. The other branch handles a range stored backwards,
        // as a leftward drag leaves it.
        if (!Before(end, s))
            anchor = Before(s, {e, pos}) ? s : end;
        else
            anchor = Before(end, {e, pos}) ? end : s;
        // The stored selection is the old highlight.
        SetPending(hw, hw->html.select_start, hw->html.select_end, hw->html.select_start_pos,
                   hw->html.select_end_pos);
    }
    ChangeSelection(hw, anchor.e, e, anchor.pos, pos);
    SetPending(hw, anchor.e, e, anchor.pos, pos);
}

void ExtendAdjust(Widget w, XEvent* event, String*, Cardinal*) {
    HTMLWidget hw = OwnerOf(w);
    if (!hw || event->type != MotionNotify) return;
    const int dx = event->xmotion.x - hw->html.press_x, dy = event->xmotion.y - hw->html.press_y;
    // Small movements around the press point are ignored, so that an unsteady click remains a
    // click: 3 pixels are ignored, 4 begin a drag.
    if (dx >= -3 && dx <= 3 && dy >= -3 && dy <= 3) return;
    // Dragging off the press cancels the link. With the pending start cleared, the selection
    // begins at the next selectable element under the pointer.
    if (hw->html.active_anchor) {
        UnpaintActiveAnchor(hw);
        SetPending(hw, nullptr, nullptr, 0, 0);
    }
    // Dragging with the second button drops the stored selection and its ownership instead of
    // selecting.
    if (event->xmotion.state & Button2Mask) {
        hw->html.select_start = hw->html.select_end = nullptr;
        hw->html.select_start_pos = hw->html.select_end_pos = 0;
        SetPending(hw, nullptr, nullptr, 0, 0);
        GiveUpSelections(hw);
        return;
    }
    int pos = 0;
    LayoutElement* e = ElementAtPoint(hw, event->xmotion.x, event->xmotion.y, &pos);
    // Motion within the same character changes nothing, so no drawing is done.
    if (!Selectable(e) || (e == hw->html.new_end && pos == hw->html.new_end_pos)) return;
    TextSpot anchor =
        hw->html.new_start ? TextSpot{hw->html.new_start, hw->html.new_start_pos} : TextSpot{e, pos};
    ChangeSelection(hw, anchor.e, e, anchor.pos, pos);
    SetPending(hw, anchor.e, e, anchor.pos, pos);
}

// Server times are 32-bit milliseconds that wrap: the time between press and
// release is their difference modulo 2^32.
bool ShortClick(Time press, Time release) {
    // A press at 4294967200 and a release at 100 are 196 ms apart after the wrap, which is short.
    // 499 still counts as short, 500 does not.
    return static_cast<uint32_t>(static_cast<uint32_t>(release) - static_cast<uint32_t>(press)) <= 499;
}

void ExtendEnd(Widget w, XEvent* event, String* params, Cardinal* num_params) {
    HTMLWidget hw = OwnerOf(w);
    if (!hw || event->type != ButtonRelease) return;
    int pos = 0;
    LayoutElement* e = ElementAtPoint(hw, event->xbutton.x, event->xbutton.y, &pos);
    const unsigned button = event->xbutton.button;
    // The link is followed when the release is on the very element that was pressed and comes soon
    // enough; HTMLInput then also restores its colours.
    if ((button == Button1 || button == Button2) && e && hw->html.active_anchor == e &&
        ShortClick(hw->html.press_time, event->xbutton.time)) {
        HTMLInput(w, event, params, num_params);
        return;
    }
    // Held too long or released elsewhere: the link is not followed. The pending end is null after
    // this, so no range is stored below.
    if (hw->html.active_anchor) {
        UnpaintActiveAnchor(hw);
        SetPending(hw, e, nullptr, pos, 0);
    }
    // A release of the second button stores no selection.
    if (button == Button2) {
        SetPending(hw, hw->html.select_start, nullptr, hw->html.select_start_pos, 0);
        return;
    }
    if (e && e->type == ElementImage) e = nullptr;
    if (!e) {
        // A release away from any text ends the selection at the last character the drag reached.
        // Without a drag, the stored selection is dropped and its ownership given up.
        if (hw->html.new_end) {
            e = hw->html.new_end;
            pos = hw->html.new_end_pos;
        } else {
            hw->html.select_start = hw->html.select_end = nullptr;
            hw->html.select_start_pos = hw->html.select_end_pos = 0;
            SetPending(hw, nullptr, nullptr, 0, 0);
            GiveUpSelections(hw);
            return;
        }
    }
    // A plain click on text has no pending end, so it stores nothing and leaves the earlier stored
    // range in place.
    if (e->internal || !hw->html.new_end) return;
    TextSpot anchor =
        hw->html.new_start ? TextSpot{hw->html.new_start, hw->html.new_start_pos} : TextSpot{e, pos};
    ChangeSelection(hw, anchor.e, e, anchor.pos, pos);
    hw->html.select_start = anchor.e;
    hw->html.select_end = e;
    hw->html.select_start_pos = anchor.pos;
    hw->html.select_end_pos = pos;
    // Marks the full range once more, because ChangeSelection marked it in pieces and left just a
    // piece's ends in the elements' start_pos and end_pos.
    ShowSelection(hw);
    SetPending(hw, nullptr, nullptr, 0, 0);
    // Comes last, since the text for cut buffers is taken from the select_* fields set above.
    ExportStoredSelection(hw, event->xbutton.time, params, num_params ? *num_params : 0);
}

// A click on a delayed image loads it: the application resolves the source again
// and the document is laid out with the picture in place of the icon.
static bool LoadDelayedImage(HTMLWidget hw, LayoutElement* e) {
    if (!hw->html.resolveDelayedImage) return false;
    InlineImage* fresh = hw->html.resolveDelayedImage(AsWidget(hw), e->text);
    const bool internal = IsInternalImageSource(e->text);
    if (!fresh) {
        // Without a picture the missing icon takes its place. The record's flags are set in the
        // other branch alone.
        fresh = MissingIconRecord();
    } else {
        // Clears the mark that HTMLInput tests, so that a further click does not load this record
        // again.
        fresh->delayed = 0;
        fresh->fetched = fresh->pixel_bytes ? 1 : 0;
        fresh->internal = internal ? 1 : 0;
    }
    e->image = fresh;
    // The picture may differ in size from the icon, so the lines are laid out first, the form
    // controls placed to match, and the whole View drawn last.
    RelayoutView(hw);
    PlaceFormControls(hw);
    RepaintWholeView(hw);
    return true;
}

// Runs as an action or from ExtendEnd, and chooses between loading a delayed image, submitting a
// form and reporting a link.
void HTMLInput(Widget w, XEvent* event, String*, Cardinal*) {
    HTMLWidget hw = OwnerOf(w);
    if (!hw || event->type != ButtonRelease) return;
    int pos;
    LayoutElement* e = ElementAtPoint(hw, event->xbutton.x, event->xbutton.y, &pos);
    if (!e || !e->anchor_href) return;
    const int marker = e->marker;
    // The colours are restored first, while the line numbers of the pressed anchor still belong to
    // the current layout.
    if (marker == MarkerDelayedImage || marker == MarkerFormMap) UnpaintActiveAnchor(hw);
    const bool delayed = e->type == ElementImage && e->image && e->image->delayed;
    // The click's distance below the top of the image, in document coordinates: y 30 with scroll_y
    // 200 and an image top at 215 gives 15.
    const int below_top = event->xbutton.y + hw->html.scroll_y - (e->y + e->y_offset);
    // A delayed image in an ordinary link has two parts: a click below the strip at its top loads
    // the picture, and one in the strip follows the link.
    if (marker == MarkerDelayedImage || (delayed && marker == MarkerFormMap) ||
        (delayed && marker == MarkerNone && below_top > DelayedStripHeight(&hw->html))) {
        LoadDelayedImage(hw, e);
        return;
    }
    // An ISMAP image of a form submits the form with the click position inside
    // the image; the form and NAME are the element's own.
    if (marker == MarkerFormMap) {
        FormRecord* form = e->type == ElementImage && e->ismap ? ElementForm(&hw->html, e) : nullptr;
        if (form) {
            const int x = event->xbutton.x + hw->html.scroll_x - e->x;
            const int y = event->xbutton.y + hw->html.scroll_y - (e->y + e->y_offset);
            SubmitFormByImage(form, event, ElementImageName(&hw->html, e), x, y);
        }
        return;
    }

    LayoutElement *first = hw->html.anchor_start, *last = hw->html.anchor_end;
    // When no press painted the anchor, its range is found here.
    if (!first || !last) AnchorRange(e, &first, &last);
    char* text =
        PlainTextOfRange(first, last, 0, LastIndex(last), ExportColumnWidth(&hw->html), hw->html.marginWidth);
    // An anchor broken over several lines is reported as a single line of text. The loop also
    // accepts a null text.
    for (char* p = text; p && *p; p++)
        if (*p == '\n') *p = ' ';
    UnpaintActiveAnchor(hw);
    // A copy of its own, so that the click position can be added without changing the element: a
    // click at (12, 7) in the image appends "?12,7".
    std::string href = e->anchor_href;
    if (e->type == ElementImage && e->ismap) {
        const int x = event->xbutton.x + hw->html.scroll_x - e->x;
        const int y = event->xbutton.y + hw->html.scroll_y - e->y;
        href += "?" + std::to_string(x) + "," + std::to_string(y);
    }
    // The text and href last just for the callbacks, so an application must copy them to keep
    // them.
    AnchorActivateData data{event, e->element_id, text, href.data()};
    XtCallCallbackList(AsWidget(hw), hw->html.anchorCallback, &data);
    free(text);
}

void TrackMotion(Widget w, XEvent* event, String*, Cardinal*) {
    HTMLWidget hw = OwnerOf(w);
    if (!hw || !hw->html.pointerMotionCallback) return;
    HTMLPointerMotionProc report = hw->html.pointerMotionCallback;
    Widget self = reinterpret_cast<Widget>(hw);
    if (event->type == MotionNotify) {
        int pos;
        LayoutElement* e = ElementAtPoint(hw, event->xmotion.x, event->xmotion.y, &pos);
        if (!e) return;
        // Reports once on entering a link's element, not for every motion inside it. Another
        // element of the same link is reported again.
        if (e != hw->html.motion_element && e->anchor_href) {
            hw->html.motion_element = e;
            report(self, e->anchor_href);
            if (XtIsRealized(self)) XDefineCursor(XtDisplay(self), XtWindow(self), HTMLAnchorCursor(hw));
        } else if (!e->anchor_href && hw->html.motion_element) {
            hw->html.motion_element = nullptr;
            // The empty string tells the application that the pointer is no longer on a link.
            report(self, (char*)"");
            if (XtIsRealized(self)) XUndefineCursor(XtDisplay(self), XtWindow(self));
        }
    } else if (event->type == LeaveNotify || event->type == FocusOut || event->type == Expose) {
        if (hw->html.motion_element) {
            hw->html.motion_element = nullptr;
            report(self, (char*)"");
            if (XtIsRealized(self)) XUndefineCursor(XtDisplay(self), XtWindow(self));
        }
    }
}
