// A bare Motif shell with the kinds of widgets a document window has and no
// browser code: a menubar of eight pulldowns of fifteen gadgets, two labelled
// read-only text fields, a push button showing a 64 x 64 pixmap and a scrolled
// window with both scroll bars, in the program's widget fonts and colours.
// bench/form_page_vs_peers.sh measures what it costs the X server, beside what
// the program's own window costs.
#include <Xm/CascadeBG.h>
#include <Xm/DrawingA.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
#include <Xm/TextF.h>
#include <Xm/ToggleBG.h>
#include <Xm/Xm.h>

#include <string>

namespace {

// Xt uses this null-terminated list only when it finds no application defaults file for the class.
// The entries for menubar and pulldownmenu match widget names given at creation, so renaming those
// widgets loses their fonts. A more specific entry wins: text fields take #9c9c9c9c9c9c over the
// general background.
String fallbacks[] = {
    const_cast<char*>("*XmLabel*fontList: -*-helvetica-bold-r-normal-*-14-*-*-*-*-*-iso8859-1"),
    const_cast<char*>("*XmPushButton*fontList: -*-helvetica-medium-r-normal-*-14-*-iso8859-1"),
    const_cast<char*>("*menubar*fontList: -*-helvetica-bold-o-normal-*-14-*-iso8859-1"),
    const_cast<char*>("*pulldownmenu*fontList: -*-helvetica-bold-o-normal-*-14-*-iso8859-1"),
    const_cast<char*>("*XmTextField.fontList: -*-lucidatypewriter-medium-r-normal-*-14-*-iso8859-1"),
    const_cast<char*>("*Background: #bfbfbfbfbfbf"),
    const_cast<char*>("*XmTextField*Background: #9c9c9c9c9c9c"),
    const_cast<char*>("*TopShadowColor: #e7e7e7e7e7e7"),
    const_cast<char*>("*Foreground: #000000000000"),
    nullptr};

// Each pulldown stays unmanaged here; its cascade button posts it when pressed.
void makeMenubar(Widget menubar) {
    for (int menu = 0; menu < 8; ++menu) {
        Widget pulldown = XmCreatePulldownMenu(menubar, const_cast<char*>("pulldownmenu"), nullptr, 0);
        for (int item = 0; item < 15; ++item) {
            std::string name = "Item " + std::to_string(item);
            // Items 4, 9 and 14 become toggles, the other twelve push buttons. The create
            // functions return unmanaged gadgets, and a gadget without a label string shows its
            // name.
            XtManageChild(item % 5 == 4 ? XmCreateToggleButtonGadget(pulldown, name.data(), nullptr, 0)
                                        : XmCreatePushButtonGadget(pulldown, name.data(), nullptr, 0));
        }
        // The pulldown must exist before the button that refers to it.
        XtVaCreateManagedWidget("Menu", xmCascadeButtonGadgetClass, menubar, XmNsubMenuId, pulldown, nullptr);
    }
}

// A label and a read-only field under `above`; the field is returned.
Widget labelledField(Widget form, const char* label, Widget above) {
    Widget shown = XtVaCreateManagedWidget(label, xmLabelWidgetClass, form, XmNtopAttachment, XmATTACH_WIDGET,
                                           XmNtopWidget, above, nullptr);
    // The label is made first because the field starts at its right edge. Position 85 is a
    // percentage under the form's default fraction base of 100, so at a width of 640 the field
    // ends at 544 and leaves 96 pixels to its right.
    return XtVaCreateManagedWidget("field", xmTextFieldWidgetClass, form, XmNeditable, False,
                                   XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, above, XmNleftAttachment,
                                   XmATTACH_WIDGET, XmNleftWidget, shown, XmNrightAttachment,
                                   XmATTACH_POSITION, XmNrightPosition, 85, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    XtAppContext app = nullptr;
    Widget shell = XtVaAppInitialize(&app, "BareMotifShell", nullptr, 0, &argc, argv, fallbacks, XmNwidth,
                                     640, XmNheight, 700, nullptr);
    // The form is managed only after its children are in place, so their geometry is settled
    // together.
    Widget form = XmCreateForm(shell, const_cast<char*>("form"), nullptr, 0);
    Widget menubar = XmCreateMenuBar(form, const_cast<char*>("menubar"), nullptr, 0);
    makeMenubar(menubar);
    XtVaSetValues(menubar, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                  XmNrightAttachment, XmATTACH_FORM, nullptr);
    XtManageChild(menubar);
    Widget title = labelledField(form, "Title:", menubar);
    Widget url = labelledField(form, "URL:", title);
    // Attached to the title field's right edge, the button fills the remaining 15 percent of the
    // width.
    Widget logo = XtVaCreateManagedWidget(
        "logo", xmPushButtonWidgetClass, form, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, menubar,
        XmNrightAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, title, nullptr);
    // With application-defined scrolling, Motif makes no scroll bars or clip window itself, so the
    // three children below are created by hand.
    Widget scrolled = XtVaCreateManagedWidget(
        "view", xmScrolledWindowWidgetClass, form, XmNscrollingPolicy, XmAPPLICATION_DEFINED,
        XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, url, XmNleftAttachment, XmATTACH_FORM,
        XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 30, nullptr);
    Widget area = XtVaCreateManagedWidget("area", xmDrawingAreaWidgetClass, scrolled, nullptr);
    Widget vertical = XtVaCreateManagedWidget("vbar", xmScrollBarWidgetClass, scrolled, nullptr);
    Widget horizontal = XtVaCreateManagedWidget("hbar", xmScrollBarWidgetClass, scrolled, XmNorientation,
                                                XmHORIZONTAL, nullptr);
    // The order is horizontal bar, vertical bar, then work area.
    XmScrolledWindowSetAreas(scrolled, horizontal, vertical, area);
    XtManageChild(form);
    // Windows exist only from here on, and the pixmap below needs one to name its screen.
    XtRealizeWidget(shell);
    Display* display = XtDisplay(shell);
    // The depth has to match the button's window for the pixmap to be copied into it.
    const Pixmap picture =
        XCreatePixmap(display, XtWindow(shell), 64, 64, static_cast<unsigned>(DefaultDepth(display, 0)));
    // The pixmap shows only once the label type is no longer the default string.
    XtVaSetValues(logo, XmNlabelType, XmPIXMAP, XmNlabelPixmap, picture, nullptr);
    XtAppMainLoop(app);
}
