/*
 * Creates Motif widgets for a form's input marks, shows and hides them, and collects, submits and
 * resets their values. MakeMotifFormControl builds an unmapped widget and records it as a
 * FormControl; DrawFormControl maps it when its element is drawn, and UnmapFormControls hides it
 * again. Callbacks receive the HTML widget, look up the control and its current form, and then
 * gather or change values through the shared control list. Forms own controls by a range of ids,
 * not by pointers. A password's real text lives in the control, while its field holds stars.
 */
#include "htmlwidget/HTMLFormDisplay.h"

#include "htmlwidget/HTML.h"
#include "htmlwidget/HTMLForms.h"
#include "htmlwidget/HTMLImages.h"
#include "htmlwidget/HTMLJot.h"
#include "htmlwidget/HTMLMemory.h"
#include "htmlwidget/HTMLP.h"
#include "htmlwidget/HTMLParse.h"

#include <X11/IntrinsicP.h>
#include <Xm/DrawingA.h>
#include <Xm/Frame.h>
#include <Xm/List.h>
#include <Xm/ListP.h>
#include <Xm/PushB.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrolledW.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr const char* kControlMessage = "Cannot allocate space for form control data\n";

// What the toolkit can hold: text sizes are shorts and a widget's side is 16
// bits, so columns and rows stay well inside both.
constexpr int kMaxColumns = 1000;
constexpr int kMaxRows = 1000;
// Also the limit OnPasswordModify uses when the field reports none.
constexpr int kMaxLength = 1000000;
constexpr int kMaxVisibleItems = 1000;

// Set while the widget itself changes a field's text, so that the password
// check leaves the real text alone.
bool g_setting_text = false;

// Scope guard around programmatic text changes. Guards must not be nested: the inner one's end
// would clear the flag for the outer one too.
struct SettingText {
    SettingText() { g_setting_text = true; }
    ~SettingText() { g_setting_text = false; }
    SettingText(const SettingText&) = delete;
    SettingText& operator=(const SettingText&) = delete;
};

// A heap attribute value owned for the scope.
struct Attribute {
    char* text;
    Attribute(const char* mark, const char* name) : text(MarkAttributeValue(mark, "input", name)) {}
    ~Attribute() { std::free(text); }
    Attribute(const Attribute&) = delete;
    Attribute& operator=(const Attribute&) = delete;
    bool present() const { return text != nullptr; }
    // A missing or non-numeric value gives 0, which the callers treat as not set.
    int number() const { return text ? std::atoi(text) : 0; }
    // Hands the string to the caller. present() is false afterwards and the destructor has nothing
    // left to free.
    char* take() {
        char* t = text;
        text = nullptr;
        return t;
    }
};

// A split escaped list owned for the scope.
struct EscapedList {
    char** items = nullptr;
    int count = 0;
    explicit EscapedList(const char* text) { items = SplitEscapedList(text, &count); }
    ~EscapedList() { FreeStringArray(items, count); }
    EscapedList(const EscapedList&) = delete;
    EscapedList& operator=(const EscapedList&) = delete;
    // Null for an index past the end or when there is no array, so callers need not check the
    // count first.
    const char* at(int i) const { return i < count && items ? items[i] : nullptr; }
};

// A compound string freed at the end of the scope; a null text becomes an empty string. It must
// outlive the call that creates the widget, which makes its own copy.
struct XmStringOwner {
    XmString s;
    explicit XmStringOwner(const char* text)
        : s(XmStringCreateLocalized(const_cast<char*>(text ? text : ""))) {}
    ~XmStringOwner() {
        if (s) XmStringFree(s);
    }
    XmStringOwner(const XmStringOwner&) = delete;
    XmStringOwner& operator=(const XmStringOwner&) = delete;
};

// Returns an empty string for a null input or when no text can be extracted; Motif allocated the
// text, so XtFree releases it.
std::string TextOf(XmString s) {
    char* text = nullptr;
    if (!s || !XmStringGetLtoR(s, const_cast<char*>(XmFONTLIST_DEFAULT_TAG), &text) || !text) return "";
    std::string copy = text;
    XtFree(text);
    return copy;
}

// The positions, from 1, of the items whose label is one of `wanted`: the
// selection of a list is set by position, since the list's own matching of
// selected items compares every item with every one of them.
std::vector<int> PositionsNamed(const std::vector<std::string>& labels, const EscapedList& wanted,
                                int count) {
    // Views into the strings of `wanted`, which outlives this set.
    std::unordered_set<std::string_view> names;
    // `count` limits how many wanted names take part; a single-choice list passes 1, so its
    // further values are ignored.
    for (int i = 0; i < std::min(count, wanted.count); ++i) names.insert(wanted.at(i) ? wanted.at(i) : "");
    std::vector<int> positions;
    if (names.empty()) return positions;
    // Equal labels all match: red, blue, red with red wanted gives positions 1 and 3.
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (names.count(labels[i])) positions.push_back(static_cast<int>(i) + 1);
    return positions;
}

// Makes the items at `positions` (from 1) the whole selection of `list`. The
// list's own ways (XmNselectedItems, XmNselectedPositions, XmListSelectPos)
// compare every item with the whole selection or rebuild it for each item,
// which for tens of thousands of selected items takes minutes; here the items'
// flags are set and the selection rebuilt once.
void SetListSelection(Widget list, const std::vector<int>& positions) {
    if (!list || !XmIsList(list)) return;
    auto* lw = reinterpret_cast<XmListWidget>(list);
    ElementPtr* items = lw->list.InternalList;
    const int count = lw->list.itemCount;
    if (!items) return;
    for (int i = 0; i < count; ++i) items[i]->selected = items[i]->last_selected = False;
    // Positions outside the list are skipped, so a caller's stale position cannot write past the
    // items.
    for (int p : positions)
        if (p >= 1 && p <= count) items[p - 1]->selected = items[p - 1]->last_selected = True;
    XmListUpdateSelectedList(list);
    // Setting flags paints nothing. A zero width and height clear the whole window, and the last
    // True asks for the exposure that redraws it.
    if (XtIsRealized(list)) XClearArea(XtDisplay(list), XtWindow(list), 0, 0, 0, 0, True);
}

// The labels of a list's items.
std::vector<std::string> ItemLabels(Widget list) {
    // The array belongs to the list and is not freed here.
    XmStringTable items = nullptr;
    int count = 0;
    XtVaGetValues(list, XmNitems, &items, XmNitemCount, &count, nullptr);
    std::vector<std::string> labels;
    labels.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count && items; ++i) labels.push_back(TextOf(items[i]));
    return labels;
}

// The return values of a control's options by label, the first pair of a label
// counting, as OptionReturnValue finds them, looked up without a walk per item.
class ReturnValues {
public:
    // The array alternates label and value up to a null label. emplace keeps the first value of a
    // repeated label. The map stores views and pointers, so the array must outlive this object.
    explicit ReturnValues(char** pairs) {
        for (char** p = pairs; p && *p; p += 2) values_.emplace(*p, p[1]);
    }
    // A label without an entry is its own return value.
    std::string of(const std::string& label) const {
        const auto it = values_.find(label);
        return it == values_.end() ? label : std::string(it->second);
    }

private:
    std::unordered_map<std::string_view, const char*> values_;
};

// Cuts the name to 99 characters; null gives an empty one.
std::string WidgetName(const char* name) { return std::string(name ? name : "").substr(0, 99); }

// One star for each byte, so positions in the shown text match those in the real one.
std::string Stars(const char* text) { return std::string(text ? std::strlen(text) : 0, '*'); }

// Wipes and frees a password text.
void DropPassword(char*& password) {
    if (!password) return;
    // explicit_bzero is used because a compiler may drop a plain memset just before free. Setting
    // the caller's pointer to null then prevents a second free.
    explicit_bzero(password, std::strlen(password));
    std::free(password);
    password = nullptr;
}

// What the Make functions give back for the control record. For an option menu, value is not text
// but the initially chosen button cast to char*; ResetForm casts it back.
struct Made {
    Widget widget = nullptr;  // outermost
    char* value = nullptr;
    char** returns = nullptr;
    int checked = 0;
};

// Takes its arguments by value so that the position can be appended. The child comes back
// unmanaged, so the caller can finish it first.
Widget NewChild(const char* name, WidgetClass cls, Widget parent, int x, int y, std::vector<Arg> args) {
    args.push_back(Arg{XmNx, static_cast<XtArgVal>(x)});
    args.push_back(Arg{XmNy, static_cast<XtArgVal>(y)});
    Widget w =
        XtCreateWidget(const_cast<char*>(name), cls, parent, args.data(), static_cast<Cardinal>(args.size()));
    return w;
}

void MakeTextField(HTMLWidget hw, const char* mark, const std::string& name, int x, int y, int columns,
                   bool password, Made& made) {
    Attribute value(mark, "value"), max_length(mark, "maxlength");
    std::vector<Arg> args;
    // Below 1 the resource is left out and the widget keeps its own default width.
    if (columns >= 1) args.push_back(Arg{XmNcolumns, static_cast<XtArgVal>(std::min(columns, kMaxColumns))});
    if (max_length.number() >= 1)
        args.push_back(Arg{XmNmaxLength, static_cast<XtArgVal>(std::min(max_length.number(), kMaxLength))});
    Widget w = NewChild(name.c_str(), xmTextFieldWidgetClass, hw->html.view, x, y, args);
    // The initial text goes in before OnPasswordModify is attached and under the guard, so the
    // stars are not taken for typed characters.
    if (value.present()) {
        SettingText guard;
        const std::string shown = password ? Stars(value.text) : std::string(value.text);
        XmTextFieldSetString(w, const_cast<char*>(shown.c_str()));
    }
    XtAddCallback(w, XmNactivateCallback, OnFieldActivate, reinterpret_cast<XtPointer>(hw));
    if (password)
        XtAddCallback(w, XmNmodifyVerifyCallback, OnPasswordModify, reinterpret_cast<XtPointer>(hw));
    made.widget = w;
    // The unmasked value is kept, since ResetForm restores from it.
    made.value = value.take();
}

// Puts a text widget inside a scrolled window, and the outer one becomes the control's widget;
// InnerWidget finds the text again. `value` is kept in made.value, so the caller must not free it.
void MakeMultiLine(HTMLWidget hw, const std::string& name, int x, int y, int columns, int rows, char* value,
                   Made& made) {
    Widget scroll = NewChild("Scroll", xmScrolledWindowWidgetClass, hw->html.view, x, y,
                             {Arg{XmNscrollingPolicy, XmAPPLICATION_DEFINED},
                              Arg{XmNvisualPolicy, XmVARIABLE}, Arg{XmNscrollBarDisplayPolicy, XmSTATIC}});
    std::vector<Arg> args{Arg{XmNeditMode, XmMULTI_LINE_EDIT}};
    if (columns >= 1) args.push_back(Arg{XmNcolumns, static_cast<XtArgVal>(std::min(columns, kMaxColumns))});
    if (rows >= 1) args.push_back(Arg{XmNrows, static_cast<XtArgVal>(std::min(rows, kMaxRows))});
    Widget text = XtCreateWidget(const_cast<char*>(name.c_str()), xmTextWidgetClass, scroll, args.data(),
                                 static_cast<Cardinal>(args.size()));
    if (value) {
        SettingText guard;
        XmTextSetString(text, value);
    }
    // The text is managed before its parent, so that the scrolled window has its content when
    // MakeMotifFormControl manages it and asks for its size.
    XtManageChild(text);
    made.widget = scroll;
    made.value = value;
}

// Builds an option menu or a scrolled list and writes the one chosen to `type`, which later code
// uses to read the widget.
void MakeSelect(HTMLWidget hw, const char* mark, const std::string& name, int x, int y, int& type,
                Made& made) {
    Attribute hint(mark, "hint"), size(mark, "size"), multiple(mark, "multiple");
    Attribute options_text(mark, "options"), returns_text(mark, "returns"), value_text(mark, "value");
    // An explicit hint wins over size and multiple. Without one, a size above 1 or the presence of
    // multiple makes a list, and anything else a menu.
    int kind = ControlOptionMenu;
    if (hint.present() && NoCaseEqual(hint.text, "list"))
        kind = ControlList;
    else if (hint.present() && NoCaseEqual(hint.text, "menu"))
        kind = ControlOptionMenu;
    else if (size.number() > 1 || multiple.present())
        kind = ControlList;
    EscapedList options(options_text.text), returns(returns_text.text), values(value_text.text);
    // Too many options force a list even against a menu hint.
    if (options.count > kMaxMenuOptions) kind = ControlList;
    type = kind;
    {
        // There may be fewer return values than options; the missing ones stay null, so three
        // options with two returns give null for the third.
        std::vector<char*> padded(static_cast<std::size_t>(options.count), nullptr);
        for (int i = 0; i < options.count && i < returns.count; ++i) padded[i] = returns.items[i];
        made.returns = BuildOptionReturns(options.items, padded.data(), options.count);
    }
    if (kind == ControlOptionMenu) {
        Widget pulldown = XmCreatePulldownMenu(hw->html.view, const_cast<char*>(name.c_str()), nullptr, 0);
        Widget initial = nullptr;
        // The buttons are managed together: the menu lays out its children
        // each time one is managed.
        std::vector<Widget> buttons;
        buttons.reserve(static_cast<std::size_t>(options.count));
        for (int i = 0; i < options.count; ++i) {
            XmStringOwner label(options.at(i));
            const std::string button_name = "Button" + std::to_string(i + 1);
            Arg args[] = {{XmNlabelString, reinterpret_cast<XtArgVal>(label.s)}};
            Widget b = XmCreatePushButtonGadget(pulldown, const_cast<char*>(button_name.c_str()), args, 1);
            buttons.push_back(b);
            // The last option matching the first value, else the first option.
            if (i == 0 || (values.at(0) && options.at(i) && std::strcmp(options.at(i), values.at(0)) == 0))
                initial = b;
        }
        if (!buttons.empty()) XtManageChildren(buttons.data(), static_cast<Cardinal>(buttons.size()));
        std::vector<Arg> args{Arg{XmNsubMenuId, reinterpret_cast<XtArgVal>(pulldown)}};
        if (initial) args.push_back(Arg{XmNmenuHistory, reinterpret_cast<XtArgVal>(initial)});
        args.push_back(Arg{XmNx, static_cast<XtArgVal>(x)});
        args.push_back(Arg{XmNy, static_cast<XtArgVal>(y)});
        Widget menu = XmCreateOptionMenu(hw->html.view, const_cast<char*>(name.c_str()), args.data(),
                                         static_cast<Cardinal>(args.size()));
        if (Widget label = XmOptionLabelGadget(menu)) {
            XmStringOwner empty("");
            XtVaSetValues(label, XmNlabelString, empty.s, nullptr);
        }
        made.widget = menu;
        // Kept for ResetForm, which sets this button as the menu history again.
        made.value = reinterpret_cast<char*>(initial);
        return;
    }
    // Five rows unless a positive size is given, but no more than there are options and at least
    // one: size 10 with 3 options shows 3, and an empty list shows 1.
    int visible = size.present() && size.number() > 0 ? size.number() : 5;
    visible = std::clamp(std::min(visible, options.count), 1, kMaxVisibleItems);
    Widget scroll = NewChild("Scroll", xmScrolledWindowWidgetClass, hw->html.view, x, y,
                             {Arg{XmNscrollingPolicy, XmAPPLICATION_DEFINED},
                              Arg{XmNvisualPolicy, XmVARIABLE}, Arg{XmNscrollBarDisplayPolicy, XmSTATIC}});
    std::vector<XmString> items;
    std::vector<std::string> labels;
    items.reserve(static_cast<std::size_t>(options.count));
    labels.reserve(static_cast<std::size_t>(options.count));
    for (int i = 0; i < options.count; ++i) {
        labels.emplace_back(options.at(i) ? options.at(i) : "");
        items.push_back(XmStringCreateLocalized(const_cast<char*>(labels.back().c_str())));
    }
    // Without multiple, just the first value may select anything.
    std::vector<int> selected = PositionsNamed(labels, values, multiple.present() ? values.count : 1);
    std::vector<Arg> args{
        Arg{XmNitems, reinterpret_cast<XtArgVal>(items.data())},
        Arg{XmNitemCount, static_cast<XtArgVal>(items.size())},
        Arg{XmNvisibleItemCount, static_cast<XtArgVal>(visible)},
        Arg{XmNselectionPolicy,
            static_cast<XtArgVal>(multiple.present() ? XmEXTENDED_SELECT : XmBROWSE_SELECT)},
    };
    Widget list = XtCreateWidget(const_cast<char*>(name.c_str()), xmListWidgetClass, scroll, args.data(),
                                 static_cast<Cardinal>(args.size()));
    // Goes through the list's own records, so it must follow the creation that fills them.
    SetListSelection(list, selected);
    XtManageChild(list);
    // The list made its own copies of the items when it was created.
    for (XmString s : items) XmStringFree(s);
    made.widget = scroll;
    // A single-choice list keeps one value, so a reset selects by the same value as at creation.
    if (!multiple.present() && values.count > 1)
        made.value = HTMLCopyOrReport(values.at(0), kControlMessage);
    else
        made.value = value_text.take();
}

// Builds a drawing area inside a frame. The frame is the control's widget, the area receives the
// pointer events.
void MakeJot(HTMLWidget hw, const char* mark, const std::string& name, int x, int y, Made& made) {
    Attribute size(mark, "size");
    int width = 200, height = 50;
    if (size.present()) {
        EscapedList sides(size.text);
        // One number changes just the width: a size of 300 gives 300 by 50. An entry that is not a
        // number gives 0, and JotClampSide then sees both sides.
        if (sides.count >= 1) width = sides.at(0) ? std::atoi(sides.at(0)) : 0;
        if (sides.count >= 2) height = sides.at(1) ? std::atoi(sides.at(1)) : 0;
    }
    width = JotClampSide(width);
    height = JotClampSide(height);
    Widget frame =
        NewChild("Frame", xmFrameWidgetClass, hw->html.view, x, y, {Arg{XmNshadowType, XmSHADOW_IN}});
    // The frame starts at its whole size: on a View already shown it would
    // otherwise ask for it when managed, and the View refuses a child that
    // reaches past its right or lower edge, squeezing the drawing area.
    Dimension shadow = 0, margin_width = 0, margin_height = 0;
    XtVaGetValues(frame, XmNshadowThickness, &shadow, XmNmarginWidth, &margin_width, XmNmarginHeight,
                  &margin_height, nullptr);
    // The area's size plus shadow and margin on both sides: width 200 with shadow 2 and margin 0
    // makes a frame 204 wide.
    XtVaSetValues(frame, XmNwidth, static_cast<Dimension>(width + 2 * (shadow + margin_width)), XmNheight,
                  static_cast<Dimension>(height + 2 * (shadow + margin_height)), nullptr);
    Arg args[] = {{XmNwidth, static_cast<XtArgVal>(width)}, {XmNheight, static_cast<XtArgVal>(height)}};
    Widget area = XtCreateWidget(const_cast<char*>(name.c_str()), xmDrawingAreaWidgetClass, frame, args, 2);
    XtManageChild(area);
    // The handlers are attached only if the area was registered; otherwise it stays without
    // drawing behaviour.
    if (JotRegister(area, width, height)) {
        const XtPointer client = reinterpret_cast<XtPointer>(hw);
        XtAddEventHandler(area, ExposureMask, False, JotOnExpose, client);
        XtAddEventHandler(area, ButtonPressMask, False, JotOnPress, client);
        XtAddEventHandler(area, ButtonMotionMask, False, JotOnMotion, client);
        XtAddEventHandler(area, ButtonReleaseMask, False, JotOnRelease, client);
    }
    // Links the frame to its area; InnerWidget reads it back from here.
    XtVaSetValues(frame, XmNuserData, area, nullptr);
    made.widget = frame;
    made.value = MarkAttributeValue(mark, "input", "value");
}

// The widget whose text a control holds.
Widget InnerWidget(const FormControl* c) {
    if (!c->widget) return nullptr;
    // These two have a scrolled window outside. The work window is tried first, then its children
    // are searched for a text or list.
    if (c->type == ControlMultiLineText || c->type == ControlList) {
        Widget work = nullptr;
        XtVaGetValues(c->widget, XmNworkWindow, &work, nullptr);
        if (work) return work;
        WidgetList children = nullptr;
        Cardinal count = 0;
        XtVaGetValues(c->widget, XmNchildren, &children, XmNnumChildren, &count, nullptr);
        for (Cardinal i = 0; i < count; ++i)
            if (XmIsText(children[i]) || XmIsList(children[i])) return children[i];
        return nullptr;
    }
    if (c->type == ControlJot) {
        Widget area = nullptr;
        XtVaGetValues(c->widget, XmNuserData, &area, nullptr);
        return area;
    }
    return c->widget;
}

HTMLWidget HtmlOf(XtPointer client) { return reinterpret_cast<HTMLWidget>(client); }

// Matches the outer or the inner widget, because a callback may come from either. Null when the
// widget belongs to no control in the list.
FormControl* ControlOfWidget(HTMLWidget hw, Widget w) {
    for (FormControl* c = hw->html.form_controls; c; c = c->next)
        if (c->widget == w || (c->widget && InnerWidget(c) == w)) return c;
    return nullptr;
}

// The form of the current layout that holds control number `id`. Controls
// outlive the layout's form records (they come back with a document shown
// again), so callbacks find their form when they run.
FormRecord* FormOfControl(HTMLWidget hw, const FormControl* c) {
    if (!c) return nullptr;
    for (FormRecord* f = hw->html.form_records; f; f = f->next)
        if (c->id > f->start && (f->end == -1 || c->id <= f->end)) return f;
    return nullptr;
}

// The same range rule as in FormOfControl; the two must change together.
bool InForm(const FormRecord* form, const FormControl* c) {
    return c->id > form->start && (form->end == -1 || c->id <= form->end);
}

// Empty text becomes null, so an empty field is submitted with its name and a null value.
char* CopyOrNull(const std::string& text) {
    return text.empty() ? nullptr : HTMLCopyOrReport(text, kControlMessage);
}

// Reads with the call that fits the widget class and frees Motif's copy; XtFree accepts null.
std::string FieldText(Widget w, bool multi_line) {
    char* text = multi_line ? XmTextGetString(w) : XmTextFieldGetString(w);
    std::string copy = text ? text : "";
    XtFree(text);
    return copy;
}

void Report(FormRecord* form, XEvent* event, std::vector<char*>& names, std::vector<char*>& values) {
    HTMLWidget hw = OwnerOfPart(form->widget);
    // The data points into the form and the two arrays, so a callback must copy whatever it needs
    // after returning.
    FormSubmitData data{event,         form->action,    form->method,
                        form->enctype, form->encentity, static_cast<int>(names.size()),
                        names.data(),  values.data()};
    XtCallCallbackList(AsWidget(hw), hw->html.submitFormCallback, &data);
}

void SubmitWith(FormRecord* form, Widget pressed, XEvent* event) {
    char** names = nullptr;
    char** values = nullptr;
    const int count = GatherFormValues(form, pressed, &names, &values);
    // The vectors copy the pointers, not the strings, so the strings are freed once, through the
    // original arrays. With nothing gathered both vectors are empty and the form is still reported
    // with zero fields.
    std::vector<char*> n(names, names + count), v(values, values + count);
    Report(form, event, n, v);
    FreeStringArray(names, count);
    FreeStringArray(values, count);
}

XEvent* EventOf(XtPointer call) { return call ? static_cast<XmAnyCallbackStruct*>(call)->event : nullptr; }

}  // namespace

// Creates the widget for one input mark, sizes it and appends its record to the form's controls.
// `type` may change on the way, and the final one is what gets stored. Returns null if the record
// could not be appended.
FormControl* MakeMotifFormControl(HTMLPart* part, const char* mark, int x, int y, int id, FormRecord* form) {
    HTMLWidget hw = OwnerOfPart(part);
    Attribute name(mark, "name"), type_name(mark, "type");
    const std::string widget_name = WidgetName(name.text);
    int type = FormControlTypeOfName(type_name.text);
    Made made;
    switch (type) {
        case ControlText: {
            Attribute size_text(mark, "size");
            EscapedList sides(size_text.text);
            // A text input whose size has two parts becomes a multi-line field. The type must
            // change with it, since XmText and XmTextField are read by different calls.
            if (sides.count >= 2) {
                type = ControlMultiLineText;
                MakeMultiLine(hw, widget_name, x, y, std::atoi(sides.at(0) ? sides.at(0) : ""),
                              std::atoi(sides.at(1) ? sides.at(1) : ""),
                              MarkAttributeValue(mark, "input", "value"), made);
            } else {
                MakeTextField(hw, mark, widget_name, x, y,
                              sides.count == 1 ? std::atoi(sides.at(0) ? sides.at(0) : "") : 0, false, made);
            }
            break;
        }
        case ControlPassword: {
            Attribute size(mark, "size");
            MakeTextField(hw, mark, widget_name, x, y, size.number(), true, made);
            break;
        }
        case ControlCheckbox:
        case ControlRadio: {
            Attribute value(mark, "value"), checked(mark, "checked");
            made.checked = checked.present() ? 1 : 0;
            // One radio button of a group may start checked; the first one marked wins, and later
            // ones are created unset.
            if (made.checked && type == ControlRadio && RadioGroupHasChecked(part, form, name.text))
                made.checked = 0;
            XmStringOwner empty("");
            std::vector<Arg> args{Arg{XmNlabelString, reinterpret_cast<XtArgVal>(empty.s)},
                                  Arg{XmNset, static_cast<XtArgVal>(made.checked ? True : False)}};
            if (type == ControlRadio) args.push_back(Arg{XmNindicatorType, XmONE_OF_MANY});
            made.widget = NewChild(widget_name.c_str(), xmToggleButtonWidgetClass, hw->html.view, x, y, args);
            // The buttons are separate children of the View without a radio box, so the callback
            // has to keep the group exclusive.
            if (type == ControlRadio)
                XtAddCallback(made.widget, XmNvalueChangedCallback, OnToggleChanged,
                              reinterpret_cast<XtPointer>(hw));
            // A checkbox or radio button without a value submits "on".
            made.value = value.present() ? value.take() : HTMLCopyOrReport("on", kControlMessage);
            break;
        }
        case ControlPushButton: {
            Attribute value(mark, "value");
            const bool submit = NoCaseEqual(type_name.text, "submit");
            const bool reset = NoCaseEqual(type_name.text, "reset");
            // Submit and reset buttons with a missing or empty value get a default caption; this
            // must come before the label is built from it. take() hands over the old string so
            // that it is freed before being replaced.
            if ((!value.present() || !value.text[0]) && (submit || reset)) {
                std::free(value.take());
                value.text = HTMLCopyOrReport(submit ? "Submit Query" : "Reset", kControlMessage);
            }
            std::vector<Arg> args;
            XmStringOwner label(value.text);
            if (value.present()) args.push_back(Arg{XmNlabelString, reinterpret_cast<XtArgVal>(label.s)});
            made.widget = NewChild(widget_name.c_str(), xmPushButtonWidgetClass, hw->html.view, x, y, args);
            if (submit) HookSubmitButton(hw, made.widget);
            if (reset) HookResetButton(hw, made.widget);
            made.value = value.take();
            break;
        }
        case ControlMultiLineText: {
            Attribute size(mark, "size"), rows(mark, "rows"), cols(mark, "cols");
            int columns = cols.number(), row_count = rows.number();
            if (size.present()) {
                EscapedList sides(size.text);
                columns = sides.count >= 1 && sides.at(0) ? std::atoi(sides.at(0)) : 0;
                row_count = sides.count >= 2 && sides.at(1) ? std::atoi(sides.at(1)) : 0;
            }
            char* value = MarkAttributeValue(mark, "input", "value");
            // Unescaped in place before it is shown, so the field and the stored value hold the
            // same text.
            UnescapeValue(value);
            MakeMultiLine(hw, widget_name, x, y, columns, row_count, value, made);
            break;
        }
        case ControlOptionMenu:
            // Passes `type` by reference, because the select may turn out to be a list.
            MakeSelect(hw, mark, widget_name, x, y, type, made);
            break;
        case ControlJot:
            MakeJot(hw, mark, widget_name, x, y, made);
            break;
        // Types without a case get no widget, and the record is appended with size 0 by 0.
        default:
            break;
    }
    Dimension width = 0, height = 0;
    if (made.widget) {
        // Managed but unmapped, the control has a size for the layout while staying invisible
        // until DrawFormControl maps it.
        XtSetMappedWhenManaged(made.widget, False);
        XtManageChild(made.widget);
        XtVaGetValues(made.widget, XmNwidth, &width, XmNheight, &height, nullptr);
        // A control made on a View that is not shown yet has not been sized by
        // its children (a scrolled window, a frame, an option menu): it takes
        // the size it asks for.
        XtWidgetGeometry preferred{};
        XtQueryGeometry(made.widget, nullptr, &preferred);
        Dimension want_width = width, want_height = height;
        // The wish counts only where the widget set the matching mode bit, and only if it is
        // larger: 100 by 20 asking for 100 by 60 becomes 100 by 60.
        if ((preferred.request_mode & CWWidth) && preferred.width > want_width) want_width = preferred.width;
        if ((preferred.request_mode & CWHeight) && preferred.height > want_height)
            want_height = preferred.height;
        if (want_width != width || want_height != height) {
            width = want_width;
            height = want_height;
            XtResizeWidget(made.widget, width, height, made.widget->core.border_width);
        }
    }
    FormControl* control = AppendFormControl(part, form, made.widget, type, id, x, y, width, height,
                                             name.take(), made.value, made.returns, made.checked);
    // Without a record nothing could find this widget again, so it is destroyed.
    if (!control && made.widget) XtDestroyWidget(made.widget);
    return control;
}

// Returns the formatter's font for a control's text, or null when there is no widget or no font to
// be found.
const HTMLFont* MotifFormControlFont(HTMLPart* part, FormControl* control) {
    if (!control || !control->widget || control->type == ControlHidden) return nullptr;
    HTMLWidget hw = OwnerOfPart(part);
    Widget w = control->widget;
    if (control->type == ControlOptionMenu)
        w = XmOptionButtonGadget(w);
    else if (control->type == ControlMultiLineText || control->type == ControlList)
        w = InnerWidget(control);
    if (!w) return nullptr;
    XmFontList fonts = nullptr;
    XtVaGetValues(w, XmNfontList, &fonts, nullptr);
    if (!fonts) return nullptr;
    XmFontContext context = nullptr;
    if (!XmFontListInitFontContext(&context, fonts)) return nullptr;
    XmStringCharSet charset = nullptr;
    XFontStruct* font = nullptr;
    // Takes the first font of the list. The charset name is allocated for the caller and has to be
    // freed along with the context.
    const Boolean found = XmFontListGetNextFont(context, &charset, &font);
    XtFree(charset);
    XmFontListFreeFontContext(context);
    if (!found || !font) return nullptr;
    auto& adapters = hw->display.state->control_fonts;
    // One adapter is kept for each X font, so repeated calls return the same pointer and the list
    // does not grow with every control.
    for (auto& a : adapters)
        if (a->font() == font) return a.get();
    return HTMLReportingAllocation<const HTMLFont*>(kControlMessage, nullptr, [&]() -> const HTMLFont* {
        // Held through a unique_ptr, the adapter stays where it is when the vector grows, so
        // pointers handed out earlier remain valid.
        adapters.push_back(std::make_unique<HTMLXFont>(font));
        return adapters.back().get();
    });
}

void DrawFormControl(HTMLWidget hw, LayoutElement* e) {
    FormControl* control = e->control;
    // Mapped once, at the first draw; the flag keeps later draws from asking again.
    if (!control || !control->widget || control->mapped) return;
    control->mapped = 1;
    XtSetMappedWhenManaged(control->widget, True);
}

void UnmapFormControls(HTMLWidget hw) {
    Widget w = reinterpret_cast<Widget>(hw);
    if (!hw->html.form_controls) return;
    Display* display = XtDisplay(w);
    XtAppContext app = XtWidgetToApplicationContext(w);
    // Exposures already waiting are handled while the controls are still shown.
    while (XtAppPending(app) & XtIMXEvent) {
        XEvent event;
        // Pending X events may all be of another kind. Without this break the loop would never
        // end, since those events stay in the queue.
        if (!XCheckMaskEvent(display, ExposureMask, &event)) break;
        XtDispatchEvent(&event);
    }
    for (FormControl* c = hw->html.form_controls; c; c = c->next) {
        if (c->widget && c->mapped) {
            // Clearing the flag lets the next DrawFormControl map the control again.
            c->mapped = 0;
            XtSetMappedWhenManaged(c->widget, False);
        }
    }
    // Waits until the server has carried out the unmapping, so that the exposures it causes are in
    // the queue when the loop below discards them.
    XSync(display, False);
    // The View has a window to ask about only once it is realized.
    if (XtIsRealized(hw->html.view)) {
        XEvent event;
        while (XCheckTypedWindowEvent(display, XtWindow(hw->html.view), Expose, &event)) {
        }
    }
}

// Collects a form's names and values in two parallel heap arrays and returns their length. On 0
// both outputs are null; otherwise the caller frees both with FreeStringArray. `pressed` names the
// button that submits, or is null.
int GatherFormValues(FormRecord* form, Widget pressed, char*** names_out, char*** values_out) {
    *names_out = *values_out = nullptr;
    if (!form || !form->widget) return 0;
    HTMLWidget hw = OwnerOfPart(form->widget);
    std::vector<char*> names, values;
    // Copies the name but takes over the value, so a caller must pass a heap string or null.
    const auto add = [&](const char* name, char* value) {
        names.push_back(HTMLCopyOrReport(name, kControlMessage));
        values.push_back(value);
    };
    for (FormControl* c = hw->html.form_controls; c; c = c->next) {
        // Controls of other forms and controls without a name are not sent.
        if (!InForm(form, c) || !c->name) continue;
        Widget inner = InnerWidget(c);
        switch (c->type) {
            case ControlText:
                add(c->name, inner ? CopyOrNull(FieldText(inner, false))
                                   : HTMLCopyOrReport(c->value, kControlMessage));
                break;
            case ControlMultiLineText:
                add(c->name,
                    inner ? CopyOrNull(FieldText(inner, true)) : HTMLCopyOrReport(c->value, kControlMessage));
                break;
            case ControlCheckbox:
            case ControlRadio:
                // The widget's present state decides; the initial checked flag serves only if
                // there is no widget.
                if (inner ? XmToggleButtonGetState(inner) : c->checked)
                    add(c->name, HTMLCopyOrReport(c->value, kControlMessage));
                break;
            case ControlPushButton:
                // Of all buttons only the pressed one is sent; the first test keeps a button
                // without a widget from matching a null `pressed`.
                if (c->widget && c->widget == pressed)
                    add(c->name, HTMLCopyOrReport(c->value, kControlMessage));
                break;
            case ControlPassword:
                // Read from the control, since the field itself contains stars.
                add(c->name,
                    c->password && *c->password ? HTMLCopyOrReport(c->password, kControlMessage) : nullptr);
                break;
            case ControlOptionMenu: {
                // The menu history is the button chosen last; its label is turned into the
                // option's return value.
                Widget shown = nullptr;
                if (c->widget) XtVaGetValues(c->widget, XmNmenuHistory, &shown, nullptr);
                std::string label;
                if (shown) {
                    XmString s = nullptr;
                    XtVaGetValues(shown, XmNlabelString, &s, nullptr);
                    label = TextOf(s);
                    // For a label, XtGetValues hands out a copy that the caller frees, unlike the
                    // list's selected items below.
                    if (s) XmStringFree(s);
                }
                add(c->name,
                    label.empty() ? nullptr : CopyOrNull(OptionReturnValue(label.c_str(), c->returns)));
                break;
            }
            case ControlList: {
                if (!inner) break;
                XmString* selected = nullptr;
                int count = 0;
                XtVaGetValues(inner, XmNselectedItems, &selected, XmNselectedItemCount, &count, nullptr);
                // Built once before the loop, so a large selection does not search the options
                // again for each item.
                const ReturnValues returns(c->returns);
                // Adds one pair with the same name for each selected item; with none selected the
                // list sends nothing.
                for (int i = 0; i < count; ++i) add(c->name, CopyOrNull(returns.of(TextOf(selected[i]))));
                break;
            }
            case ControlJot:
                add(c->name, JotEncodeValue(inner));
                break;
            case ControlHidden:
                // A hidden control without a value sends an empty string, not null.
                add(c->name, HTMLCopyOrReport(c->value ? c->value : "", kControlMessage));
                break;
            default:
                add(c->name, nullptr);
                break;
        }
    }
    const int count = static_cast<int>(names.size());
    if (!count) return 0;
    auto** n = static_cast<char**>(HTMLZeroAllocOrReport(names.size(), sizeof(char*), kControlMessage));
    auto** v = static_cast<char**>(HTMLZeroAllocOrReport(values.size(), sizeof(char*), kControlMessage));
    // If either array is missing, both and all the strings are freed here, and the caller sees an
    // empty result.
    if (!n || !v) {
        std::free(n);
        std::free(v);
        for (char* s : names) std::free(s);
        for (char* s : values) std::free(s);
        return 0;
    }
    // Only the pointers move; from here the strings belong to the arrays.
    std::copy(names.begin(), names.end(), n);
    std::copy(values.begin(), values.end(), v);
    *names_out = n;
    *values_out = v;
    return count;
}

// Submits the form with two extra fields for the click position, both relative to the image.
void SubmitFormByImage(FormRecord* form, XEvent* event, const char* name, int x, int y) {
    if (!form || !form->widget) return;
    char** names = nullptr;
    char** values = nullptr;
    // Only the image's own position is sent: no button of an earlier submission.
    const int count = GatherFormValues(form, nullptr, &names, &values);
    std::vector<char*> n(names, names + count), v(values, values + count);
    // An image named map sends map.x and map.y; without a name the fields are x and y.
    const std::string base = name && *name ? std::string(name) + "." : std::string();
    std::string xn = base + "x", yn = base + "y", xv = std::to_string(x), yv = std::to_string(y);
    // The four added entries point into local strings. They sit in the vectors only, past `count`,
    // so freeing the gathered arrays does not touch them.
    n.push_back(xn.data());
    v.push_back(xv.data());
    n.push_back(yn.data());
    v.push_back(yv.data());
    Report(form, event, n, v);
    FreeStringArray(names, count);
    FreeStringArray(values, count);
}

// Puts the form's controls back to their initial values. Controls without a widget are left alone,
// as nothing of theirs could have been edited.
void ResetForm(FormRecord* form) {
    if (!form || !form->widget) return;
    HTMLWidget hw = OwnerOfPart(form->widget);
    // Held for the whole loop, so that the stars written to a password field do not pass through
    // OnPasswordModify as typing.
    SettingText guard;
    for (FormControl* c = hw->html.form_controls; c; c = c->next) {
        if (!InForm(form, c)) continue;
        Widget inner = InnerWidget(c);
        if (!inner) continue;
        switch (c->type) {
            case ControlText:
                XmTextFieldSetString(inner, const_cast<char*>(c->value ? c->value : ""));
                break;
            case ControlMultiLineText:
                XmTextSetString(inner, const_cast<char*>(c->value ? c->value : ""));
                break;
            case ControlCheckbox:
            case ControlRadio:
                // The last False suppresses the value-changed callback; OnToggleChanged would
                // otherwise act in the middle of the reset.
                XmToggleButtonSetState(inner, c->checked ? True : False, False);
                break;
            case ControlPassword: {
                // The real text must go back together with the stars, or the next submission would
                // still send what was typed.
                DropPassword(c->password);
                if (c->value) c->password = HTMLCopyOrReport(c->value, kControlMessage);
                const std::string shown = Stars(c->value);
                XmTextFieldSetString(inner, const_cast<char*>(shown.c_str()));
                break;
            }
            case ControlOptionMenu:
                // Here value is the initial button, not a string.
                if (c->value)
                    XtVaSetValues(c->widget, XmNmenuHistory, reinterpret_cast<Widget>(c->value), nullptr);
                break;
            case ControlList: {
                EscapedList values(c->value);
                // The list keeps no record of its initial positions, so they are found again by
                // comparing its labels with the stored values.
                SetListSelection(inner, PositionsNamed(ItemLabels(inner), values, values.count));
                break;
            }
            case ControlJot:
                JotErase(AsWidget(hw), inner, c->width, c->height);
                break;
            default:
                break;
        }
    }
}

// The callback data is the HTML widget rather than the form, because form records are replaced
// with the layout while the button may live on.
void HookSubmitButton(HTMLWidget hw, Widget button) {
    XtAddCallback(button, XmNactivateCallback, OnSubmitActivate, reinterpret_cast<XtPointer>(hw));
}

void HookResetButton(HTMLWidget hw, Widget button) {
    XtAddCallback(button, XmNactivateCallback, OnResetActivate, reinterpret_cast<XtPointer>(hw));
}

void OnSubmitActivate(Widget w, XtPointer client, XtPointer call) {
    HTMLWidget hw = HtmlOf(client);
    FormRecord* form = FormOfControl(hw, ControlOfWidget(hw, w));
    if (!form) return;
    // Recorded before the submission, so the callbacks can see which button started it.
    form->button_pressed = w;
    SubmitWith(form, w, EventOf(call));
}

// Activating a text field submits the form only if it is the single text or password field there;
// with two or more it does nothing. Multi-line fields are not counted.
void OnFieldActivate(Widget w, XtPointer client, XtPointer call) {
    HTMLWidget hw = HtmlOf(client);
    FormRecord* form = FormOfControl(hw, ControlOfWidget(hw, w));
    if (!form) return;
    int fields = 0;
    for (FormControl* c = hw->html.form_controls; c; c = c->next)
        if (InForm(form, c) && (c->type == ControlText || c->type == ControlPassword)) ++fields;
    if (fields != 1) return;
    form->button_pressed = w;
    SubmitWith(form, w, EventOf(call));
}

void OnResetActivate(Widget w, XtPointer client, XtPointer) {
    HTMLWidget hw = HtmlOf(client);
    // A button outside any form gives null, which ResetForm ignores.
    ResetForm(FormOfControl(hw, ControlOfWidget(hw, w)));
}

// Keeps a radio group exclusive: the button just set stays on, and the others with the same name
// in the same form go off.
void OnToggleChanged(Widget w, XtPointer client, XtPointer call) {
    HTMLWidget hw = HtmlOf(client);
    auto* data = static_cast<XmToggleButtonCallbackStruct*>(call);
    if (!data) return;
    if (!data->set) {
        // Clicking the button that is already set would turn it off and leave the group empty, so
        // it is set again; the False keeps this from calling back here.
        XmToggleButtonSetState(w, True, False);
        return;
    }
    FormControl* self = ControlOfWidget(hw, w);
    FormRecord* form = FormOfControl(hw, self);
    if (!self || !form || !self->name) return;
    for (FormControl* c = hw->html.form_controls; c; c = c->next) {
        if (c == self || !InForm(form, c) || c->type != ControlRadio || !c->widget || !c->name) continue;
        if (std::strcmp(c->name, self->name) == 0 && XmToggleButtonGetState(c->widget))
            XmToggleButtonSetState(c->widget, False, False);
    }
}

// Keeps the real password in step with the field. The edit is applied to the control's copy first,
// then the new characters are replaced by stars before the field shows them. Refusing the edit
// leaves both as they were.
void OnPasswordModify(Widget w, XtPointer client, XtPointer call) {
    auto* data = static_cast<XmTextVerifyCallbackStruct*>(call);
    if (g_setting_text || !data || data->reason != XmCR_MODIFYING_TEXT_VALUE) return;
    FormControl* c = ControlOfWidget(HtmlOf(client), w);
    if (!c) return;
    std::string real = c->password ? c->password : "";
    const auto len = static_cast<long>(real.size());
    // The positions count characters of the shown stars, one for each byte of the real text;
    // clamping keeps start and end in order and inside it.
    const long start = std::clamp<long>(data->startPos, 0, len);
    const long end = std::clamp<long>(data->endPos, start, len);
    const int n = data->text && data->text->ptr ? data->text->length : 0;
    if (n <= 0) {
        // A deletion brings no text: removing 2 to 4 from "abcdef" leaves "abef".
        if (len > 0) real.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
    } else {
        int max_length = kMaxLength;
        XtVaGetValues(w, XmNmaxLength, &max_length, nullptr);
        if (max_length <= 0) max_length = kMaxLength;
        // Typing over a selection replaces it.
        if (len - (end - start) + n > max_length) {
            explicit_bzero(real.data(), real.size());
            data->doit = False;
            return;
        }
        real.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
        real.insert(static_cast<std::size_t>(start), data->text->ptr, static_cast<std::size_t>(n));
        // Must come after the insertion, which reads the typed characters from this same buffer.
        std::memset(data->text->ptr, '*', static_cast<std::size_t>(n));
    }
    // The new copy is made before the old one is dropped. If that fails, the edit is refused and
    // the stored password still matches the stars.
    char* copy = HTMLCopyOrReport(real, kControlMessage);
    explicit_bzero(real.data(), real.size());
    if (!copy) {
        data->doit = False;
        return;
    }
    DropPassword(c->password);
    c->password = copy;
}
