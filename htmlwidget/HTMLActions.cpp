/*
 * Turns pointer events on the View into link activation, image loading, form submission and motion
 * reports, and keeps the text selection shown and exported. A press stores its anchor, position
 * and time in the widget; motion beyond a small distance drops that anchor; a quick release on the
 * same element passes the event to HTMLInput, which decides what the click means. The selection
 * lives in four widget fields, two elements and two positions, shared by highlighting, export and
 * reset. Losing PRIMARY clears both the highlight and those fields.
 */
#include "htmlwidget/HTMLActions.h"

#include "htmlwidget/HTMLDraw.h"
#include "htmlwidget/HTMLFormDisplay.h"
#include "htmlwidget/HTMLImageDisplay.h"
#include "htmlwidget/HTMLImages.h"
#include "htmlwidget/HTMLMemory.h"
#include "htmlwidget/HTMLP.h"
#include "htmlwidget/HTMLParse.h"
#include "htmlwidget/HTMLTextExport.h"
#include "htmlwidget/HTMLView.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

// The actions run on the View; they act only when its parent is an HTML widget.
static HTMLWidget OwnerOf(Widget view) {
    Widget parent = view ? XtParent(view) : nullptr;
    if (!parent || XtClass(parent) != htmlViewWidgetClass) return nullptr;
    return reinterpret_cast<HTMLWidget>(parent);
}

// text_length counts the terminating byte, so "abc" has length 4 and last index 2; an empty text
// gives 0.
static int LastIndex(const LayoutElement* e) { return e->text_length > 1 ? e->text_length - 2 : 0; }

// Sets or clears the highlight from one end to the other by walking the next links, redrawing each
// text and line end on the way. The ends may come in either order.
static void MarkRange(HTMLWidget hw, LayoutElement* e1, LayoutElement* e2, int p1, int p2, bool on) {
    if (!e1 || !e2) return;
    p1 = std::max(p1, 0);
    p2 = std::max(p2, 0);
    // A position at or past the character count falls back to the last character: with text_length
    // 6, position 5 or more becomes 4.
    if (p1 >= e1->text_length - 1) p1 = LastIndex(e1);
    if (p2 >= e2->text_length - 1) p2 = LastIndex(e2);
    // The walk goes forward only, so the earlier end must come first; otherwise it would miss e2
    // and run to the end of the document.
    if (PositionAfter(e1, e2, p1, p2)) {
        std::swap(e1, e2);
        std::swap(p1, p2);
    }
    // Without a GC the flags are still recorded, and a later draw shows them.
    const bool drawable = hw->html.draw_gc != nullptr;
    for (LayoutElement* e = e1; e; e = e->next) {
        const int from = e == e1 ? p1 : 0;
        const int to = e == e2 ? p2 : LastIndex(e);
        if (e->type == ElementText) {
            e->selected = on;
            // The bounds are written only when selecting, because DrawText ignores them once
            // selected is off.
            if (on) {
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

void ResetSelection(HTMLWidget hw) {
    // The highlight must go while the ends are still stored: with null ends MarkRange returns at
    // once and the old highlight would stay.
    MarkUnselected(hw, hw->html.select_start, hw->html.select_end, hw->html.select_start_pos,
                   hw->html.select_end_pos);
    hw->html.select_start = hw->html.select_end = nullptr;
    hw->html.select_start_pos = hw->html.select_end_pos = 0;
    // A press still waiting for its release is dropped too, so that release activates nothing.
    hw->html.active_anchor = nullptr;
}

void ReportBaseLinks(HTMLWidget hw) {
    for (mark_up* m = hw->html.html_objects; m; m = m->next) {
        if (m->type != MarkBase || !m->start) continue;
        // Both strings are freed as soon as the callbacks return, so a callback must copy what it
        // wants to keep.
        BaseLinkData data{MarkAttributeValue(m->start, "base", "HREF"),
                          MarkAttributeValue(m->start, "base", "ROLE")};
        XtCallCallbackList(reinterpret_cast<Widget>(hw), hw->html.linkCallback, &data);
        free(data.href);
        free(data.role);
    }
}

static char* SelectionText(HTMLWidget hw) {
    const int column = hw->html.font ? hw->html.font->maxCharWidth() : 1;
    if (hw->html.fancySelections)
        return FancyTextOfRange(&hw->html, hw->html.select_start, hw->html.select_end,
                                hw->html.select_start_pos, hw->html.select_end_pos, column,
                                hw->html.marginWidth);
    return PlainTextOfRange(hw->html.select_start, hw->html.select_end, hw->html.select_start_pos,
                            hw->html.select_end_pos, column, hw->html.marginWidth);
}

// Answers a request for the selection as STRING or TEXT; False refuses it when nothing is
// selected, the target is another one or no text could be made.
static Boolean ExportSelectionValue(Widget w, Atom* selection, Atom* target, Atom* type, XtPointer* value,
                                    unsigned long* length, int* format) {
    HTMLWidget hw = AsHTML(w);
    if (!hw->html.select_start) return False;
    Display* display = XtDisplay(w);
    const Atom text_atom = XInternAtom(display, "TEXT", False);
    if (*target != XA_STRING && *target != text_atom) return False;
    char* text = SelectionText(hw);
    if (!text) return False;
    const size_t n = strlen(text);
    // OwnPrimarySelection registers no done procedure, so Xt releases the value with XtFree; the
    // malloc'ed text therefore has to move into XtMalloc memory.
    char* copy = XtMalloc(static_cast<Cardinal>(n + 1));
    memcpy(copy, text, n + 1);
    free(text);
    *type = XA_STRING;
    *value = copy;
    *length = n;
    *format = 8;
    return True;
}

static void SelectionLostProc(Widget w, Atom*) { ResetSelection(AsHTML(w)); }

void OwnPrimarySelection(HTMLWidget hw, Time time) {
    XtOwnSelection(AsWidget(hw), XA_PRIMARY, time, ExportSelectionValue, SelectionLostProc, nullptr);
}

void SelectStart(Widget w, XEvent* event, String*, Cardinal*) {
    HTMLWidget hw = OwnerOf(w);
    if (!hw || event->type != ButtonPress) return;
    int pos;
    LayoutElement* e = ElementAtPoint(hw, event->xbutton.x, event->xbutton.y, &pos);
    // Pressing outside an anchor stores null, which makes ExtendEnd ignore the release.
    hw->html.active_anchor = (e && e->anchor_href) ? e : nullptr;
    hw->html.press_x = event->xbutton.x;
    hw->html.press_y = event->xbutton.y;
    hw->html.press_time = event->xbutton.time;
}

void ExtendStart(Widget w, XEvent*, String*, Cardinal*) { (void)OwnerOf(w); }

void ExtendAdjust(Widget w, XEvent* event, String*, Cardinal*) {
    HTMLWidget hw = OwnerOf(w);
    if (!hw || event->type != MotionNotify) return;
    const int dx = event->xmotion.x - hw->html.press_x, dy = event->xmotion.y - hw->html.press_y;
    // Up to 3 pixels on either axis still counts as a click: an offset of (3, -3) keeps the
    // anchor, (4, 0) drops it. Moving back does not restore it.
    if (dx >= -3 && dx <= 3 && dy >= -3 && dy <= 3) return;
    hw->html.active_anchor = nullptr;
}

// Activates only a release of button 1 or 2 on the very element that was pressed, at most 499
// milliseconds after the press.
void ExtendEnd(Widget w, XEvent* event, String* params, Cardinal* num_params) {
    HTMLWidget hw = OwnerOf(w);
    if (!hw || event->type != ButtonRelease) return;
    int pos;
    LayoutElement* e = ElementAtPoint(hw, event->xbutton.x, event->xbutton.y, &pos);
    const unsigned button = event->xbutton.button;
    if ((button == Button1 || button == Button2) && e && hw->html.active_anchor == e &&
        event->xbutton.time - hw->html.press_time <= 499) {
        HTMLInput(w, event, params, num_params);
    }
    // Cleared whatever the outcome, so that one press cannot pair with a second release.
    hw->html.active_anchor = nullptr;
}

// A click on a delayed image loads it: the application resolves the source again
// and the document is laid out with the picture in place of the icon.
static bool LoadDelayedImage(HTMLWidget hw, LayoutElement* e) {
    if (!hw->html.resolveDelayedImage) return false;
    InlineImage* fresh = hw->html.resolveDelayedImage(AsWidget(hw), e->text);
    // A source beginning with "internal-" marks the picture as the widget's own kind, which
    // DrawImage leaves without an anchor border unless imageBorders is set.
    const bool internal = e->text && strncmp(e->text, "internal-", 9) == 0;
    if (!fresh) {
        fresh = MissingIconRecord();
    } else {
        // With delayed off the picture is drawn instead of the icon; fetched lets ImagePixmapFor
        // ask for it again if its pixels are later gone.
        fresh->delayed = 0;
        fresh->fetched = fresh->pixel_bytes ? 1 : 0;
        fresh->internal = internal ? 1 : 0;
    }
    e->image = fresh;
    // The new picture may differ in size from the icon, so positions are worked out before
    // controls are placed and the View is repainted.
    RelayoutView(hw);
    PlaceFormControls(hw);
    RepaintWholeView(hw);
    return true;
}

// Handles a click in a fixed order: delayed images first, then form images, then ordinary anchors.
// An element without anchor_href does nothing.
void HTMLInput(Widget w, XEvent* event, String*, Cardinal*) {
    HTMLWidget hw = OwnerOf(w);
    if (!hw || event->type != ButtonRelease) return;
    int pos;
    LayoutElement* e = ElementAtPoint(hw, event->xbutton.x, event->xbutton.y, &pos);
    if (!e || !e->anchor_href) return;
    const int marker = e->marker;
    const bool delayed = e->type == ElementImage && e->image && e->image->delayed;
    // Event coordinates belong to the View, so the scroll offset is added before comparing with
    // the layout: y 40, scrolled by 100, on an image whose top is at 120, gives 20.
    const int below_top = event->xbutton.y + hw->html.scroll_y - (e->y + e->y_offset);
    // A delayed image inside the document's own anchor has two zones: a click below the top strip
    // loads the picture, one within the strip falls through and follows the link.
    if (marker == MarkerDelayedImage || (delayed && marker == MarkerFormMap) ||
        (delayed && marker == MarkerNone && below_top > DelayedStripHeight(&hw->html))) {
        LoadDelayedImage(hw, e);
        return;
    }
    // An ISMAP image of a form submits the form with the click position inside
    // the image; the form and NAME are the element's own.
    if (marker == MarkerFormMap) {
        if (e->type == ElementImage && e->ismap && e->form) {
            const int x = event->xbutton.x + hw->html.scroll_x - e->x;
            const int y = event->xbutton.y + hw->html.scroll_y - (e->y + e->y_offset);
            SubmitFormByImage(e->form, event, e->image_name, x, y);
        }
        return;
    }

    // The elements around it with the same href: those of its own anchor hold the
    // very same string, so a long href is read again only at another anchor.
    LayoutElement *first = e, *last = e;
    while (first->prev && HTMLSameString(first->prev->anchor_href, e->anchor_href)) first = first->prev;
    while (last->next && HTMLSameString(last->next->anchor_href, e->anchor_href)) last = last->next;
    char* text = PlainTextOfRange(first, last, 0, LastIndex(last), 1, 0);
    // The anchor's text may span lines; the callback receives it as one line.
    for (char* p = text; p && *p; p++)
        if (*p == '\n') *p = ' ';
    // A private copy, since a click position may be appended and the callback takes a writable
    // pointer. It lasts only until the callbacks return.
    std::string href = e->anchor_href;
    if (e->type == ElementImage && e->ismap) {
        const int x = event->xbutton.x + hw->html.scroll_x - e->x;
        const int y = event->xbutton.y + hw->html.scroll_y - e->y;
        href += "?" + std::to_string(x) + "," + std::to_string(y);
    }
    AnchorActivateData data{event, e->element_id, text, href.data()};
    XtCallCallbackList(AsWidget(hw), hw->html.anchorCallback, &data);
    free(text);
}

// Reports the href under the pointer when it changes element, not on each motion. motion_element
// holds the last one reported; a point with no element at all leaves the report and cursor as they
// are.
void TrackMotion(Widget w, XEvent* event, String*, Cardinal*) {
    HTMLWidget hw = OwnerOf(w);
    if (!hw || !hw->html.pointerMotionCallback) return;
    HTMLPointerMotionProc report = hw->html.pointerMotionCallback;
    Widget self = reinterpret_cast<Widget>(hw);
    if (event->type == MotionNotify) {
        int pos;
        LayoutElement* e = ElementAtPoint(hw, event->xmotion.x, event->xmotion.y, &pos);
        if (!e) return;
        if (e != hw->html.motion_element && e->anchor_href) {
            hw->html.motion_element = e;
            report(self, e->anchor_href);
            if (XtIsRealized(self)) XDefineCursor(XtDisplay(self), XtWindow(self), HTMLAnchorCursor(hw));
        } else if (!e->anchor_href && hw->html.motion_element) {
            hw->html.motion_element = nullptr;
            report(self, (char*)"");
            if (XtIsRealized(self)) XUndefineCursor(XtDisplay(self), XtWindow(self));
        }
    } else if (event->type == LeaveNotify || event->type == FocusOut || event->type == Expose) {
        // Leaving, losing focus or an exposure withdraws the report, and only if one is
        // outstanding, so the empty report is not repeated.
        if (hw->html.motion_element) {
            hw->html.motion_element = nullptr;
            report(self, (char*)"");
            if (XtIsRealized(self)) XUndefineCursor(XtDisplay(self), XtWindow(self));
        }
    }
}
