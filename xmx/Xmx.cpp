// The Xmx layer: pending arguments, callback tokens, widget and dialog makers,
// button rows and modal prompts.
#include "xmx/Xmx.h"

#include <Xm/BulletinB.h>
#include <Xm/CascadeBG.h>
#include <Xm/Command.h>
#include <Xm/DialogS.h>
#include <Xm/DrawingA.h>
#include <Xm/FileSB.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/LabelG.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/Protocols.h>
#include <Xm/PushB.h>
#include <Xm/RepType.h>
#include <Xm/RowColumn.h>
#include <Xm/Scale.h>
#include <Xm/SelectioB.h>
#include <Xm/SeparatoG.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/ToggleBG.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Wraps Motif widget creation and changes around one shared list of pending resource arguments.
// Callers and makers queue arguments with XmxArgAdd, and the next create or apply call hands the
// list to Xt and empties it, so the order of calls decides which widget gets which argument.
// Callback tokens are packed with the current window id into Xt client data and unpacked again by
// the decode functions. The modal prompts build a dialog, run a nested event loop until a callback
// writes an answer, then destroy the dialog. The state is file-wide and has no locking.
const char kUnit[] = "Xmx.cpp";

// ---- Layer state ------------------------------------------------------------

Arg pendingArgs[XmxMaxPendingArgs];
// Number of leading entries of pendingArgs in use, from 0 to XmxMaxPendingArgs. Emptying the list
// only resets this count; the old entries stay in the array but are no longer passed on.
int pendingCount = 0;
// The widget most recently made through record(). Composite makers record their outer widget last,
// so that this does not end up naming an inner button or label.
Widget lastWidget = nullptr;
int windowIdCounter = 0;
// Window id packed into tokens encoded from now on; 0 stands for no window.
int currentWindowId = 0;
// False until the first XmxWindowIdSet, and nothing here sets it back. While it is false, tokens
// pass through client data unpacked.
bool encodingOn = false;

void clearPending() { pendingCount = 0; }

// Returns its argument so that makers can end with it: the same call notes the widget and hands it
// back.
Widget record(Widget w) {
    lastWidget = w;
    return w;
}

// A compound string made from a plain label (a newline becomes a line break),
// freed when it goes out of scope. A null text gives no string.
class CompoundString {
public:
    // The default charset is used here and again in plainCopyOf, which reads such strings back.
    explicit CompoundString(const char* text)
        : s_(text ? XmStringCreateLtoR(const_cast<char*>(text), const_cast<char*>(XmSTRING_DEFAULT_CHARSET))
                  : nullptr) {}
    ~CompoundString() {
        if (s_) XmStringFree(s_);
    }
    // The destructor frees the string, so a copied object would free it a second time.
    CompoundString(const CompoundString&) = delete;
    CompoundString& operator=(const CompoundString&) = delete;
    explicit operator bool() const { return s_ != nullptr; }
    XmString get() const { return s_; }
    // The value is only the pointer, not a copy. The object must therefore stay in scope until the
    // pending list holding it has been used by a create or apply call.
    XtArgVal arg() const { return reinterpret_cast<XtArgVal>(s_); }

private:
    XmString s_;
};

// A null label queues nothing, so a new widget keeps its default or resource-file text and an
// existing one keeps the text it has.
void queueLabel(String resource, const CompoundString& s) {
    if (s) XmxArgAdd(resource, s.arg());
}

template <typename T>
XtArgVal argOf(T* p) {
    return reinterpret_cast<XtArgVal>(p);
}

// Creates a managed widget of a class with the pending list, then empties it.
Widget createManaged(WidgetClass cls, Widget parent, const char* name) {
    // Arguments the caller queued before calling a maker come first in the list, followed by those
    // the maker added, and they are passed together here.
    Widget w = XtCreateManagedWidget(const_cast<char*>(name), cls, parent, pendingArgs,
                                     static_cast<Cardinal>(pendingCount));
    // Without this the same arguments would also reach the next widget made, including pointers to
    // strings that have been freed by then.
    clearPending();
    return record(w);
}

using MotifCreator = Widget (*)(Widget, String, ArgList, Cardinal);

// Creates a widget with one of Motif's convenience creators and the pending
// list, then empties the list; the widget is left unmanaged.
Widget createWith(MotifCreator create, Widget parent, const char* name) {
    Widget w = create(parent, const_cast<char*>(name), pendingArgs, static_cast<Cardinal>(pendingCount));
    clearPending();
    return record(w);
}

// A null proc means that the widget gets no callback, which lets makers be used for widgets that
// are wired up later.
void addCallback(Widget w, String list, XtCallbackProc proc, int token) {
    if (proc) XmxCallbackAdd(w, list, proc, token);
}

// ---- Event handlers and the window they were added under ------------------------

struct HandlerRecord {
    // One successful XmxEventHandlerAdd. Xt matches a handler by both procedure and client data,
    // so data keeps the exact pointer that was registered, while token keeps the plain number a
    // caller will pass when removing it.
    Widget widget;
    EventMask mask;
    XtEventHandler proc;
    int token;
    XtPointer data;
};

std::vector<HandlerRecord> handlerRecords;
// Widgets that already carry the destroy callback, so that several handlers on one widget share a
// single callback.
std::vector<Widget> watchedWidgets;

// Drops the records when the widget is destroyed. A later widget may be allocated at the same
// address, and stale records would then be taken for its own.
void forgetHandlersOf(Widget w, XtPointer, XtPointer) {
    std::erase_if(handlerRecords, [w](const HandlerRecord& r) { return r.widget == w; });
    std::erase(watchedWidgets, w);
}

void watchForDestroy(Widget w) {
    if (std::find(watchedWidgets.begin(), watchedWidgets.end(), w) != watchedWidgets.end()) return;
    watchedWidgets.push_back(w);
    XtAddCallback(w, const_cast<char*>(XmNdestroyCallback), forgetHandlersOf, nullptr);
}

}  // namespace

// Being noreturn, it lets callers use the checked value right after the test without a fallback
// branch, as XmxFrameCreate does when it indexes its table.
[[noreturn]] void XmxAssertFailed(const char* condition, int line, const char* file) {
    std::fprintf(stderr, "Failed assertion %s at line %d of `%s'.\n", condition, line, file);
    std::abort();
}

// ---- State and arguments ----------------------------------------------------

void XmxLayerInit() {
    clearPending();
    // Without this converter Motif cannot read the tear-off model of a menu from a resource file.
    XmRepTypeInstallTearOffModelConverter();
}

void XmxArgAdd(String name, XtArgVal value) {
    // A full list drops the new argument and keeps the queued ones, so pendingCount stays within
    // the array.
    if (pendingCount >= XmxMaxPendingArgs) {
        std::fprintf(stderr, "Xmx: more than %d pending arguments; \"%s\" is dropped\n", XmxMaxPendingArgs,
                     name ? name : "(null)");
        return;
    }
    // XtSetArg is a macro that uses its first argument twice, so the count must not be incremented
    // inside the call. Name and value are stored as given; whatever they point to has to live
    // until the list is used.
    XtSetArg(pendingArgs[pendingCount], name, value);
    ++pendingCount;
}

// Sends whatever is pending, including arguments queued long before by other code, so a stray
// XmxArgAdd takes effect on the next widget changed or created.
void XmxArgsApply(Widget w) {
    XtSetValues(w, pendingArgs, static_cast<Cardinal>(pendingCount));
    clearPending();
}

void XmxArgsClear() { clearPending(); }

int XmxArgsPending() { return pendingCount; }

// Both branches use up the pending list and record the widget; they differ only in whether the
// parent lays it out at once. An unmanaged widget stays invisible until it is managed, for example
// by XmxWidgetShow.
Widget XmxWidgetCreate(WidgetClass cls, Widget parent, const char* name, bool managed) {
    if (managed) return createManaged(cls, parent, name);
    Widget w = XtCreateWidget(const_cast<char*>(name), cls, parent, pendingArgs,
                              static_cast<Cardinal>(pendingCount));
    clearPending();
    return record(w);
}

// For Motif's XmCreate functions, which may build a surrounding shell or scrolled window as well.
// The result is not managed here, so the caller does that once the widget is ready.
Widget XmxWidgetCreateWith(Widget (*create)(Widget, String, ArgList, Cardinal), Widget parent,
                           const char* name) {
    return createWith(create, parent, name);
}

Widget XmxLastWidget() { return lastWidget; }

void XmxLastWidgetSet(Widget w) { lastWidget = w; }

// ---- Window ids and tokens ----------------------------------------------------

int XmxWindowIdNew() {
    // Callback data hold ids up to 32767; past that the counter starts again at
    // 1, since by then the windows with the low ids are long gone.
    if (windowIdCounter >= 32767) {
        std::fprintf(stderr, "Xmx: window ids exhausted, starting again at 1\n");
        windowIdCounter = 0;
    }
    // The increment comes first, so the first id is 1 and 0 stays free for the state set by
    // XmxWindowIdClear. After 32767 the counter has just been reset to 0 and the result is 1
    // again.
    return ++windowIdCounter;
}

void XmxWindowIdSet(int id) {
    currentWindowId = id;
    // Packing stays on from here, even after XmxWindowIdClear: later tokens are then packed with
    // window id 0.
    encodingOn = true;
}

void XmxWindowIdClear() { currentWindowId = 0; }

// Packs the window id into the upper 16 bits and the token into the lower 16. Window 3 with token
// 5 gives 0x00030005, and window 3 with token -2 gives 0x0003fffe. Tokens must fit in a signed
// 16-bit range: 70000 would come back as 4464.
XtPointer XmxTokenEncode(int token) {
    if (!encodingOn) return reinterpret_cast<XtPointer>(static_cast<std::intptr_t>(token));
    // The token is kept to its 16 bits so that even a negative one cannot
    // spill into the window id.
    const std::uint32_t word =
        (static_cast<std::uint32_t>(token) & 0xffffu) | (static_cast<std::uint32_t>(currentWindowId) << 16);
    // Going through a signed 32-bit value gives the pointer the same sign extension on 32-bit and
    // 64-bit systems. With ids up to 32767 the top bit stays clear.
    return reinterpret_cast<XtPointer>(static_cast<std::intptr_t>(static_cast<std::int32_t>(word)));
}

int XmxTokenDecode(XtPointer data) {
    const auto raw = reinterpret_cast<std::intptr_t>(data);
    if (!encodingOn) return static_cast<int>(raw);
    // The cast to a signed 16-bit type restores negative tokens: the low half 0xfffe of 0x0003fffe
    // becomes -2 and not 65534.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(raw) & 0xffffu));
}

int XmxTokenDecodeWindowId(XtPointer data) {
    if (!encodingOn) return 0;
    const auto word =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(reinterpret_cast<std::intptr_t>(data)));
    // The shift drops the token half, so 0x0003fffe gives window 3 even though its token is
    // negative.
    return word >> 16;
}

// ---- Callbacks and widgets ----------------------------------------------------

void XmxCallbackAdd(Widget w, String callbackName, XtCallbackProc proc, int token) {
    // The window id is fixed at registration. A later XmxWindowIdSet does not alter callbacks
    // already added, which is how a shared procedure can tell which window a call belongs to.
    XtAddCallback(w, callbackName, proc, XmxTokenEncode(token));
}

// Adds the handler for masked events only, not for nonmaskable ones (the False), and removal has
// to pass the same choice. The encoded pointer is recorded because XmxEventHandlerRemove cannot
// rebuild it once the window id has changed.
void XmxEventHandlerAdd(Widget w, EventMask mask, XtEventHandler proc, int token) {
    XtPointer data = XmxTokenEncode(token);
    XtAddEventHandler(w, mask, False, proc, data);
    handlerRecords.push_back({w, mask, proc, token, data});
    watchForDestroy(w);
}

void XmxEventHandlerRemove(Widget w, EventMask mask, XtEventHandler proc, int token) {
    // The handler's client data carry the window id current when it was added,
    // which need not be the current one now: look the data up.
    for (auto it = handlerRecords.rbegin(); it != handlerRecords.rend(); ++it) {
        // The search runs from the newest record back and stops at the first that shares the
        // widget, procedure, token and at least one event bit, so one call deals with one
        // registration.
        if (it->widget != w || it->proc != proc || it->token != token || !(it->mask & mask)) continue;
        XtRemoveEventHandler(w, mask, False, proc, it->data);
        // Removing part of a mask keeps the record for the rest. If a handler was added for button
        // presses and key presses, removing the key presses leaves a record that still finds the
        // button part later.
        it->mask &= ~mask;
        // erase needs a forward iterator. The base of a reverse iterator points one element past
        // the one it names, so the iterator is advanced first to land on the record itself.
        if (it->mask == 0) handlerRecords.erase(std::next(it).base());
        return;
    }
    // No record matches, so the client data are rebuilt with the current window id; Xt ignores the
    // request if no such handler exists.
    XtRemoveEventHandler(w, mask, False, proc, XmxTokenEncode(token));
}

// Only hides the dialog. The widget lives on and can be shown again with XmxWidgetShow.
void XmxDialogOnCancel(Widget w, XtPointer, XtPointer) { XtUnmanageChild(w); }

// Brings a widget into view whether it is a shell, a hidden widget or one already on display. For
// a dialog made here, the first call manages it, which pops up its shell, and a later call raises
// that shell.
void XmxWidgetShow(Widget w) {
    if (XtIsShell(w)) {
        // A shell has no parent to manage it: only its window can come forward.
        if (XtIsRealized(w)) XRaiseWindow(XtDisplay(w), XtWindow(w));
        return;
    }
    if (!XtIsRectObj(w) || !XtIsManaged(w)) {
        XtManageChild(w);
        return;
    }
    Widget parent = XtParent(w);
    // The widget is already managed, so the window to bring forward is its parent's, which for a
    // dialog is the dialog shell. XMapRaised also maps that window if it was unmapped.
    if (parent && XtIsRealized(parent)) XMapRaised(XtDisplay(parent), XtWindow(parent));
}

void XmxWidgetSetSensitive(Widget w, int state) {
    if (state != XmxSensitive && state != XmxUnsensitive)
        XmxAssertFailed("state == XmxSensitive || state == XmxUnsensitive", 266, kUnit);
    XtSetSensitive(w, state == XmxSensitive ? True : False);
}

// ---- Widget makers --------------------------------------------------------------

Widget XmxButtonCreateNamed(Widget parent, const char* label, const char* name, XtCallbackProc proc,
                            int token) {
    // Declared before the widget is made and freed on return; the widget copies the string during
    // creation, so freeing it afterwards does no harm. The other makers with labels rely on the
    // same order.
    CompoundString text(label);
    queueLabel(const_cast<char*>(XmNlabelString), text);
    Widget w = createManaged(xmPushButtonWidgetClass, parent, name);
    addCallback(w, const_cast<char*>(XmNactivateCallback), proc, token);
    return w;
}

Widget XmxButtonCreate(Widget parent, const char* label, XtCallbackProc proc, int token) {
    return XmxButtonCreateNamed(parent, label, "pushbutton", proc, token);
}

// No label string is queued, so what the button shows comes from arguments the caller queued
// beforehand, from resource files, or failing those from the widget name.
Widget XmxButtonCreateBlank(Widget parent, XtCallbackProc proc, int token) {
    return XmxButtonCreateNamed(parent, nullptr, "blankbutton", proc, token);
}

Widget XmxCommandCreate(Widget parent, const char* prompt, XtCallbackProc proc, int token) {
    CompoundString text(prompt);
    queueLabel(const_cast<char*>(XmNpromptString), text);
    Widget w = createManaged(xmCommandWidgetClass, parent, "command");
    addCallback(w, const_cast<char*>(XmNcommandEnteredCallback), proc, token);
    return w;
}

// Returns the list itself and not the scrolled window around it. Layout settings meant for the
// whole must go to XtParent of the result. The callback runs on the default action, a double
// click, and not on a single selection.
Widget XmxListCreateScrolled(Widget parent, XtCallbackProc proc, int token) {
    Widget w = createWith(XmCreateScrolledList, parent, "scrolled_list");
    XtManageChild(w);
    addCallback(w, const_cast<char*>(XmNdefaultActionCallback), proc, token);
    return w;
}

Widget XmxDrawingAreaCreate(Widget parent, int width, int height) {
    XmxArgAdd(const_cast<char*>(XmNwidth), width);
    XmxArgAdd(const_cast<char*>(XmNheight), height);
    return createManaged(xmDrawingAreaWidgetClass, parent, "drawingarea");
}

Widget XmxRadioBoxCreate(Widget parent) {
    XmxArgAdd(const_cast<char*>(XmNspacing), 0);
    XmxArgAdd(const_cast<char*>(XmNentryClass), argOf(xmToggleButtonGadgetClass));
    Widget w = createWith(XmCreateRadioBox, parent, "radiobox");
    XtManageChild(w);
    return w;
}

// A plain row-column restricted to toggle entries. Unlike XmxRadioBoxCreate it does not ask for
// radio behaviour, so several toggles can be on together.
Widget XmxOptionBoxCreate(Widget parent) {
    XmxArgAdd(const_cast<char*>(XmNentryClass), argOf(xmToggleButtonGadgetClass));
    XmxArgAdd(const_cast<char*>(XmNisHomogeneous), True);
    return createManaged(xmRowColumnWidgetClass, parent, "optionbox");
}

Widget XmxToggleCreate(Widget parent, const char* label, XtCallbackProc proc, int token) {
    CompoundString text(label);
    queueLabel(const_cast<char*>(XmNlabelString), text);
    XmxArgAdd(const_cast<char*>(XmNmarginHeight), 0);
    Widget w = createManaged(xmToggleButtonWidgetClass, parent, "togglebutton");
    addCallback(w, const_cast<char*>(XmNvalueChangedCallback), proc, token);
    return w;
}

// With a title, a label is made in the same parent first and the scale follows it. The scale is
// the widget returned and recorded last.
Widget XmxScaleCreate(Widget parent, XtCallbackProc proc, int token, const char* title, int minimum,
                      int maximum, int value, int decimalPlaces) {
    if (title) {
        // The caller's queued arguments are dropped here so that the label does not receive them.
        // They reach the scale only when title is null.
        clearPending();
        XmxLabelCreate(parent, title);
    }
    XmxArgAdd(const_cast<char*>(XmNminimum), minimum);
    XmxArgAdd(const_cast<char*>(XmNmaximum), maximum);
    XmxArgAdd(const_cast<char*>(XmNvalue), value);
    XmxArgAdd(const_cast<char*>(XmNorientation), XmHORIZONTAL);
    XmxArgAdd(const_cast<char*>(XmNprocessingDirection), XmMAX_ON_RIGHT);
    // XmxLeaveUnset leaves the number display alone. Otherwise the scale shows its integer value
    // with the point shifted: value 25 with one decimal place reads 2.5, while callbacks still
    // receive 25.
    if (decimalPlaces != XmxLeaveUnset) {
        XmxArgAdd(const_cast<char*>(XmNshowValue), True);
        XmxArgAdd(const_cast<char*>(XmNdecimalPoints), decimalPlaces);
    }
    Widget w = createManaged(xmScaleWidgetClass, parent, "scale");
    addCallback(w, const_cast<char*>(XmNvalueChangedCallback), proc, token);
    // The same procedure runs repeatedly while the slider is dragged and once more when the value
    // settles, so it should be cheap and able to cope with repeats.
    addCallback(w, const_cast<char*>(XmNdragCallback), proc, token);
    return w;
}

Widget XmxFrameCreate(Widget parent, int shadow) {
    // Indexed directly by the XmxShadow constants, so the order of the entries must follow their
    // values. The check below keeps other numbers from reading outside the table.
    static const unsigned char kShadowTypes[] = {XmSHADOW_IN, XmSHADOW_OUT, XmSHADOW_ETCHED_IN,
                                                 XmSHADOW_ETCHED_OUT};
    if (shadow != XmxShadowIn && shadow != XmxShadowOut && shadow != XmxShadowEtchedIn &&
        shadow != XmxShadowEtchedOut)
        XmxAssertFailed(
            "shadow == XmxShadowIn || shadow == XmxShadowOut || "
            "shadow == XmxShadowEtchedIn || shadow == XmxShadowEtchedOut",
            496, kUnit);
    XmxArgAdd(const_cast<char*>(XmNshadowType), kShadowTypes[shadow]);
    return createManaged(xmFrameWidgetClass, parent, "frame");
}

Widget XmxFormCreate(Widget parent) { return createManaged(xmFormWidgetClass, parent, "form"); }

Widget XmxRowColumnCreate(Widget parent) {
    return createManaged(xmRowColumnWidgetClass, parent, "rowcolumn");
}

Widget XmxRowColumnCreateHorizontal(Widget parent) {
    XmxArgAdd(const_cast<char*>(XmNorientation), XmHORIZONTAL);
    return createManaged(xmRowColumnWidgetClass, parent, "rowcolumn");
}

// Children fill each column from top to bottom in cells of equal size. With 10 children and 3
// columns there are 4 rows, filled as 4, 4 and 2.
Widget XmxRowColumnCreateColumns(Widget parent, int columns) {
    XmxArgAdd(const_cast<char*>(XmNorientation), XmVERTICAL);
    XmxArgAdd(const_cast<char*>(XmNpacking), XmPACK_COLUMN);
    XmxArgAdd(const_cast<char*>(XmNnumColumns), columns);
    return createManaged(xmRowColumnWidgetClass, parent, "rowcolumn");
}

Widget XmxBboardCreate(Widget parent) { return createManaged(xmBulletinBoardWidgetClass, parent, "bboard"); }

Widget XmxBboardCreateHorizontal(Widget parent) {
    XmxArgAdd(const_cast<char*>(XmNorientation), XmHORIZONTAL);
    return createManaged(xmBulletinBoardWidgetClass, parent, "bboard");
}

Widget XmxBboardCreateWithFont(Widget parent, const char* fontName) {
    XmFontList fontList = nullptr;
    // A font the server cannot load leaves fontList null. The board is then made without font
    // arguments and uses its usual fonts.
    if (XFontStruct* font = XLoadQueryFont(XtDisplay(parent), fontName)) {
        // The font list refers to the loaded font and does not duplicate it, so the font must stay
        // loaded for as long as the board uses it.
        fontList = XmFontListCreate(font, const_cast<char*>(XmSTRING_DEFAULT_CHARSET));
        XmxArgAdd(const_cast<char*>(XmNbuttonFontList), argOf(fontList));
        XmxArgAdd(const_cast<char*>(XmNlabelFontList), argOf(fontList));
        XmxArgAdd(const_cast<char*>(XmNtextFontList), argOf(fontList));
    }
    XmxArgAdd(const_cast<char*>(XmNmarginWidth), 0);
    XmxArgAdd(const_cast<char*>(XmNmarginHeight), 0);
    Widget w = createManaged(xmBulletinBoardWidgetClass, parent, "bboard");
    if (fontList) XmFontListFree(fontList);  // the widget keeps its own copy
    return w;
}

Widget XmxLabelCreateNamed(Widget parent, const char* text, const char* name) {
    CompoundString s(text);
    queueLabel(const_cast<char*>(XmNlabelString), s);
    return createManaged(xmLabelWidgetClass, parent, name);
}

Widget XmxLabelCreate(Widget parent, const char* text) { return XmxLabelCreateNamed(parent, text, "label"); }

Widget XmxLabelCreateBare(Widget parent) { return createManaged(xmLabelWidgetClass, parent, "label"); }

Widget XmxSeparatorCreate(Widget parent) {
    return createManaged(xmSeparatorGadgetClass, parent, "separator");
}

Widget XmxSpacerCreate(Widget parent) {
    CompoundString blank(" ");
    queueLabel(const_cast<char*>(XmNlabelString), blank);
    return createManaged(xmLabelGadgetClass, parent, "label");
}

Widget XmxDividerCreate(Widget parent) {
    // Clears the list first so that arguments meant for a later widget do not end up on the
    // opening spacer.
    clearPending();
    XmxSpacerCreate(parent);
    XmxSeparatorCreate(parent);
    // The result, and the last widget recorded, is the second spacer and not the separator line.
    return XmxSpacerCreate(parent);
}

Widget XmxTextCreateScrolled(Widget parent) {
    Widget w = createWith(XmCreateScrolledText, parent, "scrolledtext");
    XtManageChild(w);
    return w;
}

Widget XmxTextCreate(Widget parent) { return createManaged(xmTextWidgetClass, parent, "text"); }

Widget XmxTextFieldCreate(Widget parent) {
    return createManaged(xmTextFieldWidgetClass, parent, "textfield");
}

// ---- Dialog makers ------------------------------------------------------------------

namespace {

void unmanageMessageChild(Widget box, unsigned char child) {
    // The child may be absent, in which case there is nothing to hide. The button is unmanaged and
    // not destroyed, since it still belongs to the message box.
    if (Widget w = XmMessageBoxGetChild(box, child)) XtUnmanageChild(w);
}

// Shared by the one-button dialogs. The dialog comes back unmanaged with only OK left; both
// compound strings stay alive until createWith has used the pending list.
Widget createMessageDialog(MotifCreator create, Widget parent, const char* name, const char* message,
                           const char* title) {
    CompoundString msg(message);
    CompoundString ttl(title);
    queueLabel(const_cast<char*>(XmNmessageString), msg);
    queueLabel(const_cast<char*>(XmNdialogTitle), ttl);
    Widget dialog = createWith(create, parent, name);
    unmanageMessageChild(dialog, XmDIALOG_CANCEL_BUTTON);
    unmanageMessageChild(dialog, XmDIALOG_HELP_BUTTON);
    return dialog;
}

}  // namespace

Widget XmxDialogCreateError(Widget parent, const char* message, const char* title) {
    return createMessageDialog(XmCreateErrorDialog, parent, "error", message, title);
}

Widget XmxDialogCreateInfo(Widget parent, const char* message, const char* title) {
    return createMessageDialog(XmCreateInformationDialog, parent, "infozoid", message, title);
}

// One procedure serves both buttons and tells them apart by the decoded token. The dialog returns
// to the caller at once, unlike XmxDialogAskYesNo, which waits for the answer.
Widget XmxDialogCreateQuestion(Widget parent, const char* message, const char* title, XtCallbackProc proc,
                               int yesToken, int noToken) {
    CompoundString msg(message);
    CompoundString ttl(title);
    CompoundString yes("Yes");
    CompoundString no("No");
    queueLabel(const_cast<char*>(XmNmessageString), msg);
    queueLabel(const_cast<char*>(XmNdialogTitle), ttl);
    queueLabel(const_cast<char*>(XmNokLabelString), yes);
    queueLabel(const_cast<char*>(XmNcancelLabelString), no);
    Widget dialog = createWith(XmCreateQuestionDialog, parent, "question");
    unmanageMessageChild(dialog, XmDIALOG_HELP_BUTTON);
    addCallback(dialog, const_cast<char*>(XmNcancelCallback), proc, noToken);
    addCallback(dialog, const_cast<char*>(XmNokCallback), proc, yesToken);
    return dialog;
}

Widget XmxDialogCreateHelp(Widget parent, XmString message, const char* title) {
    CompoundString ttl(title);
    // The message is passed on without being freed, so it remains the caller's to free after this
    // call.
    XmxArgAdd(const_cast<char*>(XmNmessageString), argOf(message));
    queueLabel(const_cast<char*>(XmNdialogTitle), ttl);
    Widget dialog = createWith(XmCreateMessageDialog, parent, "helpdialog");
    unmanageMessageChild(dialog, XmDIALOG_CANCEL_BUTTON);
    unmanageMessageChild(dialog, XmDIALOG_HELP_BUTTON);
    return dialog;
}

Widget XmxDialogCreateBboard(Widget parent, const char* title) {
    CompoundString ttl(title);
    queueLabel(const_cast<char*>(XmNdialogTitle), ttl);
    // By default a bulletin board dialog closes itself when a button in it is pressed. With this
    // off it stays up until a callback unmanages it.
    XmxArgAdd(const_cast<char*>(XmNautoUnmanage), False);
    XmxArgAdd(const_cast<char*>(XmNmarginWidth), 0);
    XmxArgAdd(const_cast<char*>(XmNmarginHeight), 0);
    return createWith(XmCreateBulletinBoardDialog, parent, "bbdialog");
}

Widget XmxDialogCreateForm(Widget parent, const char* title) {
    CompoundString ttl(title);
    queueLabel(const_cast<char*>(XmNdialogTitle), ttl);
    XmxArgAdd(const_cast<char*>(XmNautoUnmanage), False);
    return createWith(XmCreateFormDialog, parent, "formdialog");
}

// Makes the dialog with its Help button hidden, OK tied to the caller's token and Cancel tied to
// hiding the dialog.
Widget XmxDialogCreateFileSelection(Widget parent, const char* title, const char* selectionLabel,
                                    XtCallbackProc proc, int token) {
    CompoundString ttl(title);
    queueLabel(const_cast<char*>(XmNdialogTitle), ttl);
    Widget dialog = createWith(XmCreateFileSelectionDialog, parent, "fsb");
    if (Widget help = XmFileSelectionBoxGetChild(dialog, XmDIALOG_HELP_BUTTON)) XtUnmanageChild(help);
    clearPending();
    CompoundString label(selectionLabel);
    queueLabel(const_cast<char*>(XmNlabelString), label);
    // The selection label is a child of the finished dialog, so its text cannot go in with the
    // creation arguments and is set in this separate step. A null text applies an empty list and
    // keeps the default.
    XmxArgsApply(XmFileSelectionBoxGetChild(dialog, XmDIALOG_SELECTION_LABEL));
    addCallback(dialog, const_cast<char*>(XmNokCallback), proc, token);
    XtAddCallback(dialog, const_cast<char*>(XmNcancelCallback), XmxDialogOnCancel, nullptr);
    return record(dialog);
}

// Builds a read-only text window: dialog, frame, inner form, and in that form the scrolled text
// above a separator above an OK row. Arguments queued by the caller go to the dialog, the first
// widget made. XmxTextDialogOnDismiss depends on this nesting.
Widget XmxDialogCreateText(Widget parent, const char* text, const char* title, Widget* textOut) {
    Widget dialog = XmxDialogCreateForm(parent, title);
    Widget frame = XmxFrameCreate(dialog, XmxShadowOut);
    XmxEdgesAttach(frame, XmATTACH_FORM, XmATTACH_FORM, XmATTACH_FORM, XmATTACH_FORM, nullptr, nullptr,
                   nullptr, nullptr);
    Widget inner = XmxFormCreate(frame);

    XmxArgAdd(const_cast<char*>(XmNscrolledWindowMarginWidth), 10);
    XmxArgAdd(const_cast<char*>(XmNscrolledWindowMarginHeight), 10);
    XmxArgAdd(const_cast<char*>(XmNcursorPositionVisible), False);
    XmxArgAdd(const_cast<char*>(XmNeditable), False);
    XmxArgAdd(const_cast<char*>(XmNeditMode), XmMULTI_LINE_EDIT);
    XmxArgAdd(const_cast<char*>(XmNrows), 20);
    XmxArgAdd(const_cast<char*>(XmNcolumns), 60);
    // Wrapping needs horizontal scrolling off, which is why the two settings are made together.
    XmxArgAdd(const_cast<char*>(XmNwordWrap), True);
    XmxArgAdd(const_cast<char*>(XmNscrollHorizontal), False);
    Widget textWidget = XmxTextCreateScrolled(inner);
    XmxTextSetContent(textWidget, text);

    XmxArgAdd(const_cast<char*>(XmNtopOffset), 10);
    Widget separator = XmxSeparatorCreate(inner);
    // The button's callback finds the dialog by counting parents, so adding or removing a
    // container between the row and the dialog means changing that count too.
    Widget row = XmxButtonRowCreateOne(inner, XmxTextDialogOnDismiss, "OK", 0);

    // The attachments come after the three children exist because they name each other. The row
    // sits on the bottom edge, the separator on the row, and the text takes the remaining height.
    // The scrolled window, the parent of the text, is the form's child and so the one to attach.
    XmxEdgesAttach(XtParent(textWidget), XmATTACH_FORM, XmATTACH_WIDGET, XmATTACH_FORM, XmATTACH_FORM,
                   nullptr, separator, nullptr, nullptr);
    XmxEdgesAttach(separator, XmATTACH_NONE, XmATTACH_WIDGET, XmATTACH_FORM, XmATTACH_FORM, nullptr, row,
                   nullptr, nullptr);
    XmxEdgesAttach(row, XmATTACH_NONE, XmATTACH_FORM, XmATTACH_FORM, XmATTACH_FORM, nullptr, nullptr, nullptr,
                   nullptr);
    if (textOut) *textOut = textWidget;
    // The inner makers have each recorded their own widget, so the dialog is recorded again as the
    // last one.
    return record(dialog);
}

// ---- Changers and helpers ---------------------------------------------------------

void XmxToggleSetState(Widget toggle, int state) {
    if (state != XmxSet && state != XmxUnset)
        XmxAssertFailed("set_state == XmxSet || set_state == XmxUnset", 439, kUnit);
    // The final False means no notification: setting the state from code does not run the toggle's
    // value-changed callback.
    XmToggleButtonSetState(toggle, state == XmxSet ? True : False, False);
    clearPending();
}

void XmxScaleSetValue(Widget scale, int value) {
    XmxArgAdd(const_cast<char*>(XmNvalue), value);
    XmxArgsApply(scale);
}

// Ties sides of a form child to fractions of the form. With a fraction base of 5, left 1 and right
// 2 place the widget between 20 and 40 percent of the width. A side given as XmxLeaveUnset keeps
// its attachment.
void XmxEdgesSetPositions(Widget w, int top, int bottom, int left, int right) {
    const struct {
        int value;
        const char* attachment;
        const char* position;
    } sides[] = {{top, XmNtopAttachment, XmNtopPosition},
                 {bottom, XmNbottomAttachment, XmNbottomPosition},
                 {left, XmNleftAttachment, XmNleftPosition},
                 {right, XmNrightAttachment, XmNrightPosition}};
    for (const auto& side : sides) {
        if (side.value == XmxLeaveUnset) continue;
        XmxArgAdd(const_cast<char*>(side.attachment), XmATTACH_POSITION);
        XmxArgAdd(const_cast<char*>(side.position), side.value);
    }
    XmxArgsApply(w);
}

// Sets only the distance from whatever a side is attached to. The attachments themselves come from
// XmxEdgesAttach or XmxEdgesSetPositions.
void XmxEdgesSetOffsets(Widget w, int top, int bottom, int left, int right) {
    const struct {
        int value;
        const char* offset;
    } sides[] = {
        {top, XmNtopOffset}, {bottom, XmNbottomOffset}, {left, XmNleftOffset}, {right, XmNrightOffset}};
    for (const auto& side : sides)
        if (side.value != XmxLeaveUnset) XmxArgAdd(const_cast<char*>(side.offset), side.value);
    XmxArgsApply(w);
}

void XmxEdgesAttach(Widget w, int topAttach, int bottomAttach, int leftAttach, int rightAttach,
                    Widget topWidget, Widget bottomWidget, Widget leftWidget, Widget rightWidget) {
    const struct {
        int attach;
        Widget other;
        const char* attachment;
        const char* widget;
    } sides[] = {{topAttach, topWidget, XmNtopAttachment, XmNtopWidget},
                 {bottomAttach, bottomWidget, XmNbottomAttachment, XmNbottomWidget},
                 {leftAttach, leftWidget, XmNleftAttachment, XmNleftWidget},
                 {rightAttach, rightWidget, XmNrightAttachment, XmNrightWidget}};
    for (const auto& side : sides) {
        // XmATTACH_NONE here means leave this side as it is, not detach it. This lets buttonRow
        // attach top and bottom first and set left and right in a later call.
        if (side.attach == XmATTACH_NONE) continue;
        XmxArgAdd(const_cast<char*>(side.attachment), side.attach);
        // The neighbour is needed for XmATTACH_WIDGET and may be null for a side attached to the
        // form. It has to be a sibling inside the same form.
        if (side.other) XmxArgAdd(const_cast<char*>(side.widget), argOf(side.other));
    }
    XmxArgsApply(w);
}

void XmxLabelSetText(Widget label, const char* text) {
    CompoundString s(text);
    queueLabel(const_cast<char*>(XmNlabelString), s);
    XmxArgsApply(label);
}

void XmxLabelSetPixmap(Widget label, Pixmap pixmap) {
    XmxArgAdd(const_cast<char*>(XmNlabelPixmap), static_cast<XtArgVal>(pixmap));
    // The label shows its text until the type is switched, so pixmap and type are set together.
    XmxArgAdd(const_cast<char*>(XmNlabelType), XmPIXMAP);
    XmxArgsApply(label);
}

// Draws one-bit image data in the widget's own foreground and background colours. Each row of bits
// takes a whole number of bytes, so a width of 10 needs 2 bytes per row. The pixmap belongs to the
// caller.
Pixmap XmxPixmapCreateFromBits(Widget w, const char* bits, int width, int height) {
    // XtGetValues treats argument values as addresses to write to. Leftover arguments meant for
    // setting would be taken for addresses, so the list must hold only the two queries below.
    clearPending();
    Pixel foreground = 0;
    Pixel background = 0;
    XmxArgAdd(const_cast<char*>(XmNforeground), argOf(&foreground));
    XmxArgAdd(const_cast<char*>(XmNbackground), argOf(&background));
    XtGetValues(w, pendingArgs, static_cast<Cardinal>(pendingCount));
    clearPending();
    Display* dpy = XtDisplay(w);
    const int screen = DefaultScreen(dpy);
    return XCreatePixmapFromBitmapData(dpy, RootWindow(dpy, screen), const_cast<char*>(bits),
                                       static_cast<unsigned>(width), static_cast<unsigned>(height),
                                       foreground, background,
                                       static_cast<unsigned>(DefaultDepth(dpy, screen)));
}

void XmxLabelSetBitmap(Widget label, const char* bits, int width, int height) {
    // The pixmap is made before XmxLabelSetPixmap queues anything, and making it empties the list,
    // so arguments the caller queued earlier do not reach the label.
    XmxLabelSetPixmap(label, XmxPixmapCreateFromBits(label, bits, width, height));
}

void XmxDialogSetTitle(Widget dialog, const char* title) {
    CompoundString ttl(title);
    queueLabel(const_cast<char*>(XmNdialogTitle), ttl);
    XmxArgsApply(dialog);
}

void XmxDialogSetTitleAndMessage(Widget dialog, XmString message, const char* title) {
    CompoundString ttl(title);
    queueLabel(const_cast<char*>(XmNdialogTitle), ttl);
    XmxArgAdd(const_cast<char*>(XmNmessageString), argOf(message));
    XmxArgsApply(dialog);
}

// A null text is treated as an empty one. The caller owns the result and frees it with
// XmStringFree.
XmString XmxStringFromText(const char* text) {
    return XmStringCreateLtoR(const_cast<char*>(text ? text : ""),
                              const_cast<char*>(XmSTRING_DEFAULT_CHARSET));
}

namespace {

// Appends one line to a multi-line compound string, a line break going in
// front of every line but the first.
XmString appendLine(XmString result, const std::string& line) {
    XmString piece = XmxStringFromText(line.c_str());
    if (!result) return piece;
    XmString separator = XmStringSeparatorCreate();
    // XmStringConcat returns a new string and leaves its inputs alone, so both inputs and this
    // intermediate one are freed below.
    XmString withBreak = XmStringConcat(result, separator);
    XmString joined = XmStringConcat(withBreak, piece);
    XmStringFree(result);
    XmStringFree(separator);
    XmStringFree(withBreak);
    XmStringFree(piece);
    return joined;
}

}  // namespace

// Returns the file's text as a multi-line compound string for the caller to free. A file that
// cannot be opened gives a string describing the error, so a dialog has something to show; an
// empty file gives null.
XmString XmxStringFromFile(const char* path) {
    FILE* file = std::fopen(path, "r");
    if (!file) {
        // errno is read at once, before the printing below can change it.
        const int err = errno;
        const char* reason = err ? std::strerror(err) : "Unknown Error";
        std::fprintf(stderr, "Xmx: unable to read %s: %s\n", path, reason);
        const std::string text =
            std::string("\nUnable to read file:\n   ") + path + "\n\nRead Error:\n   " + reason + "\n";
        return XmxStringFromText(text.c_str());
    }
    // Lines longer than 79 bytes are cut into pieces of 79; the newline that
    // ends a line exactly at a cut makes no empty piece of its own.
    constexpr std::size_t kPiece = 79;
    XmString result = nullptr;
    std::string piece;
    bool cutHere = false;
    // An int and not a char, so that EOF stays distinct from every byte the file can contain.
    int c;
    while ((c = std::getc(file)) != EOF) {
        if (c == '\n') {
            // A line of 79 bytes is already added at the cut, so its newline adds nothing. The
            // flag is then cleared, so a blank line directly after it is still kept. A line of 100
            // bytes gives pieces of 79 and 21.
            if (!(cutHere && piece.empty())) result = appendLine(result, piece);
            piece.clear();
            cutHere = false;
            continue;
        }
        // Null bytes are skipped because appendLine passes the piece on as a C string, which would
        // end at the first one.
        if (c == '\0') continue;
        piece.push_back(static_cast<char>(c));
        cutHere = false;
        if (piece.size() == kPiece) {
            result = appendLine(result, piece);
            piece.clear();
            cutHere = true;
        }
    }
    // Picks up a last line that has no newline at its end.
    if (!piece.empty()) result = appendLine(result, piece);
    std::fclose(file);
    return result;
}

// Works for both text widgets and text fields. Null content clears the widget, and the view goes
// back to the start.
void XmxTextSetContent(Widget text, const char* content) {
    XmTextSetString(text, const_cast<char*>(content ? content : ""));
    // The top character exists only for a full text widget, so text fields skip this step.
    if (XmIsText(text)) XmTextSetTopCharacter(text, 0);
    XmTextShowPosition(text, 0);
}

// The caller frees the result with free. Motif's own string must go back through XtFree, so it is
// copied first and no caller has to know the difference.
char* XmxTextGetContent(Widget text) {
    char* motifCopy = XmTextGetString(text);
    char* copy = strdup(motifCopy ? motifCopy : "");
    XtFree(motifCopy);
    return copy;
}

void XmxTextAddActivateCallback(Widget text, XtCallbackProc proc, int token) {
    XmxCallbackAdd(text, const_cast<char*>(XmNactivateCallback), proc, token);
}

void XmxTextDialogOnDismiss(Widget w, XtPointer, XtPointer) {
    // button -> button row -> inner form -> frame -> the dialog
    Widget dialog = XtParent(XtParent(XtParent(XtParent(w))));
    XtUnmanageChild(dialog);
}

// ---- Button rows ------------------------------------------------------------------

namespace {

// Left and right edge of each button in units of fractionBase; pairs beyond the row's button count
// are zero and not read.
struct RowLayout {
    int fractionBase;
    int positions[5][2];
};

// Builds a form with its buttons placed side by side at fractional positions, so they stretch with
// the parent. Arguments the caller queued go to the form. count must not exceed 5, the size of
// both the layout table and the local button array.
Widget buttonRow(Widget parent, XtCallbackProc proc, const RowLayout& layout, const char* const* labels,
                 const int* tokens, int count) {
    XmxArgAdd(const_cast<char*>(XmNverticalSpacing), 8);
    XmxArgAdd(const_cast<char*>(XmNfractionBase), layout.fractionBase);
    Widget form = XmxFormCreate(parent);
    Widget buttons[5];
    for (int i = 0; i < count; ++i) buttons[i] = XmxButtonCreate(form, labels[i], proc, tokens[i]);
    for (int i = 0; i < count; ++i)
        XmxEdgesAttach(buttons[i], XmATTACH_FORM, XmATTACH_FORM, XmATTACH_NONE, XmATTACH_NONE, nullptr,
                       nullptr, nullptr, nullptr);
    for (int i = 0; i < count; ++i)
        XmxEdgesSetPositions(buttons[i], XmxLeaveUnset, XmxLeaveUnset, layout.positions[i][0],
                             layout.positions[i][1]);
    for (int i = 0; i < count; ++i) {
        // 8 pixels from the row's outer edges, 4 on each side between buttons
        const int left = i == 0 ? 8 : 4;
        const int right = i == count - 1 ? 8 : 4;
        XmxEdgesSetOffsets(buttons[i], XmxLeaveUnset, XmxLeaveUnset, left, right);
    }
    clearPending();
    // The last maker to run recorded a button; the row itself is what callers expect to find as
    // the last widget.
    return record(form);
}

}  // namespace

Widget XmxButtonRowCreateOne(Widget parent, XtCallbackProc proc, const char* label, int token) {
    // In thirds, the single button takes the middle one and leaves a third of the row free on
    // either side.
    static const RowLayout layout{3, {{1, 2}}};
    const char* labels[] = {label};
    const int tokens[] = {token};
    return buttonRow(parent, proc, layout, labels, tokens, 1);
}

Widget XmxButtonRowCreateTwo(Widget parent, XtCallbackProc proc, const char* label1, const char* label2,
                             int token1, int token2) {
    static const RowLayout layout{2, {{0, 1}, {1, 2}}};
    const char* labels[] = {label1, label2};
    const int tokens[] = {token1, token2};
    return buttonRow(parent, proc, layout, labels, tokens, 2);
}

Widget XmxButtonRowCreateTwoSpaced(Widget parent, XtCallbackProc proc, const char* label1, const char* label2,
                                   int token1, int token2) {
    // In fifths, the buttons cover 20 to 40 and 60 to 80 percent, with a free fifth before,
    // between and after them.
    static const RowLayout layout{5, {{1, 2}, {3, 4}}};
    const char* labels[] = {label1, label2};
    const int tokens[] = {token1, token2};
    return buttonRow(parent, proc, layout, labels, tokens, 2);
}

Widget XmxButtonRowCreateThree(Widget parent, XtCallbackProc proc, const char* label1, const char* label2,
                               const char* label3, int token1, int token2, int token3) {
    static const RowLayout layout{3, {{0, 1}, {1, 2}, {2, 3}}};
    const char* labels[] = {label1, label2, label3};
    const int tokens[] = {token1, token2, token3};
    return buttonRow(parent, proc, layout, labels, tokens, 3);
}

Widget XmxButtonRowCreateThreeSpaced(Widget parent, XtCallbackProc proc, const char* label1,
                                     const char* label2, const char* label3, int token1, int token2,
                                     int token3) {
    // The same pattern in sevenths: three buttons in the second, fourth and sixth parts, with free
    // parts around them.
    static const RowLayout layout{7, {{1, 2}, {3, 4}, {5, 6}}};
    const char* labels[] = {label1, label2, label3};
    const int tokens[] = {token1, token2, token3};
    return buttonRow(parent, proc, layout, labels, tokens, 3);
}

Widget XmxButtonRowCreateFour(Widget parent, XtCallbackProc proc, const char* label1, const char* label2,
                              const char* label3, const char* label4, int token1, int token2, int token3,
                              int token4) {
    static const RowLayout layout{4, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}};
    const char* labels[] = {label1, label2, label3, label4};
    const int tokens[] = {token1, token2, token3, token4};
    return buttonRow(parent, proc, layout, labels, tokens, 4);
}

Widget XmxButtonRowCreateFive(Widget parent, XtCallbackProc proc, const char* label1, const char* label2,
                              const char* label3, const char* label4, const char* label5, int token1,
                              int token2, int token3, int token4, int token5) {
    static const RowLayout layout{5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}};
    const char* labels[] = {label1, label2, label3, label4, label5};
    const int tokens[] = {token1, token2, token3, token4, token5};
    return buttonRow(parent, proc, layout, labels, tokens, 5);
}

// ---- Modal prompts ------------------------------------------------------------------

namespace {

// What a text or password prompt was told: Cancel (or a close) is a flag of
// its own, so no typed text can be mistaken for it.
struct PromptAnswer {
    bool answered = false;
    bool cancelled = false;
    // Allocated with malloc and owned by the answer until XmxPromptForString hands it to its
    // caller. Password prompts leave it null, since their text is kept in hiddenPassword.
    char* text = nullptr;
};

// The characters really typed into the current password prompt. Its storage
// is wiped whenever it is given up or the text shrinks, so no copy of a
// password stays behind in freed or unused memory.
class HiddenText {
public:
    ~HiddenText() { release(); }

    void clear() {
        // Wipes the full capacity and not just the current length, and keeps the block for the
        // next prompt. explicit_bzero is used because an ordinary memset before a free may be
        // optimised away.
        if (buf_) explicit_bzero(buf_, cap_);
        len_ = 0;
    }

    std::size_t size() const { return len_; }

    // Replaces the characters [start, end) with `count` characters of `text`;
    // positions past the end are clamped to it.
    void replace(std::size_t start, std::size_t end, const char* text, std::size_t count) {
        start = std::min(start, len_);
        end = std::clamp(end, start, len_);
        const std::size_t tail = len_ - end;
        const std::size_t newLen = start + count + tail;
        // Must come before the moves, since it may replace the buffer; it keeps the characters and
        // len_ as they were.
        reserve(newLen);
        // The tail moves before the new text is written, which could otherwise overwrite it.
        // Source and destination may overlap, hence memmove.
        if (tail) std::memmove(buf_ + start + count, buf_ + end, tail);
        if (count) std::memcpy(buf_ + start, text, count);
        // After a shorter result the last characters of the old text still lie past the new end,
        // so they are wiped. In the example above this is the single byte at index 5.
        if (newLen < len_) explicit_bzero(buf_ + newLen, len_ - newLen);
        len_ = newLen;
    }

    // The buffer has no terminator of its own, so one is added here. The caller frees the copy,
    // which this class no longer tracks or wipes.
    char* copy() const {
        char* out = static_cast<char*>(std::malloc(len_ + 1));
        if (!out) outOfMemory();
        if (len_) std::memcpy(out, buf_, len_);
        out[len_] = '\0';
        return out;
    }

    const char* storage(std::size_t* capacity) const {
        if (capacity) *capacity = cap_;
        return buf_;
    }

private:
    [[noreturn]] static void outOfMemory() {
        std::fprintf(stderr, "Xmx: out of memory for a password\n");
        std::exit(1);
    }

    void reserve(std::size_t need) {
        if (need <= cap_) return;
        // Capacity starts at 32 and at least doubles: needing 33 bytes with 32 available gives 64.
        const std::size_t newCap = std::max({need, cap_ * 2, std::size_t{32}});
        // A new block is allocated by hand because realloc could move the text and free the old
        // block without wiping it.
        char* grown = static_cast<char*>(std::calloc(newCap, 1));
        if (!grown) outOfMemory();
        if (len_) std::memcpy(grown, buf_, len_);
        // Wipes and frees the old block only after its characters are copied. len_ is left alone
        // by release, and replace still needs it.
        release();
        buf_ = grown;
        cap_ = newCap;
    }

    void release() {
        if (!buf_) return;
        explicit_bzero(buf_, cap_);
        std::free(buf_);
        buf_ = nullptr;
        cap_ = 0;
    }

    char* buf_ = nullptr;
    std::size_t len_ = 0;
    std::size_t cap_ = 0;
};

// One buffer serves the password prompts, so only one such prompt may run at a time.
HiddenText hiddenPassword;

// A dialog closed through the window manager (or unmapped by anyone else)
// ends the wait as if it had been declined.
void questionOnClose(Widget, XtPointer clientData, XtPointer) {
    int* answer = static_cast<int*>(clientData);
    // -1 means still waiting. An answer already given is kept, so the unmapping of a dialog after
    // Yes does not turn it into a no.
    if (*answer == -1) *answer = 0;
}

void promptOnClose(Widget, XtPointer clientData, XtPointer) {
    auto* answer = static_cast<PromptAnswer*>(clientData);
    if (answer->answered) return;
    answer->answered = true;
    answer->cancelled = true;
}

Atom deleteWindowAtom(Widget w) {
    return XmInternAtom(XtDisplay(w), const_cast<char*>("WM_DELETE_WINDOW"), False);
}

// Hooks the close watchers onto a modal dialog, and unhooks them before the
// dialog is torn down (the answer they write lives only during the prompt).
class CloseWatch {
public:
    CloseWatch(Widget dialog, XtCallbackProc onClose, XtPointer answer)
        : dialog_(dialog), onClose_(onClose), answer_(answer) {
        // The window manager's close message goes to the shell, the dialog's parent, so that
        // callback is added there, while unmapping is reported by the dialog itself.
        XmAddWMProtocolCallback(XtParent(dialog_), deleteWindowAtom(dialog_), onClose_, answer_);
        XtAddCallback(dialog_, const_cast<char*>(XmNunmapCallback), onClose_, answer_);
    }
    ~CloseWatch() {
        // Xt and Motif find a callback by procedure and data together, so the same pair that was
        // added has to be passed here.
        XmRemoveWMProtocolCallback(XtParent(dialog_), deleteWindowAtom(dialog_), onClose_, answer_);
        XtRemoveCallback(dialog_, const_cast<char*>(XmNunmapCallback), onClose_, answer_);
    }
    CloseWatch(const CloseWatch&) = delete;
    CloseWatch& operator=(const CloseWatch&) = delete;

private:
    Widget dialog_;
    XtCallbackProc onClose_;
    XtPointer answer_;
};

template <typename Done>
void waitFor(XtAppContext app, Widget dialog, Done done) {
    // A nested event loop: timers, input sources and callbacks of other widgets keep running while
    // the caller waits, so shared state may have changed when the prompt returns.
    // XtAppProcessEvent sleeps until there is something to handle.
    while (!done()) {
        XtAppProcessEvent(app, XtIMAll);
        XSync(XtDisplay(dialog), False);
    }
}

// Takes the dialog off the screen, lets the windows under it redraw, and
// destroys it together with its dialog shell.
void tearDown(Widget dialog) {
    Display* dpy = XtDisplay(dialog);
    XtUnmanageChild(dialog);
    XSync(dpy, False);
    XmUpdateDisplay(dialog);
    Widget shell = XtParent(dialog);
    // Motif's dialog creators make the shell as well, and destroying only the dialog would leave
    // it behind. Destroying the shell takes the dialog with it; a dialog under another kind of
    // parent is destroyed alone.
    XtDestroyWidget(XmIsDialogShell(shell) ? shell : dialog);
}

// The strings come in by reference because the pending list keeps only their pointers: the caller
// holds them until the dialog exists. A null button label leaves Motif's own wording.
void queueModalPairs(const CompoundString& title, const CompoundString& ok, const CompoundString& cancel) {
    queueLabel(const_cast<char*>(XmNdialogTitle), title);
    XmxArgAdd(const_cast<char*>(XmNdialogStyle), XmDIALOG_FULL_APPLICATION_MODAL);
    queueLabel(const_cast<char*>(XmNokLabelString), ok);
    queueLabel(const_cast<char*>(XmNcancelLabelString), cancel);
}

// Runs a text prompt (plain or password) until it is answered; the callbacks
// for OK and Cancel get the answer's address.
PromptAnswer runPrompt(Widget parent, XtAppContext app, const char* prompt, const char* okLabel,
                       const char* cancelLabel, XtCallbackProc onOk, XtCallbackProc onCancel,
                       bool hideTyping) {
    PromptAnswer answer;
    CompoundString title("Prompt");
    CompoundString text(prompt);
    CompoundString ok(okLabel);
    CompoundString cancel(cancelLabel);
    queueModalPairs(title, ok, cancel);
    queueLabel(const_cast<char*>(XmNselectionLabelString), text);
    // Created directly and not through createWith, so the short-lived dialog is not recorded and
    // XmxLastWidget never returns it after it is destroyed.
    Widget dialog = XmCreatePromptDialog(parent, const_cast<char*>("question_dialog"), pendingArgs,
                                         static_cast<Cardinal>(pendingCount));
    clearPending();
    if (Widget help = XmSelectionBoxGetChild(dialog, XmDIALOG_HELP_BUTTON)) XtUnmanageChild(help);
    if (hideTyping)
        XtAddCallback(XmSelectionBoxGetChild(dialog, XmDIALOG_TEXT),
                      const_cast<char*>(XmNmodifyVerifyCallback), XmxPasswordPromptOnModify, nullptr);
    XtAddCallback(dialog, const_cast<char*>(XmNokCallback), onOk, &answer);
    XtAddCallback(dialog, const_cast<char*>(XmNcancelCallback), onCancel, &answer);
    {
        // The inner block removes the close callbacks before tearDown unmaps the dialog, so the
        // program's own clean-up is not taken for a close by the user.
        CloseWatch watch(dialog, promptOnClose, &answer);
        XtManageChild(dialog);
        waitFor(app, dialog, [&] { return answer.answered; });
    }
    tearDown(dialog);
    return answer;
}

// Returns a malloc copy, or null if the string yields no text under either tag. The second attempt
// covers strings tagged with the font list default and not with the charset used by this layer.
char* plainCopyOf(XmString s) {
    if (!s) return nullptr;
    char* motifText = nullptr;
    if (!XmStringGetLtoR(s, const_cast<char*>(XmSTRING_DEFAULT_CHARSET), &motifText) &&
        !XmStringGetLtoR(s, const_cast<char*>(XmFONTLIST_DEFAULT_TAG), &motifText))
        return nullptr;
    char* copy = strdup(motifText ? motifText : "");
    XtFree(motifText);
    return copy;
}

}  // namespace

// Other reasons leave the answer at -1, so the wait in XmxDialogAskYesNo goes on.
void XmxQuestionOnAnswer(Widget, XtPointer clientData, XtPointer callData) {
    int* answer = static_cast<int*>(clientData);
    const auto* cbs = static_cast<XmAnyCallbackStruct*>(callData);
    if (cbs->reason == XmCR_OK)
        *answer = 1;
    else if (cbs->reason == XmCR_CANCEL)
        *answer = 0;
}

// Blocks until answered and returns 1 for yes and 0 for no; closing the dialog counts as no.
// Callbacks write to the local answer by address, which stays valid because this function does not
// return before the dialog is gone.
int XmxDialogAskYesNo(Widget parent, XtAppContext app, const char* question, const char* yesLabel,
                      const char* noLabel) {
    int answer = -1;
    CompoundString title("Prompt");
    CompoundString text(question);
    CompoundString yes(yesLabel);
    CompoundString no(noLabel);
    queueModalPairs(title, yes, no);
    queueLabel(const_cast<char*>(XmNmessageString), text);
    Widget dialog = XmCreateQuestionDialog(parent, const_cast<char*>("question_dialog"), pendingArgs,
                                           static_cast<Cardinal>(pendingCount));
    clearPending();
    unmanageMessageChild(dialog, XmDIALOG_HELP_BUTTON);
    XtAddCallback(dialog, const_cast<char*>(XmNokCallback), XmxQuestionOnAnswer, &answer);
    XtAddCallback(dialog, const_cast<char*>(XmNcancelCallback), XmxQuestionOnAnswer, &answer);
    {
        CloseWatch watch(dialog, questionOnClose, &answer);
        XtManageChild(dialog);
        waitFor(app, dialog, [&] { return answer != -1; });
    }
    tearDown(dialog);
    return answer;
}

void XmxPromptOnOk(Widget, XtPointer clientData, XtPointer callData) {
    auto* answer = static_cast<PromptAnswer*>(clientData);
    const auto* cbs = static_cast<XmSelectionBoxCallbackStruct*>(callData);
    // Releases the text of an earlier call, if there was one; free accepts the initial null.
    std::free(answer->text);
    answer->text = plainCopyOf(cbs->value);
    // Set without looking at the earlier state, so OK prevails even if an unmap of the dialog was
    // noted just before it.
    answer->answered = true;
    answer->cancelled = answer->text == nullptr;  // text that cannot be taken out is no answer
}

void XmxPromptOnCancel(Widget, XtPointer clientData, XtPointer) {
    auto* answer = static_cast<PromptAnswer*>(clientData);
    std::free(answer->text);
    answer->text = nullptr;
    answer->answered = true;
    answer->cancelled = true;
}

void XmxPasswordPromptOnOk(Widget, XtPointer clientData, XtPointer) {
    // The field shows only stars; the answer is the hidden text, so only the
    // fact that OK was pressed matters here.
    auto* answer = static_cast<PromptAnswer*>(clientData);
    answer->answered = true;
    answer->cancelled = false;
}

void XmxPasswordPromptOnCancel(Widget w, XtPointer clientData, XtPointer callData) {
    XmxPromptOnCancel(w, clientData, callData);
}

// Runs before the field changes. It applies the same edit to hiddenPassword and replaces the new
// characters with stars. Typing "xy" over the second of three characters "abc" gives hidden text
// "axyc" and four stars in the field.
void XmxPasswordPromptOnModify(Widget, XtPointer, XtPointer callData) {
    auto* cbs = static_cast<XmTextVerifyCallbackStruct*>(callData);
    if (!cbs || cbs->reason != XmCR_MODIFYING_TEXT_VALUE) return;
    // Negative positions become 0 before the conversion, since as unsigned numbers they would turn
    // into huge ones.
    const auto start = static_cast<std::size_t>(std::max<XmTextPosition>(cbs->startPos, 0));
    const auto end = static_cast<std::size_t>(std::max<XmTextPosition>(cbs->endPos, 0));
    XmTextBlock block = cbs->text;
    if (!block || !block->ptr || block->length <= 0) {
        // A deletion (or a replacement by nothing): the stars go, and so do
        // the characters behind them.
        hiddenPassword.replace(start, end, nullptr, 0);
        return;
    }
    const auto count = static_cast<std::size_t>(block->length);
    // The real characters have to be saved before the next step overwrites them. One star replaces
    // one byte, so positions in the field keep matching positions in the hidden text.
    hiddenPassword.replace(start, end, block->ptr, count);
    std::memset(block->ptr, '*', count);
}

// Returns text for the caller to free, or null when the prompt was cancelled, closed, or its text
// could not be extracted.
char* XmxPromptForString(Widget parent, XtAppContext app, const char* prompt, const char* okLabel,
                         const char* cancelLabel) {
    PromptAnswer answer =
        runPrompt(parent, app, prompt, okLabel, cancelLabel, XmxPromptOnOk, XmxPromptOnCancel, false);
    if (answer.cancelled) {
        std::free(answer.text);
        return nullptr;
    }
    return answer.text;
}

// Returns a malloc copy for the caller to free. Null stands for a cancelled prompt and for an
// empty password alike, so callers cannot tell the two apart.
char* XmxPromptForPassword(Widget parent, XtAppContext app, const char* prompt, const char* okLabel,
                           const char* cancelLabel) {
    // Starts from an empty store, because the new field is empty too and edit positions in both
    // must agree.
    hiddenPassword.clear();
    PromptAnswer answer = runPrompt(parent, app, prompt, okLabel, cancelLabel, XmxPasswordPromptOnOk,
                                    XmxPasswordPromptOnCancel, true);
    std::free(answer.text);
    char* result = nullptr;
    if (!answer.cancelled && hiddenPassword.size() > 0) result = hiddenPassword.copy();
    // Wipes the characters after a cancel as well as after OK, so the returned copy is the only
    // one this layer leaves.
    hiddenPassword.clear();
    return result;
}

// Gives the live buffer and not a copy: null before the first character is ever typed, and no
// longer valid once the buffer grows. The contents carry no terminator of their own.
const char* XmxPasswordStorage(std::size_t* capacity) { return hiddenPassword.storage(capacity); }
