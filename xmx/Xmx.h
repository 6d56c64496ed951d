// The Xmx layer: a thin convenience layer over Motif through which the browser
// builds its windows, dialogs and prompts.
//
// Three pieces of state are shared by every maker:
//  - the pending argument list: resource pairs queued with XmxArgAdd that the
//    next maker (or XmxArgsApply) applies to the widget it makes or changes,
//    and then empties;
//  - the last widget: every maker records the widget it returns;
//  - the current window id: callback data made by the layer pack a small token
//    (low 16 bits) with the id of the window being built (high 16 bits), so
//    that one callback procedure serves every document window.
#pragma once

#include <Xm/Xm.h>
#include <cstddef>

// Sensitivity states.
constexpr int XmxSensitive = 1;
constexpr int XmxUnsensitive = 0;

// Passed for an optional integer argument to leave it unset.
constexpr int XmxLeaveUnset = -99999;

// Toggle states.
constexpr int XmxSet = 1;
constexpr int XmxUnset = 0;

// Frame shadows (argument of XmxFrameCreate).
constexpr int XmxShadowIn = 0;
constexpr int XmxShadowOut = 1;
constexpr int XmxShadowEtchedIn = 2;
constexpr int XmxShadowEtchedOut = 3;

// The pending list holds this many pairs; more are refused with a diagnostic.
constexpr int XmxMaxPendingArgs = 30;

// Reports a broken contract of the layer ("Failed assertion <condition> at line
// <line> of `<file>'.") on standard error and aborts.
[[noreturn]] void XmxAssertFailed(const char* condition, int line, const char* file);

// ---- State and arguments ----------------------------------------------------

// Empties the pending list and installs Motif's tear-off-model converter, so
// resource files may set "tearOffModel". Call once before the toolkit starts.
void XmxLayerInit();
void XmxArgAdd(String name, XtArgVal value);
// XtSetValues on the widget with every pending pair in order; empties the list.
void XmxArgsApply(Widget w);
// Empties the pending list without applying it.
void XmxArgsClear();
// Number of pairs now pending.
int XmxArgsPending();
// The generic maker: a widget of the class with the pending pairs, managed or
// not; the list is emptied and the widget recorded as the last widget.
Widget XmxWidgetCreate(WidgetClass cls, Widget parent, const char* name, bool managed);
// The same through one of Motif's creation functions (XmCreateMenuBar ...);
// the widget is left unmanaged.
Widget XmxWidgetCreateWith(Widget (*create)(Widget, String, ArgList, Cardinal), Widget parent,
                           const char* name);
// The widget most recently made by a maker.
Widget XmxLastWidget();
// For compound makers in other units: records the widget they return.
void XmxLastWidgetSet(Widget w);

// ---- Window ids and tokens ----------------------------------------------------

int XmxWindowIdNew();
void XmxWindowIdSet(int id);
void XmxWindowIdClear();
XtPointer XmxTokenEncode(int token);
int XmxTokenDecode(XtPointer data);
int XmxTokenDecodeWindowId(XtPointer data);

// ---- Callbacks and widgets ----------------------------------------------------

void XmxCallbackAdd(Widget w, String callbackName, XtCallbackProc proc, int token);
void XmxEventHandlerAdd(Widget w, EventMask mask, XtEventHandler proc, int token);
// Removes the handler added with the same widget, mask, procedure and token,
// under whatever window id was current when it was added.
void XmxEventHandlerRemove(Widget w, EventMask mask, XtEventHandler proc, int token);
// Unmanages the widget it is attached to.
void XmxDialogOnCancel(Widget w, XtPointer clientData, XtPointer callData);
// Brings a widget or dialog to the screen (managing, mapping or raising it).
void XmxWidgetShow(Widget w);
void XmxWidgetSetSensitive(Widget w, int state);

// ---- Widget makers --------------------------------------------------------------
// Each one appends its own pairs after the pending ones, creates its widget
// with them, empties the list, and records the widget as the last widget.
// Labels are plain strings; a newline becomes a line break.

Widget XmxButtonCreate(Widget parent, const char* label, XtCallbackProc proc, int token);
Widget XmxButtonCreateNamed(Widget parent, const char* label, const char* name, XtCallbackProc proc,
                            int token);
Widget XmxButtonCreateBlank(Widget parent, XtCallbackProc proc, int token);
Widget XmxCommandCreate(Widget parent, const char* prompt, XtCallbackProc proc, int token);
Widget XmxListCreateScrolled(Widget parent, XtCallbackProc proc, int token);
Widget XmxDrawingAreaCreate(Widget parent, int width, int height);
Widget XmxRadioBoxCreate(Widget parent);
Widget XmxOptionBoxCreate(Widget parent);
Widget XmxToggleCreate(Widget parent, const char* label, XtCallbackProc proc, int token);
Widget XmxScaleCreate(Widget parent, XtCallbackProc proc, int token, const char* title, int minimum,
                      int maximum, int value, int decimalPlaces);
Widget XmxFrameCreate(Widget parent, int shadow);
Widget XmxFormCreate(Widget parent);
Widget XmxRowColumnCreate(Widget parent);
Widget XmxRowColumnCreateHorizontal(Widget parent);
Widget XmxRowColumnCreateColumns(Widget parent, int columns);
Widget XmxBboardCreate(Widget parent);
Widget XmxBboardCreateHorizontal(Widget parent);
Widget XmxBboardCreateWithFont(Widget parent, const char* fontName);
Widget XmxLabelCreate(Widget parent, const char* text);
Widget XmxLabelCreateNamed(Widget parent, const char* text, const char* name);
Widget XmxLabelCreateBare(Widget parent);
Widget XmxSeparatorCreate(Widget parent);
Widget XmxSpacerCreate(Widget parent);
Widget XmxDividerCreate(Widget parent);
Widget XmxTextCreateScrolled(Widget parent);
Widget XmxTextCreate(Widget parent);
Widget XmxTextFieldCreate(Widget parent);

// ---- Dialog makers (none manages its dialog) ----------------------------------

Widget XmxDialogCreateError(Widget parent, const char* message, const char* title);
Widget XmxDialogCreateInfo(Widget parent, const char* message, const char* title);
Widget XmxDialogCreateQuestion(Widget parent, const char* message, const char* title, XtCallbackProc proc,
                               int yesToken, int noToken);
// The message stays the caller's.
Widget XmxDialogCreateHelp(Widget parent, XmString message, const char* title);
Widget XmxDialogCreateBboard(Widget parent, const char* title);
Widget XmxDialogCreateForm(Widget parent, const char* title);
Widget XmxDialogCreateFileSelection(Widget parent, const char* title, const char* selectionLabel,
                                    XtCallbackProc proc, int token);
// A read-only scrolled text with an OK button; the text widget is stored
// through textOut when it is not null.
Widget XmxDialogCreateText(Widget parent, const char* text, const char* title, Widget* textOut);

// ---- Changers and helpers ---------------------------------------------------------

void XmxToggleSetState(Widget toggle, int state);
void XmxScaleSetValue(Widget scale, int value);
void XmxEdgesSetPositions(Widget w, int top, int bottom, int left, int right);
void XmxEdgesSetOffsets(Widget w, int top, int bottom, int left, int right);
void XmxEdgesAttach(Widget w, int topAttach, int bottomAttach, int leftAttach, int rightAttach,
                    Widget topWidget, Widget bottomWidget, Widget leftWidget, Widget rightWidget);
void XmxLabelSetText(Widget label, const char* text);
void XmxLabelSetPixmap(Widget label, Pixmap pixmap);
void XmxLabelSetBitmap(Widget label, const char* bits, int width, int height);
Pixmap XmxPixmapCreateFromBits(Widget w, const char* bits, int width, int height);
void XmxDialogSetTitle(Widget dialog, const char* title);
// The message stays the caller's.
void XmxDialogSetTitleAndMessage(Widget dialog, XmString message, const char* title);
// Compound strings the caller frees with XmStringFree.
XmString XmxStringFromText(const char* text);
// The file's lines as one multi-line compound string (null for an empty file).
// A file that cannot be read gives a compound string that says why, and the
// same text on standard error.
XmString XmxStringFromFile(const char* path);
void XmxTextSetContent(Widget text, const char* content);
// A malloc'd copy of the whole text; the caller frees it.
char* XmxTextGetContent(Widget text);
void XmxTextAddActivateCallback(Widget text, XtCallbackProc proc, int token);
// Hides the text dialog that holds the pressed button.
void XmxTextDialogOnDismiss(Widget w, XtPointer clientData, XtPointer callData);

// ---- Button rows ------------------------------------------------------------------
// A form of one to five push buttons spread over its fraction grid, all calling
// one procedure with their own token. Each returns the form.

Widget XmxButtonRowCreateOne(Widget parent, XtCallbackProc proc, const char* label, int token);
Widget XmxButtonRowCreateTwo(Widget parent, XtCallbackProc proc, const char* label1, const char* label2,
                             int token1, int token2);
Widget XmxButtonRowCreateTwoSpaced(Widget parent, XtCallbackProc proc, const char* label1, const char* label2,
                                   int token1, int token2);
Widget XmxButtonRowCreateThree(Widget parent, XtCallbackProc proc, const char* label1, const char* label2,
                               const char* label3, int token1, int token2, int token3);
Widget XmxButtonRowCreateThreeSpaced(Widget parent, XtCallbackProc proc, const char* label1,
                                     const char* label2, const char* label3, int token1, int token2,
                                     int token3);
Widget XmxButtonRowCreateFour(Widget parent, XtCallbackProc proc, const char* label1, const char* label2,
                              const char* label3, const char* label4, int token1, int token2, int token3,
                              int token4);
Widget XmxButtonRowCreateFive(Widget parent, XtCallbackProc proc, const char* label1, const char* label2,
                              const char* label3, const char* label4, const char* label5, int token1,
                              int token2, int token3, int token4, int token5);

// ---- Modal prompts ------------------------------------------------------------------
// Each builds a full-application-modal dialog, runs a nested loop on the
// application context until it is answered (or closed through the window
// manager), destroys the dialog and returns.

// 1 for yes, 0 for no (and for a dialog closed without an answer).
int XmxDialogAskYesNo(Widget parent, XtAppContext app, const char* question, const char* yesLabel,
                      const char* noLabel);
// A malloc'd copy of the typed text, or null for Cancel (or a close).
char* XmxPromptForString(Widget parent, XtAppContext app, const char* prompt, const char* okLabel,
                         const char* cancelLabel);
// A malloc'd copy of the password really typed (the field shows stars), or
// null when cancelled or empty. The layer wipes its own copy once handed over.
char* XmxPromptForPassword(Widget parent, XtAppContext app, const char* prompt, const char* okLabel,
                           const char* cancelLabel);

// Callbacks of the prompts; their client data is the waiting prompt's answer.
void XmxQuestionOnAnswer(Widget w, XtPointer clientData, XtPointer callData);
void XmxPromptOnOk(Widget w, XtPointer clientData, XtPointer callData);
void XmxPromptOnCancel(Widget w, XtPointer clientData, XtPointer callData);
void XmxPasswordPromptOnOk(Widget w, XtPointer clientData, XtPointer callData);
void XmxPasswordPromptOnCancel(Widget w, XtPointer clientData, XtPointer callData);
void XmxPasswordPromptOnModify(Widget w, XtPointer clientData, XtPointer callData);

// The storage of the hidden password text, for checking that it is wiped:
// its address and capacity (null and 0 when none is held).
const char* XmxPasswordStorage(std::size_t* capacity);
