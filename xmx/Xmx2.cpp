// Menus from tables: menu bars, option menus and toggle boxes, with handles
// that map item tokens to the widgets made for them.
#include "xmx/Xmx2.h"

#include <Xm/CascadeBG.h>
#include <Xm/LabelG.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/SeparatoG.h>
#include <Xm/ToggleB.h>
#include <Xm/ToggleBG.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Goes to XmxAssertFailed as the file name in the message printed before the abort.
const char kUnit[] = "Xmx2.cpp";

// Resource values travel as XtArgVal integers, so pointers need this cast; integers and
// enumerators are passed to XmxArgAdd directly.
template <typename T>
XtArgVal argOf(T* p) {
    return reinterpret_cast<XtArgVal>(p);
}

XmString compound(const char* text) { return XmxStringFromText(text); }

// Destroy callback of the base widget. It frees only the nodes and the handle, since the widgets
// belong to Xt; a handle pointer kept after the base widget is destroyed dangles.
void freeHandle(Widget, XtPointer clientData, XtPointer) {
    auto* handle = static_cast<XmxMenuHandle*>(clientData);
    for (XmxMenuEntryNode* node = handle->entries; node;) {
        XmxMenuEntryNode* next = node->next;
        std::free(node);
        node = next;
    }
    std::free(handle);
}

// A handle lives exactly as long as the widget it is based on.
void tieHandleTo(XmxMenuHandle* handle, Widget base) {
    // A new handle has a null base and skips this. When the handle moves to another widget, the
    // old callback must go, or the destruction of both widgets would free the handle twice.
    if (handle->base)
        XtRemoveCallback(handle->base, const_cast<char*>(XmNdestroyCallback), freeHandle, handle);
    handle->base = base;
    XtAddCallback(base, const_cast<char*>(XmNdestroyCallback), freeHandle, handle);
}

[[noreturn]] void outOfMemory() {
    std::fprintf(stderr, "Xmx: out of memory for a menu\n");
    std::exit(1);
}

// Reduces a token the way callback data is decoded, so a value still carrying a window id in its
// high 16 bits finds its entry: 0x00020005 looks for 5.
int lookupToken(int token) {
    return XmxTokenDecode(reinterpret_cast<XtPointer>(static_cast<std::intptr_t>(token)));
}

bool isToggle(Widget w) { return XmIsToggleButtonGadget(w) || XmIsToggleButton(w); }

// The label with its kind marker taken off, as a compound string (the
// caller frees it).
XmString itemLabel(const char* label, bool toggle) { return compound(toggle ? label + 1 : label); }

// A button or toggle item with its mnemonic, entered into the handle.
Widget buildButtonItem(Widget menu, const XmxMenuItemSpec& item, XmxMenuHandle* handle) {
    // The first character picks the kind: '#' gives a toggle whose indicator shows even when off,
    // '<' one with a one-of-many indicator, anything else a push button. "#Images" becomes a
    // toggle labelled "Images". The '<' changes only the look; nothing here turns the other
    // toggles off.
    const char* label = item.label;
    const bool alwaysShown = label[0] == '#';
    const bool diamond = label[0] == '<';
    const bool toggle = alwaysShown || diamond;
    // Drops pairs left pending by the caller, which would otherwise be applied to this item.
    XmxArgsClear();
    if (item.mnemonic) XmxArgAdd(const_cast<char*>(XmNmnemonic), static_cast<KeySym>(item.mnemonic));
    if (alwaysShown) XmxArgAdd(const_cast<char*>(XmNvisibleWhenOff), True);
    if (diamond) XmxArgAdd(const_cast<char*>(XmNindicatorType), XmONE_OF_MANY);
    XmString text = itemLabel(label, toggle);
    XmxArgAdd(const_cast<char*>(XmNlabelString), argOf(text));
    Widget w = toggle ? XmxWidgetCreate(xmToggleButtonGadgetClass, menu, "togglebutton", true)
                      : XmxWidgetCreate(xmPushButtonGadgetClass, menu, "pushbutton", true);
    // Motif copies the label when the widget is created, so the compound string can be freed at
    // once.
    XmStringFree(text);
    XmxCallbackAdd(w, const_cast<char*>(toggle ? XmNvalueChangedCallback : XmNactivateCallback),
                   item.callback, item.token);
    XmxMenuEntryAdd(handle, w, item.token);
    return w;
}

// An inert text item. It is not entered into the handle, so no token lookup can reach it.
Widget buildLabelItem(Widget menu, const XmxMenuItemSpec& item) {
    XmxArgsClear();
    XmString text = compound(item.label);
    XmxArgAdd(const_cast<char*>(XmNlabelString), argOf(text));
    Widget w = XmxWidgetCreate(xmLabelGadgetClass, menu, "label", true);
    XmStringFree(text);
    return w;
}

// Builds the pulldown before the cascade button, because the button needs it as its submenu.
// Nested items go into the same handle, so one lookup covers the whole menu tree and tokens should
// be unique across all its levels.
Widget buildCascadeItem(Widget menu, const XmxMenuItemSpec& item, XmxMenuHandle* handle) {
    Widget pulldown = XmCreatePulldownMenu(menu, const_cast<char*>("pulldownmenu"), nullptr, 0);
    XmxArgsClear();
    XmxArgAdd(const_cast<char*>(XmNsubMenuId), argOf(pulldown));
    if (item.mnemonic) XmxArgAdd(const_cast<char*>(XmNmnemonic), static_cast<KeySym>(item.mnemonic));
    XmString text = compound(item.label);
    XmxArgAdd(const_cast<char*>(XmNlabelString), argOf(text));
    Widget cascade = XmxWidgetCreate(xmCascadeButtonGadgetClass, menu, "cascadebutton", false);
    XmStringFree(text);
    // Motif sets the help widget apart at the end of a menu bar. The match is on the exact label,
    // so "help" or a translated label is not picked up.
    if (std::strcmp(item.label, "Help") == 0) XtVaSetValues(menu, XmNmenuHelpWidget, cascade, nullptr);
    XmxMenuItemsBuild(pulldown, item.submenu, handle);
    return cascade;
}

}  // namespace

// ---- Handles ------------------------------------------------------------------------

XmxMenuHandle* XmxMenuHandleNew(Widget base) {
    // The zeroed memory matters: tieHandleTo reads base, and the first XmxMenuEntryAdd links to
    // entries.
    auto* handle = static_cast<XmxMenuHandle*>(std::calloc(1, sizeof(XmxMenuHandle)));
    if (!handle) outOfMemory();
    tieHandleTo(handle, base);
    return handle;
}

void XmxMenuEntryAdd(XmxMenuHandle* handle, Widget w, int token) {
    auto* node = static_cast<XmxMenuEntryNode*>(std::malloc(sizeof(XmxMenuEntryNode)));
    if (!node) outOfMemory();
    node->w = w;
    node->token = token;
    // New entries go to the front, so if a token is added twice the lookup returns the later
    // widget.
    node->next = handle->entries;
    handle->entries = node;
}

XmxMenuEntryNode* XmxMenuEntryFind(XmxMenuHandle* handle, int token) {
    const int wanted = lookupToken(token);
    for (XmxMenuEntryNode* node = handle->entries; node; node = node->next)
        if (node->token == wanted) return node;
    return nullptr;
}

void XmxMenuEntrySetSensitive(XmxMenuHandle* handle, int token, int state) {
    if (state != XmxSensitive && state != XmxUnsensitive)
        XmxAssertFailed("state == XmxSensitive || state == XmxUnsensitive", 136, kUnit);
    // A token without an entry is ignored, unlike a bad state, which aborts.
    if (XmxMenuEntryNode* node = XmxMenuEntryFind(handle, token))
        XtSetSensitive(node->w, state == XmxSensitive ? True : False);
}

void XmxMenuEntrySetToggle(XmxMenuHandle* handle, int token, int state) {
    if (state != XmxSet && state != XmxUnset)
        XmxAssertFailed("state == XmxSet || state == XmxUnset", 153, kUnit);
    XmxMenuEntryNode* node = XmxMenuEntryFind(handle, token);
    // The final False keeps Motif from calling the value-changed callbacks, so setting a state
    // from code does not run the item's action.
    if (node && isToggle(node->w)) XmToggleButtonSetState(node->w, state == XmxSet, False);
}

void XmxMenuClearToggles(XmxMenuHandle* handle) {
    for (XmxMenuEntryNode* node = handle->entries; node; node = node->next)
        if (isToggle(node->w)) XmToggleButtonSetState(node->w, False, False);
}

void XmxMenuSetCurrentOption(XmxMenuHandle* handle, int token) {
    XmxMenuEntryNode* node = XmxMenuEntryFind(handle, token);
    // The pending list is emptied here too; otherwise the caller's pairs would leak into the next
    // widget made.
    if (!node) {
        XmxArgsClear();
        return;
    }
    // Joins whatever the caller has pending, and all of it is applied to the base widget, which
    // for an option menu is the option menu itself and not its pulldown.
    XmxArgAdd(const_cast<char*>(XmNmenuHistory), argOf(node->w));
    XmxArgsApply(handle->base);
}

// Uses up the pending list whether or not the token is found.
void XmxMenuEntryApplyArgs(XmxMenuHandle* handle, int token) {
    if (XmxMenuEntryNode* node = XmxMenuEntryFind(handle, token))
        XmxArgsApply(node->w);
    else
        XmxArgsClear();
}

Widget XmxMenuEntryGetWidget(XmxMenuHandle* handle, int token) {
    XmxMenuEntryNode* node = XmxMenuEntryFind(handle, token);
    return node ? node->w : nullptr;
}

// ---- Builders -----------------------------------------------------------------------

void XmxMenuItemsBuild(Widget menu, const XmxMenuItemSpec* items, XmxMenuHandle* handle) {
    std::vector<Widget> level;
    // The table ends at the first entry with a null label; a null table builds nothing.
    for (const XmxMenuItemSpec* item = items; item && item->label; ++item) {
        if (std::strcmp(item->label, "----") == 0) {
            XtCreateManagedWidget(const_cast<char*>("separator"), xmSeparatorGadgetClass, menu, nullptr, 0);
        } else if (item->callback) {
            // The callback is tested first, so an item with both a callback and a submenu becomes
            // a plain button and its submenu is ignored.
            level.push_back(buildButtonItem(menu, *item, handle));
        } else if (!item->submenu) {
            level.push_back(buildLabelItem(menu, *item));
        } else {
            level.push_back(buildCascadeItem(menu, *item, handle));
        }
    }
    // Cascade buttons are still unmanaged here and appear only after their submenus are filled.
    // The other items are already managed, and XtManageChildren skips those.
    if (!level.empty()) XtManageChildren(level.data(), static_cast<Cardinal>(level.size()));
}

XmxMenuHandle* XmxMenuBarBuild(Widget parent, const XmxMenuItemSpec* items) {
    // Pairs the caller has pending go to the bar; the item builders start from an empty list.
    Widget bar = XmxWidgetCreateWith(XmCreateMenuBar, parent, "menubar");
    XtManageChild(bar);
    XmxMenuHandle* handle = XmxMenuHandleNew(bar);
    XmxMenuItemsBuild(bar, items, handle);
    XmxArgsClear();
    // Each item made above recorded itself as the last widget, so the bar has to be put back.
    XmxLastWidgetSet(bar);
    return handle;
}

XmxMenuHandle* XmxOptionMenuBuild(Widget parent, const char* title, XtCallbackProc proc,
                                  const XmxOptionItemSpec* items) {
    // The caller's pending pairs are applied to this pulldown, not to the option menu made later.
    Widget pulldown = XmxWidgetCreateWith(XmCreatePulldownMenu, parent, "pulldownmenu");
    XmxMenuHandle* handle = XmxMenuHandleNew(pulldown);
    Widget shownFirst = nullptr;
    for (const XmxOptionItemSpec* item = items; item && item->label; ++item) {
        XmxArgsClear();
        XmString text = compound(item->label);
        XmxArgAdd(const_cast<char*>(XmNlabelString), argOf(text));
        Widget button = XmxWidgetCreate(xmPushButtonGadgetClass, pulldown, "pushbutton", true);
        XmStringFree(text);
        XmxCallbackAdd(button, const_cast<char*>(XmNactivateCallback), proc, item->token);
        // With several items marked 1 the last one wins; with none, the initial choice is left to
        // Motif.
        if (item->set_state == 1) shownFirst = button;
        XmxMenuEntryAdd(handle, button, item->token);
    }

    XmxArgsClear();
    XmxArgAdd(const_cast<char*>(XmNsubMenuId), argOf(pulldown));
    if (shownFirst) XmxArgAdd(const_cast<char*>(XmNmenuHistory), argOf(shownFirst));
    Widget option = XmxWidgetCreateWith(XmCreateOptionMenu, parent, "optionmenu");
    XtManageChild(option);

    XmxArgAdd(const_cast<char*>(XmNalignment), XmALIGNMENT_BEGINNING);
    XmxArgsApply(XmOptionButtonGadget(option));
    if (title) {
        XmString text = compound(title);
        XmxArgAdd(const_cast<char*>(XmNlabelString), argOf(text));
        XmxArgsApply(XmOptionLabelGadget(option));
        XmStringFree(text);
    } else {
        XmxArgAdd(const_cast<char*>(XmNspacing), 0);
        XmxArgAdd(const_cast<char*>(XmNmarginWidth), 0);
        XmxArgsApply(option);
        // An empty string rather than none: Motif would show the widget's
        // name in place of a missing label.
        XmString empty = compound("");
        XmxArgAdd(const_cast<char*>(XmNlabelString), argOf(empty));
        XmxArgsApply(XmOptionLabelGadget(option));
        XmStringFree(empty);
    }
    // The handle was based on the pulldown while the items were added. From here it lives as long
    // as the option menu, and XmxMenuSetCurrentOption acts on that widget.
    tieHandleTo(handle, option);
    XmxArgsClear();
    XmxLastWidgetSet(option);
    return handle;
}

XmxMenuHandle* XmxToggleMenuBuild(Widget parent, int behavior, XtCallbackProc proc,
                                  const XmxToggleItemSpec* items) {
    Widget box = nullptr;
    // The caller's pending pairs go to the box. Any other behavior value aborts, so box is never
    // left unset by this choice.
    if (behavior == XmxOneOfMany)
        box = XmxRadioBoxCreate(parent);
    else if (behavior == XmxNOfMany)
        box = XmxOptionBoxCreate(parent);
    else
        XmxAssertFailed("behavior == XmxOneOfMany || behavior == XmxNOfMany", 314, kUnit);
    XmxMenuHandle* handle = XmxMenuHandleNew(box);
    for (const XmxToggleItemSpec* item = items; item && item->label; ++item) {
        Widget toggle = XmxToggleCreate(box, item->label, proc, item->token);
        XmxToggleSetState(toggle, item->set_state);
        XmxMenuEntryAdd(handle, toggle, item->token);
    }
    // Each toggle made in the loop replaced the last widget, so the box is recorded again for the
    // caller.
    XmxLastWidgetSet(box);
    XmxArgsClear();
    return handle;
}
