#include "htmlwidget/xt/HTMLFormDisplay.h"

#include "htmlwidget/xt/HTMLWidget.h"
#include "htmlwidget/core/HTMLForms.h"
#include "htmlwidget/core/HTMLImages.h"
#include "htmlwidget/xt/HTMLJot.h"
#include "htmlwidget/core/HTMLMemory.h"
#include "htmlwidget/xt/HTMLWidgetP.h"
#include "htmlwidget/core/HTMLParse.h"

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
constexpr int kMaxLength = 1000000;
constexpr int kMaxVisibleItems = 1000;

// Set while the widget itself changes a field's text, so that the password
// check leaves the real text alone.
bool g_setting_text = false;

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
    int number() const { return text ? std::atoi(text) : 0; }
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
    const char* at(int i) const { return i < count && items ? items[i] : nullptr; }
};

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

std::string TextOf(XmString s) {
    char* text = nullptr;
    if (!s || !XmStringGetLtoR(s, const_cast<char*>(XmFONTLIST_DEFAULT_TAG), &text) || !text) return "";
    std::string copy = text;
    XtFree(text);
    return copy;
}

// The most bytes a text field, a list item or a label is given: Motif draws a
// field's line whole in one request, which an X server refuses when it is much
// longer, and keeps a compound string's length in 15 bits. A longer value or
// label is shown cut and kept whole in the record.
constexpr std::size_t kShownLineLimit = 16384;

std::string ShownLine(std::string_view text) { return std::string(text.substr(0, kShownLineLimit)); }

// The positions, from 1, of the items whose shown label is that of one of
// `wanted`: the selection of a list is set by position, since the list's own
// matching of selected items compares every item with every one of them.
std::vector<int> PositionsNamed(const std::vector<std::string>& labels, const EscapedList& wanted,
                                int count) {
    std::unordered_set<std::string_view> names;
    for (int i = 0; i < std::min(count, wanted.count); ++i)
        names.insert(std::string_view(wanted.at(i) ? wanted.at(i) : "").substr(0, kShownLineLimit));
    std::vector<int> positions;
    if (names.empty()) return positions;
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
    for (int p : positions)
        if (p >= 1 && p <= count) items[p - 1]->selected = items[p - 1]->last_selected = True;
    XmListUpdateSelectedList(list);
    if (XtIsRealized(list)) XClearArea(XtDisplay(list), XtWindow(list), 0, 0, 0, 0, True);
}

// The labels of a list's items.
std::vector<std::string> ItemLabels(Widget list) {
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
    explicit ReturnValues(char** pairs) {
        for (char** p = pairs; p && *p; p += 2) values_.emplace(*p, p[1]);
    }
    std::string of(const std::string& label) const {
        const auto it = values_.find(label);
        return it == values_.end() ? label : std::string(it->second);
    }

private:
    std::unordered_map<std::string_view, const char*> values_;
};

std::string FieldText(Widget w, bool multi_line) {
    char* text = multi_line ? XmTextGetString(w) : XmTextFieldGetString(w);
    std::string copy = text ? text : "";
    XtFree(text);
    return copy;
}

// What a text control holds: its widget's text, or the whole of what it was
// given (its state or value) while the widget shows that cut and untouched.
std::string TextHeld(const FormControl* c, Widget inner) {
    std::string text = FieldText(inner, c->type == ControlMultiLineText);
    if (c->type != ControlText) return text;
    const char* given = c->state ? c->state : c->value;
    if (given && std::strlen(given) > kShownLineLimit && text == ShownLine(given)) return given;
    return text;
}

std::string WidgetName(const char* name) { return std::string(name ? name : "").substr(0, 99); }

std::string Stars(const char* text) { return std::string(text ? std::strlen(text) : 0, '*'); }

// Wipes and frees a password text.
void DropPassword(char*& password) {
    if (!password) return;
    explicit_bzero(password, std::strlen(password));
    std::free(password);
    password = nullptr;
}

// A password field's real text back to its value.
void ResetPassword(FormControl* c) {
    DropPassword(c->password);
    if (c->value) c->password = HTMLCopyOrReport(c->value, kControlMessage);
}

struct Made {
    Widget widget = nullptr;  // outermost
    char* value = nullptr;
    char** returns = nullptr;
    int checked = 0;
};

Widget NewChild(const char* name, WidgetClass cls, Widget parent, int x, int y, std::vector<Arg> args) {
    args.push_back(Arg{XmNx, static_cast<XtArgVal>(x)});
    args.push_back(Arg{XmNy, static_cast<XtArgVal>(y)});
    Widget w =
        XtCreateWidget(const_cast<char*>(name), cls, parent, args.data(), static_cast<Cardinal>(args.size()));
    return w;
}

// Controls are managed unmapped: they are mapped when their element is drawn.
void ManageUnmapped(Widget w) {
    XtSetMappedWhenManaged(w, False);
    XtManageChild(w);
}

Widget MakeTextField(HTMLWidget hw, const std::string& name, int x, int y, const ControlShape& shape,
                     const std::string& shown) {
    const bool password = shape.type == ControlPassword;
    std::vector<Arg> args;
    if (shape.columns >= 1) args.push_back(Arg{XmNcolumns, static_cast<XtArgVal>(shape.columns)});
    if (shape.max_length >= 1) args.push_back(Arg{XmNmaxLength, static_cast<XtArgVal>(shape.max_length)});
    Widget w = NewChild(name.c_str(), xmTextFieldWidgetClass, hw->html.view, x, y, args);
    if (!shown.empty()) {
        SettingText guard;
        XmTextFieldSetString(w, const_cast<char*>(ShownLine(shown).c_str()));
    }
    XtAddCallback(w, XmNactivateCallback, OnFieldActivate, reinterpret_cast<XtPointer>(hw));
    if (password)
        XtAddCallback(w, XmNmodifyVerifyCallback, OnPasswordModify, reinterpret_cast<XtPointer>(hw));
    return w;
}

Widget MakeMultiLine(HTMLWidget hw, const std::string& name, int x, int y, const ControlShape& shape,
                     const char* shown) {
    Widget scroll = NewChild("Scroll", xmScrolledWindowWidgetClass, hw->html.view, x, y,
                             {Arg{XmNscrollingPolicy, XmAPPLICATION_DEFINED},
                              Arg{XmNvisualPolicy, XmVARIABLE}, Arg{XmNscrollBarDisplayPolicy, XmSTATIC}});
    std::vector<Arg> args{Arg{XmNeditMode, XmMULTI_LINE_EDIT}};
    if (shape.columns >= 1) args.push_back(Arg{XmNcolumns, static_cast<XtArgVal>(shape.columns)});
    if (shape.rows >= 1) args.push_back(Arg{XmNrows, static_cast<XtArgVal>(shape.rows)});
    Widget text = XtCreateWidget(const_cast<char*>(name.c_str()), xmTextWidgetClass, scroll, args.data(),
                                 static_cast<Cardinal>(args.size()));
    if (shown) {
        SettingText guard;
        XmTextSetString(text, const_cast<char*>(shown));
    }
    XtManageChild(text);
    return scroll;
}

void MakeSelect(HTMLWidget hw, const char* mark, const std::string& name, int x, int y, int& type,
                Made& made) {
    Attribute hint(mark, "hint"), size(mark, "size"), multiple(mark, "multiple");
    Attribute options_text(mark, "options"), returns_text(mark, "returns"), value_text(mark, "value");
    int kind = ControlOptionMenu;
    if (hint.present() && NoCaseEqual(hint.text, "list"))
        kind = ControlList;
    else if (hint.present() && NoCaseEqual(hint.text, "menu"))
        kind = ControlOptionMenu;
    else if (size.number() > 1 || multiple.present())
        kind = ControlList;
    EscapedList options(options_text.text), returns(returns_text.text), values(value_text.text);
    if (options.count > kMaxMenuOptions) kind = ControlList;
    type = kind;
    // The labels as the items show them. A cut label sends its whole text (or
    // its own value) through a return pair of the label it shows.
    std::vector<std::string> shown(static_cast<std::size_t>(options.count));
    std::vector<char*> shown_labels(shown.size()), padded(shown.size(), nullptr);
    for (int i = 0; i < options.count; ++i) {
        const char* label = options.at(i) ? options.at(i) : "";
        shown[i] = ShownLine(label);
        shown_labels[i] = shown[i].data();
        padded[i] = i < returns.count ? returns.items[i] : nullptr;
        if (!(padded[i] && *padded[i]) && shown[i] != label) padded[i] = options.items[i];
    }
    made.returns = BuildOptionReturns(shown_labels.data(), padded.data(), options.count);
    if (kind == ControlOptionMenu) {
        Widget pulldown = XmCreatePulldownMenu(hw->html.view, const_cast<char*>(name.c_str()), nullptr, 0);
        Widget initial = nullptr;
        // The buttons are managed together: the menu lays out its children
        // each time one is managed.
        std::vector<Widget> buttons;
        buttons.reserve(static_cast<std::size_t>(options.count));
        for (int i = 0; i < options.count; ++i) {
            XmStringOwner label(shown_labels[i]);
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
        made.value = reinterpret_cast<char*>(initial);
        return;
    }
    int visible = size.present() && size.number() > 0 ? size.number() : 5;
    visible = std::clamp(std::min(visible, options.count), 1, kMaxVisibleItems);
    Widget scroll = NewChild("Scroll", xmScrolledWindowWidgetClass, hw->html.view, x, y,
                             {Arg{XmNscrollingPolicy, XmAPPLICATION_DEFINED},
                              Arg{XmNvisualPolicy, XmVARIABLE}, Arg{XmNscrollBarDisplayPolicy, XmSTATIC}});
    std::vector<XmString> items;
    items.reserve(shown_labels.size());
    for (char* label : shown_labels) items.push_back(XmStringCreateLocalized(label));
    std::vector<int> selected = PositionsNamed(shown, values, multiple.present() ? values.count : 1);
    std::vector<Arg> args{
        Arg{XmNitems, reinterpret_cast<XtArgVal>(items.data())},
        Arg{XmNitemCount, static_cast<XtArgVal>(items.size())},
        Arg{XmNvisibleItemCount, static_cast<XtArgVal>(visible)},
        Arg{XmNselectionPolicy,
            static_cast<XtArgVal>(multiple.present() ? XmEXTENDED_SELECT : XmBROWSE_SELECT)},
    };
    Widget list = XtCreateWidget(const_cast<char*>(name.c_str()), xmListWidgetClass, scroll, args.data(),
                                 static_cast<Cardinal>(args.size()));
    SetListSelection(list, selected);
    XtManageChild(list);
    for (XmString s : items) XmStringFree(s);
    made.widget = scroll;
    if (!multiple.present() && values.count > 1)
        made.value = HTMLCopyOrReport(values.at(0), kControlMessage);
    else
        made.value = value_text.take();
}

void MakeJot(HTMLWidget hw, const char* mark, const std::string& name, int x, int y, Made& made) {
    Attribute size(mark, "size");
    int width = 200, height = 50;
    if (size.present()) {
        EscapedList sides(size.text);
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
    XtVaSetValues(frame, XmNwidth, static_cast<Dimension>(width + 2 * (shadow + margin_width)), XmNheight,
                  static_cast<Dimension>(height + 2 * (shadow + margin_height)), nullptr);
    Arg args[] = {{XmNwidth, static_cast<XtArgVal>(width)}, {XmNheight, static_cast<XtArgVal>(height)}};
    Widget area = XtCreateWidget(const_cast<char*>(name.c_str()), xmDrawingAreaWidgetClass, frame, args, 2);
    XtManageChild(area);
    if (JotRegister(area, width, height)) {
        const XtPointer client = reinterpret_cast<XtPointer>(hw);
        XtAddEventHandler(area, ExposureMask, False, JotOnExpose, client);
        XtAddEventHandler(area, ButtonPressMask, False, JotOnPress, client);
        XtAddEventHandler(area, ButtonMotionMask, False, JotOnMotion, client);
        XtAddEventHandler(area, ButtonReleaseMask, False, JotOnRelease, client);
    }
    XtVaSetValues(frame, XmNuserData, area, nullptr);
    made.widget = frame;
    made.value = MarkAttributeValue(mark, "input", "value");
}

// The widget whose text a control of `type` holds, inside its outermost widget.
Widget InnerOf(Widget outer, int type) {
    if (!outer) return nullptr;
    if (type == ControlMultiLineText || type == ControlList) {
        Widget work = nullptr;
        XtVaGetValues(outer, XmNworkWindow, &work, nullptr);
        if (work) return work;
        WidgetList children = nullptr;
        Cardinal count = 0;
        XtVaGetValues(outer, XmNchildren, &children, XmNnumChildren, &count, nullptr);
        for (Cardinal i = 0; i < count; ++i)
            if (XmIsText(children[i]) || XmIsList(children[i])) return children[i];
        return nullptr;
    }
    if (type == ControlJot) {
        Widget area = nullptr;
        XtVaGetValues(outer, XmNuserData, &area, nullptr);
        return area;
    }
    return outer;
}

Widget InnerWidget(const FormControl* c) { return InnerOf(c->widget, c->type); }

// The first font of the text of a control of `type` made as `outer`.
const HTMLFont* FontOfControlWidget(HTMLWidget hw, Widget outer, int type) {
    Widget w = type == ControlOptionMenu ? XmOptionButtonGadget(outer) : InnerOf(outer, type);
    if (!w) return nullptr;
    XmFontList fonts = nullptr;
    XtVaGetValues(w, XmNfontList, &fonts, nullptr);
    if (!fonts) return nullptr;
    XmFontContext context = nullptr;
    if (!XmFontListInitFontContext(&context, fonts)) return nullptr;
    XmStringCharSet charset = nullptr;
    XFontStruct* font = nullptr;
    const Boolean found = XmFontListGetNextFont(context, &charset, &font);
    XtFree(charset);
    XmFontListFreeFontContext(context);
    if (!found || !font) return nullptr;
    auto& adapters = hw->display.state->control_fonts;
    for (auto& a : adapters)
        if (a->font() == font) return a.get();
    return HTMLReportingAllocation<const HTMLFont*>(kControlMessage, nullptr, [&]() -> const HTMLFont* {
        adapters.push_back(std::make_unique<HTMLXFont>(font));
        return adapters.back().get();
    });
}

// A control made on a View that is not shown yet has not been sized by its
// children (a scrolled window, a frame, an option menu): it takes the size it
// asks for.
void FitToPreferred(Widget w, Dimension& width, Dimension& height) {
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    XtWidgetGeometry preferred{};
    XtQueryGeometry(w, nullptr, &preferred);
    Dimension want_width = width, want_height = height;
    if ((preferred.request_mode & CWWidth) && preferred.width > want_width) want_width = preferred.width;
    if ((preferred.request_mode & CWHeight) && preferred.height > want_height) want_height = preferred.height;
    if (want_width != width || want_height != height) {
        width = want_width;
        height = want_height;
        XtResizeWidget(w, width, height, w->core.border_width);
    }
}

// ------------------------------------------------ controls made when shown
//
// Text fields, toggles and push buttons get their widget only when they come
// into view and lose it again when they go far out of it, so that a page may
// hold any number of them and a scroll moves only the few near the View. What
// the user did to such a control while it had no widget lives in its record
// (`state`, the real text of a password field, `checked`); the size the layout
// needs is measured once for every look (`ControlShape`).

bool MadeWhenShown(int type) {
    return type == ControlText || type == ControlPassword || type == ControlMultiLineText ||
           type == ControlCheckbox || type == ControlRadio || type == ControlPushButton;
}

// The look the mark gives a control of `type` (from TYPE), and a key equal for
// controls that look alike.
ControlShape ReadShape(const char* mark, int type, std::string& key) {
    ControlShape shape;
    shape.type = type;
    const auto whole = [](const char* text) { return text ? std::atoi(text) : 0; };
    switch (type) {
        case ControlText: {
            Attribute size(mark, "size"), max_length(mark, "maxlength");
            EscapedList sides(size.text);
            if (sides.count >= 2) {
                shape.type = ControlMultiLineText;
                shape.columns = whole(sides.at(0));
                shape.rows = whole(sides.at(1));
            } else {
                shape.columns = sides.count == 1 ? whole(sides.at(0)) : 0;
                shape.max_length = max_length.number();
            }
            break;
        }
        case ControlPassword: {
            Attribute size(mark, "size"), max_length(mark, "maxlength");
            shape.columns = size.number();
            shape.max_length = max_length.number();
            break;
        }
        case ControlMultiLineText: {
            Attribute size(mark, "size"), rows(mark, "rows"), cols(mark, "cols");
            shape.columns = cols.number();
            shape.rows = rows.number();
            if (size.present()) {
                EscapedList sides(size.text);
                shape.columns = sides.count >= 1 ? whole(sides.at(0)) : 0;
                shape.rows = sides.count >= 2 ? whole(sides.at(1)) : 0;
            }
            break;
        }
        case ControlPushButton: {
            Attribute type_name(mark, "type");
            shape.submit = NoCaseEqual(type_name.text, "submit");
            shape.reset = NoCaseEqual(type_name.text, "reset");
            break;
        }
        default:
            break;
    }
    shape.columns = std::clamp(shape.columns, 0, kMaxColumns);
    shape.rows = std::clamp(shape.rows, 0, kMaxRows);
    shape.max_length = std::clamp(shape.max_length, 0, kMaxLength);
    key = std::to_string(shape.type) + ' ' + std::to_string(shape.columns) + ' ' +
          std::to_string(shape.rows) + ' ' + std::to_string(shape.max_length) + (shape.submit ? " s" : "") +
          (shape.reset ? " r" : "");
    return shape;
}

// The View position of a control, kept inside what a widget position holds:
// far-away controls stay far away, not wrapped.
Position ViewX(HTMLWidget hw, const FormControl* c) {
    return static_cast<Position>(std::clamp(c->x - hw->html.scroll_x, -30000, 30000));
}
Position ViewY(HTMLWidget hw, const FormControl* c) {
    return static_cast<Position>(std::clamp(c->y - hw->html.scroll_y, -30000, 30000));
}

bool ToggleSet(const FormControl* c) { return c->state ? c->state[0] == '1' : c->checked; }

void SetState(FormControl* c, const char* state) {
    std::free(c->state);
    c->state = state ? HTMLCopyOrReport(state, kControlMessage) : nullptr;
}

// The text a text control shows or would show.
std::string ShownText(const FormControl* c) {
    if (c->type == ControlPassword) return Stars(c->password);
    return c->state ? c->state : c->value ? c->value : "";
}

// Makes the widget of a control made when shown at View position x, y, as its
// record says (unmapped, managed).
Widget MakeShownWidget(HTMLWidget hw, const FormControl* c, const ControlShape& shape, int x, int y) {
    const std::string name = WidgetName(c->name);
    Widget w = nullptr;
    switch (shape.type) {
        case ControlText:
        case ControlPassword:
            w = MakeTextField(hw, name, x, y, shape, ShownText(c));
            break;
        case ControlMultiLineText: {
            const std::string shown = ShownText(c);
            w = MakeMultiLine(hw, name, x, y, shape, c->state || c->value ? shown.c_str() : nullptr);
            break;
        }
        case ControlCheckbox:
        case ControlRadio: {
            XmStringOwner empty("");
            std::vector<Arg> args{Arg{XmNlabelString, reinterpret_cast<XtArgVal>(empty.s)},
                                  Arg{XmNset, static_cast<XtArgVal>(ToggleSet(c) ? True : False)}};
            if (shape.type == ControlRadio) args.push_back(Arg{XmNindicatorType, XmONE_OF_MANY});
            w = NewChild(name.c_str(), xmToggleButtonWidgetClass, hw->html.view, x, y, args);
            if (shape.type == ControlRadio)
                XtAddCallback(w, XmNvalueChangedCallback, OnToggleChanged, reinterpret_cast<XtPointer>(hw));
            break;
        }
        case ControlPushButton: {
            // A button without a value keeps the toolkit's label, its name.
            std::vector<Arg> args;
            XmStringOwner label(ShownLine(c->value ? c->value : "").c_str());
            if (c->value) args.push_back(Arg{XmNlabelString, reinterpret_cast<XtArgVal>(label.s)});
            w = NewChild(name.c_str(), xmPushButtonWidgetClass, hw->html.view, x, y, args);
            if (shape.submit) HookSubmitButton(hw, w);
            if (shape.reset) HookResetButton(hw, w);
            break;
        }
        default:
            return nullptr;
    }
    ManageUnmapped(w);
    return w;
}

// The record of a control made when shown, with the size and font of its look;
// the first control of a look is made once to measure them.
FormControl* AppendShownControl(HTMLWidget hw, const char* mark, int type, int x, int y, int id,
                                FormRecord* form) {
    std::string key;
    const ControlShape shape = ReadShape(mark, type, key);
    FormControl* c = AppendMarkControl(&hw->html, mark, id, x, y, form);
    if (!c) return nullptr;
    c->type = shape.type;
    // A button's label is its value, or without one its name.
    if (shape.type == ControlPushButton)
        key += c->value ? "\n=" + std::string(c->value) : "\n" + WidgetName(c->name);
    auto& shapes = hw->display.state->control_shapes;
    auto found = shapes.find(key);
    if (found == shapes.end()) {
        ControlShape measured = shape;
        Widget w = MakeShownWidget(hw, c, shape, 0, 0);
        Dimension width = 0, height = 0;
        FitToPreferred(w, width, height);
        measured.width = width;
        measured.height = height;
        measured.font = FontOfControlWidget(hw, w, shape.type);
        XtDestroyWidget(w);
        found = HTMLReportingAllocation<decltype(found)>(kControlMessage, shapes.end(),
                                                         [&] { return shapes.emplace(key, measured).first; });
        if (found == shapes.end()) return c;
    }
    c->shape = &found->second;
    c->width = found->second.width;
    c->height = found->second.height;
    return c;
}

// Keeps what the user did to a control made when shown in its record.
void SaveState(FormControl* c) {
    Widget inner = InnerWidget(c);
    if (!inner) return;
    switch (c->type) {
        case ControlText:
        case ControlMultiLineText:
            SetState(c, TextHeld(c, inner).c_str());
            break;
        case ControlCheckbox:
        case ControlRadio:
            SetState(c, XmToggleButtonGetState(inner) ? "1" : "0");
            break;
        default:
            break;
    }
}

// ------------------------------------------------ SELECTs made when needed
//
// A SELECT gets its widget when it is first drawn or when its form is
// gathered; until then its record keeps its mark (in `state`). Its size comes
// from a stand-in made once for every look: the same kind of control with as
// many items as show, each the widest of its options.

bool IsSelect(int type) { return type == ControlOptionMenu || type == ControlList; }

// What a stand-in mark may carry of an attribute value: no double quote.
std::string Unquoted(const char* text) {
    std::string out = text ? text : "";
    std::erase(out, '"');
    return out;
}

// Makes the SELECT of `mark` with MakeSelect, sizes it, reads its font and
// destroys it again.
ControlShape MeasureSelect(HTMLWidget hw, const std::string& mark) {
    Made made;
    int type = ControlOptionMenu;
    MakeSelect(hw, mark.c_str(), "", 0, 0, type, made);
    ControlShape shape;
    shape.type = type;
    if (!made.widget) return shape;
    ManageUnmapped(made.widget);
    Dimension width = 0, height = 0;
    FitToPreferred(made.widget, width, height);
    shape.width = width;
    shape.height = height;
    shape.font = FontOfControlWidget(hw, made.widget, type);
    FormControl stand_in{};
    stand_in.widget = made.widget;
    stand_in.type = type;
    DestroyFormControlWidget(&stand_in);
    if (type == ControlList) std::free(made.value);
    FreeOptionReturns(made.returns);
    return shape;
}

// The record of a SELECT whose widget is made when needed, with the size, font
// and kind of its look.
FormControl* AppendDeferredSelect(HTMLWidget hw, const char* mark, int x, int y, int id, FormRecord* form) {
    Attribute name(mark, "name"), hint(mark, "hint"), size(mark, "size"), multiple(mark, "multiple");
    Attribute options_text(mark, "options");
    EscapedList options(options_text.text);
    auto& state = *hw->display.state;
    // Options are compared in the font of an option menu's button.
    if (!state.select_font) state.select_font = MeasureSelect(hw, "input type=select options=\"x\"").font;
    int widest = -1, widest_width = -1;
    for (int i = 0; i < options.count; ++i) {
        const char* label = options.at(i) ? options.at(i) : "";
        const int w = state.select_font ? state.select_font->textWidth(label, std::strlen(label))
                                        : static_cast<int>(std::strlen(label));
        if (w > widest_width) {
            widest = i;
            widest_width = w;
        }
    }
    // As many items as show, and one more when there are more (a list then has
    // its scroll bar).
    const int shown =
        std::min(options.count, std::clamp(size.number() > 0 ? size.number() : 5, 1, kMaxVisibleItems));
    const int items_count = shown + (options.count > shown ? 1 : 0);
    std::string look = "input type=select";
    // More options than an option menu holds make a list whatever the hint.
    if (options.count > kMaxMenuOptions)
        look += " hint=\"list\"";
    else if (hint.present())
        look += " hint=\"" + Unquoted(hint.text) + "\"";
    if (size.present()) look += " size=\"" + Unquoted(size.text) + "\"";
    if (multiple.present()) look += " multiple";
    const std::string key = look + ' ' + std::to_string(items_count) + ' ' + std::to_string(widest_width);
    auto& shapes = state.control_shapes;
    auto found = shapes.find(key);
    if (found == shapes.end()) {
        std::vector<char*> items(static_cast<std::size_t>(items_count),
                                 items_count ? options.items[widest] : nullptr);
        char* joined = JoinEscapedList(items.data(), items_count);
        look += " options=\"" + std::string(joined ? joined : "") + "\"";
        std::free(joined);
        const ControlShape measured = MeasureSelect(hw, look);
        found = HTMLReportingAllocation<decltype(found)>(kControlMessage, shapes.end(),
                                                         [&] { return shapes.emplace(key, measured).first; });
        if (found == shapes.end()) return nullptr;
    }
    const ControlShape& shape = found->second;
    FormControl* c = AppendFormControl(&hw->html, form, nullptr, shape.type, id, x, y, shape.width,
                                       shape.height, name.take(), nullptr, nullptr, 0);
    if (!c) return nullptr;
    c->shape = &shape;
    c->state = HTMLCopyOrReport(mark, kControlMessage);
    return c;
}

// Makes the widget of a control that has none yet, unmapped, where the View
// shows it; false when it has none and gets none.
bool MakeControlWidget(HTMLWidget hw, FormControl* c) {
    if (c->widget) return true;
    if (!c->shape) return false;
    if (IsSelect(c->type)) {
        if (!c->state) return false;
        Made made;
        int type = c->type;
        MakeSelect(hw, c->state, WidgetName(c->name), ViewX(hw, c), ViewY(hw, c), type, made);
        if (!made.widget) return false;
        ManageUnmapped(made.widget);
        c->widget = made.widget;
        c->value = made.value;
        c->returns = made.returns;
    } else {
        c->widget = MakeShownWidget(hw, c, *c->shape, ViewX(hw, c), ViewY(hw, c));
        if (!c->widget) return false;
    }
    // The size the layout made room for.
    XtResizeWidget(c->widget, static_cast<Dimension>(std::max(c->width, 1)),
                   static_cast<Dimension>(std::max(c->height, 1)), c->widget->core.border_width);
    SetState(c, nullptr);
    return true;
}

HTMLWidget HtmlOf(XtPointer client) { return reinterpret_cast<HTMLWidget>(client); }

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

bool InForm(const FormRecord* form, const FormControl* c) {
    return c->id > form->start && (form->end == -1 || c->id <= form->end);
}

char* CopyOrNull(const std::string& text) {
    return text.empty() ? nullptr : HTMLCopyOrReport(text, kControlMessage);
}

void Report(FormRecord* form, XEvent* event, std::vector<char*>& names, std::vector<char*>& values) {
    HTMLWidget hw = OwnerOfPart(form->widget);
    FormSubmitData data{event,         form->action,    form->method,
                        form->enctype, form->encentity, static_cast<int>(names.size()),
                        names.data(),  values.data()};
    XtCallCallbackList(AsWidget(hw), hw->html.submitFormCallback, &data);
}

void SubmitWith(FormRecord* form, Widget pressed, XEvent* event) {
    char** names = nullptr;
    char** values = nullptr;
    const int count = GatherFormValues(form, pressed, &names, &values);
    std::vector<char*> n(names, names + count), v(values, values + count);
    Report(form, event, n, v);
    FreeStringArray(names, count);
    FreeStringArray(values, count);
}

XEvent* EventOf(XtPointer call) { return call ? static_cast<XmAnyCallbackStruct*>(call)->event : nullptr; }

}  // namespace

FormControl* MakeMotifFormControl(HTMLPart* part, const char* mark, int x, int y, int id, FormRecord* form) {
    HTMLWidget hw = OwnerOfPart(part);
    Attribute name(mark, "name"), type_name(mark, "type");
    int type = FormControlTypeOfName(type_name.text);
    if (MadeWhenShown(type)) return AppendShownControl(hw, mark, type, x, y, id, form);
    const std::string widget_name = WidgetName(name.text);
    Made made;
    if (type == ControlOptionMenu) return AppendDeferredSelect(hw, mark, x, y, id, form);
    if (type == ControlJot) MakeJot(hw, mark, widget_name, x, y, made);
    Dimension width = 0, height = 0;
    if (made.widget) {
        ManageUnmapped(made.widget);
        FitToPreferred(made.widget, width, height);
    }
    FormControl* control = AppendFormControl(part, form, made.widget, type, id, x, y, width, height,
                                             name.take(), made.value, made.returns, made.checked);
    if (!control && made.widget) XtDestroyWidget(made.widget);
    return control;
}

const HTMLFont* MotifFormControlFont(HTMLPart* part, FormControl* control) {
    if (!control || control->type == ControlHidden) return nullptr;
    if (!control->widget) return control->shape ? control->shape->font : nullptr;
    return FontOfControlWidget(OwnerOfPart(part), control->widget, control->type);
}

void DrawFormControl(HTMLWidget hw, LayoutElement* e) {
    FormControl* c = e->control;
    if (!c || c->mapped) return;
    if (!MakeControlWidget(hw, c)) return;
    // An unmapped control is not moved while the View scrolls.
    XtMoveWidget(c->widget, ViewX(hw, c), ViewY(hw, c));
    c->mapped = 1;
    XtSetMappedWhenManaged(c->widget, True);
}

void DestroyFormControlWidget(FormControl* c) {
    if (!c->widget) return;
    // An option menu's pulldown is a sibling of its own.
    Widget pulldown = nullptr;
    if (c->type == ControlOptionMenu) XtVaGetValues(c->widget, XmNsubMenuId, &pulldown, nullptr);
    XtMoveWidget(c->widget, -1000, -1000);
    XtDestroyWidget(c->widget);
    if (pulldown) XtDestroyWidget(pulldown);
    if (c->type == ControlOptionMenu) c->value = nullptr;  // one of the pulldown's buttons
    c->widget = nullptr;
    c->mapped = 0;
}

void PlaceFormControls(HTMLWidget hw) {
    // Near the View: within one View's size of it on every side.
    const int w = hw->html.view_width, h = hw->html.view_height;
    const int left = hw->html.scroll_x - w, right = hw->html.scroll_x + 2 * w;
    const int top = hw->html.scroll_y - h, bottom = hw->html.scroll_y + 2 * h;
    for (FormControl* c = hw->html.form_controls; c; c = c->next) {
        if (!c->widget || !c->mapped) continue;
        if (c->x + c->width >= left && c->x <= right && c->y + c->height >= top && c->y <= bottom) {
            XtMoveWidget(c->widget, ViewX(hw, c), ViewY(hw, c));
            continue;
        }
        // Far from the View: drawn again when it comes back.
        c->mapped = 0;
        XtSetMappedWhenManaged(c->widget, False);
        if (c->shape && MadeWhenShown(c->type)) {
            SaveState(c);
            DestroyFormControlWidget(c);
        }
    }
}

void UnmapFormControls(HTMLWidget hw) {
    Widget w = reinterpret_cast<Widget>(hw);
    if (!hw->html.form_controls) return;
    Display* display = XtDisplay(w);
    XtAppContext app = XtWidgetToApplicationContext(w);
    while (XtAppPending(app) & XtIMXEvent) {
        XEvent event;
        if (!XCheckMaskEvent(display, ExposureMask, &event)) break;
        XtDispatchEvent(&event);
    }
    for (FormControl* c = hw->html.form_controls; c; c = c->next) {
        if (c->widget && c->mapped) {
            c->mapped = 0;
            XtSetMappedWhenManaged(c->widget, False);
        }
    }
    XSync(display, False);
    if (XtIsRealized(hw->html.view)) {
        XEvent event;
        while (XCheckTypedWindowEvent(display, XtWindow(hw->html.view), Expose, &event)) {
        }
    }
}

int GatherFormValues(FormRecord* form, Widget pressed, char*** names_out, char*** values_out) {
    *names_out = *values_out = nullptr;
    if (!form || !form->widget) return 0;
    HTMLWidget hw = OwnerOfPart(form->widget);
    std::vector<char*> names, values;
    const auto add = [&](const char* name, char* value) {
        names.push_back(HTMLCopyOrReport(name, kControlMessage));
        values.push_back(value);
    };
    for (FormControl* c = hw->html.form_controls; c; c = c->next) {
        if (!InForm(form, c) || !c->name) continue;
        if (IsSelect(c->type)) MakeControlWidget(hw, c);
        Widget inner = InnerWidget(c);
        switch (c->type) {
            case ControlText:
            case ControlMultiLineText:
                add(c->name, CopyOrNull(inner ? TextHeld(c, inner) : ShownText(c)));
                break;
            case ControlCheckbox:
            case ControlRadio:
                if (inner ? XmToggleButtonGetState(inner) : ToggleSet(c))
                    add(c->name, HTMLCopyOrReport(c->value, kControlMessage));
                break;
            case ControlPushButton:
                if (c->widget && c->widget == pressed)
                    add(c->name, HTMLCopyOrReport(c->value, kControlMessage));
                break;
            case ControlPassword:
                add(c->name,
                    c->password && *c->password ? HTMLCopyOrReport(c->password, kControlMessage) : nullptr);
                break;
            case ControlOptionMenu: {
                Widget shown = nullptr;
                if (c->widget) XtVaGetValues(c->widget, XmNmenuHistory, &shown, nullptr);
                std::string label;
                if (shown) {
                    XmString s = nullptr;
                    XtVaGetValues(shown, XmNlabelString, &s, nullptr);
                    label = TextOf(s);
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
                const ReturnValues returns(c->returns);
                for (int i = 0; i < count; ++i) add(c->name, CopyOrNull(returns.of(TextOf(selected[i]))));
                break;
            }
            case ControlJot:
                add(c->name, JotEncodeValue(inner));
                break;
            case ControlHidden:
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
    if (!n || !v) {
        std::free(n);
        std::free(v);
        for (char* s : names) std::free(s);
        for (char* s : values) std::free(s);
        return 0;
    }
    std::copy(names.begin(), names.end(), n);
    std::copy(values.begin(), values.end(), v);
    *names_out = n;
    *values_out = v;
    return count;
}

void SubmitFormByImage(FormRecord* form, XEvent* event, const char* name, int x, int y) {
    if (!form || !form->widget) return;
    char** names = nullptr;
    char** values = nullptr;
    // Only the image's own position is sent: no button of an earlier submission.
    const int count = GatherFormValues(form, nullptr, &names, &values);
    std::vector<char*> n(names, names + count), v(values, values + count);
    const std::string base = name && *name ? std::string(name) + "." : std::string();
    std::string xn = base + "x", yn = base + "y", xv = std::to_string(x), yv = std::to_string(y);
    n.push_back(xn.data());
    v.push_back(xv.data());
    n.push_back(yn.data());
    v.push_back(yv.data());
    Report(form, event, n, v);
    FreeStringArray(names, count);
    FreeStringArray(values, count);
}

void ResetForm(FormRecord* form) {
    if (!form || !form->widget) return;
    HTMLWidget hw = OwnerOfPart(form->widget);
    SettingText guard;
    for (FormControl* c = hw->html.form_controls; c; c = c->next) {
        if (!InForm(form, c)) continue;
        Widget inner = InnerWidget(c);
        if (!inner) {
            // Without a widget a control shows what its record says; a SELECT
            // not made yet is as the document gave it.
            if (IsSelect(c->type)) continue;
            SetState(c, nullptr);
            if (c->type == ControlPassword) ResetPassword(c);
            continue;
        }
        switch (c->type) {
            case ControlText:
                XmTextFieldSetString(inner, const_cast<char*>(ShownLine(c->value ? c->value : "").c_str()));
                break;
            case ControlMultiLineText:
                XmTextSetString(inner, const_cast<char*>(c->value ? c->value : ""));
                break;
            case ControlCheckbox:
            case ControlRadio:
                XmToggleButtonSetState(inner, c->checked ? True : False, False);
                break;
            case ControlPassword: {
                ResetPassword(c);
                const std::string shown = ShownLine(Stars(c->value));
                XmTextFieldSetString(inner, const_cast<char*>(shown.c_str()));
                break;
            }
            case ControlOptionMenu:
                if (c->value)
                    XtVaSetValues(c->widget, XmNmenuHistory, reinterpret_cast<Widget>(c->value), nullptr);
                break;
            case ControlList: {
                EscapedList values(c->value);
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
    form->button_pressed = w;
    SubmitWith(form, w, EventOf(call));
}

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
    ResetForm(FormOfControl(hw, ControlOfWidget(hw, w)));
}

void OnToggleChanged(Widget w, XtPointer client, XtPointer call) {
    HTMLWidget hw = HtmlOf(client);
    auto* data = static_cast<XmToggleButtonCallbackStruct*>(call);
    if (!data) return;
    if (!data->set) {
        XmToggleButtonSetState(w, True, False);
        return;
    }
    FormControl* self = ControlOfWidget(hw, w);
    FormRecord* form = FormOfControl(hw, self);
    if (!self || !form || !self->name) return;
    for (FormControl* c = hw->html.form_controls; c; c = c->next) {
        if (c == self || !InForm(form, c) || c->type != ControlRadio || !c->name) continue;
        if (std::strcmp(c->name, self->name) != 0) continue;
        if (!c->widget)
            SetState(c, "0");
        else if (XmToggleButtonGetState(c->widget))
            XmToggleButtonSetState(c->widget, False, False);
    }
}

void OnPasswordModify(Widget w, XtPointer client, XtPointer call) {
    auto* data = static_cast<XmTextVerifyCallbackStruct*>(call);
    if (g_setting_text || !data || data->reason != XmCR_MODIFYING_TEXT_VALUE) return;
    FormControl* c = ControlOfWidget(HtmlOf(client), w);
    if (!c) return;
    std::string real = c->password ? c->password : "";
    const auto len = static_cast<long>(real.size());
    const long start = std::clamp<long>(data->startPos, 0, len);
    const long end = std::clamp<long>(data->endPos, start, len);
    const int n = data->text && data->text->ptr ? data->text->length : 0;
    if (n <= 0) {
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
        std::memset(data->text->ptr, '*', static_cast<std::size_t>(n));
    }
    char* copy = HTMLCopyOrReport(real, kControlMessage);
    explicit_bzero(real.data(), real.size());
    if (!copy) {
        data->doit = False;
        return;
    }
    DropPassword(c->password);
    c->password = copy;
}
