// The widget class "HTML": resources, the View and its scroll bars, scrolling,
// redrawing of View areas and the toolkit methods.
#include "htmlwidget/xt/HTMLView.h"

#include "htmlwidget/xt/HTMLActions.h"
#include "htmlwidget/xt/HTMLDraw.h"
#include "htmlwidget/xt/HTMLFormDisplay.h"
#include "htmlwidget/core/HTMLFormat.h"
#include "htmlwidget/core/HTMLForms.h"
#include "htmlwidget/core/HTMLLines.h"
#include "htmlwidget/xt/HTMLWidgetP.h"
#include "htmlwidget/core/HTMLParse.h"
#include "htmlwidget/core/HTMLTextExport.h"

#include <Xm/DrawP.h>
#include <Xm/DrawingA.h>
#include <Xm/ScrollBar.h>
#include <X11/cursorfont.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// The hand cursor belongs to the widget's display; each widget makes its own, so
// that widgets on several displays (or one display after another) stay valid.
Cursor HTMLAnchorCursor(HTMLWidget hw) { return hw->display.state->anchor_cursor; }

// Offsets count from the start of the whole widget record, as the toolkit expects. The font
// entries spell theirs out because the fonts live in the display part, not in html.
#define Offset(field) XtOffsetOf(HTMLRec, html.field)

// The toolkit fills these fields before HTMLInitialize runs. An XtRImmediate default is the value
// itself, while an XtRString default goes through a converter, which is how "blue2" becomes a
// Pixel. The index of a font slot matters: SyncPartWithResources pairs slot i with
// HTMLPartFonts[i], and HTMLSetValues names slots 13 and 16 by number.
static XtResource resources[] = {
    {(String)HTMLNmarginWidth, (String) "MarginWidth", XtRDimension, sizeof(Dimension), Offset(marginWidth),
     XtRImmediate, (XtPointer)20},
    {(String)HTMLNmarginHeight, (String) "MarginHeight", XtRDimension, sizeof(Dimension),
     Offset(marginHeight), XtRImmediate, (XtPointer)20},
    {(String)HTMLNanchorCallback, XtCCallback, XtRCallback, sizeof(XtCallbackList), Offset(anchorCallback),
     XtRImmediate, nullptr},
    {(String)HTMLNlinkCallback, XtCCallback, XtRCallback, sizeof(XtCallbackList), Offset(linkCallback),
     XtRImmediate, nullptr},
    {(String)HTMLNsubmitFormCallback, XtCCallback, XtRCallback, sizeof(XtCallbackList),
     Offset(submitFormCallback), XtRImmediate, nullptr},
    {(String)HTMLNtext, (String) "Text", XtRString, sizeof(char*), Offset(text), XtRImmediate, nullptr},
    {(String)HTMLNheaderText, (String) "HeaderText", XtRString, sizeof(char*), Offset(headerText),
     XtRImmediate, nullptr},
    {(String)HTMLNfooterText, (String) "FooterText", XtRString, sizeof(char*), Offset(footerText),
     XtRImmediate, nullptr},
    {(String)HTMLNtitleText, (String) "TitleText", XtRString, sizeof(char*), Offset(titleText), XtRImmediate,
     nullptr},
    {(String)HTMLNanchorUnderlines, (String) "AnchorUnderlines", XtRInt, sizeof(int),
     Offset(anchorUnderlines), XtRString, (XtPointer) "0"},
    {(String)HTMLNvisitedAnchorUnderlines, (String) "VisitedAnchorUnderlines", XtRInt, sizeof(int),
     Offset(visitedAnchorUnderlines), XtRString, (XtPointer) "0"},
    {(String)HTMLNdashedAnchorUnderlines, (String) "DashedAnchorUnderlines", XtRBoolean, sizeof(Boolean),
     Offset(dashedAnchorUnderlines), XtRString, (XtPointer) "False"},
    {(String)HTMLNdashedVisitedAnchorUnderlines, (String) "DashedVisitedAnchorUnderlines", XtRBoolean,
     sizeof(Boolean), Offset(dashedVisitedAnchorUnderlines), XtRString, (XtPointer) "False"},
    {(String)HTMLNanchorColor, XtCForeground, XtRPixel, sizeof(Pixel), Offset(anchorColor), XtRString,
     (XtPointer) "blue2"},
    {(String)HTMLNvisitedAnchorColor, XtCForeground, XtRPixel, sizeof(Pixel), Offset(visitedAnchorColor),
     XtRString, (XtPointer) "purple4"},
    {(String)HTMLNactiveAnchorFG, XtCBackground, XtRPixel, sizeof(Pixel), Offset(activeAnchorFG), XtRString,
     (XtPointer) "Red"},
    {(String)HTMLNactiveAnchorBG, XtCForeground, XtRPixel, sizeof(Pixel), Offset(activeAnchorBG), XtRString,
     (XtPointer) "White"},
    {(String)HTMLNpercentVerticalSpace, (String) "PercentVerticalSpace", XtRInt, sizeof(int),
     Offset(percentVerticalSpace), XtRString, (XtPointer) "90"},
    {(String)HTMLNimageBorders, (String) "ImageBorders", XtRBoolean, sizeof(Boolean), Offset(imageBorders),
     XtRString, (XtPointer) "False"},
    {(String)HTMLNdelayImageLoads, (String) "DelayImageLoads", XtRBoolean, sizeof(Boolean),
     Offset(delayImageLoads), XtRString, (XtPointer) "False"},
    {(String)HTMLNfancySelections, (String) "FancySelections", XtRBoolean, sizeof(Boolean),
     Offset(fancySelections), XtRString, (XtPointer) "False"},
    {(String)HTMLNisIndex, (String) "IsIndex", XtRBoolean, sizeof(Boolean), Offset(isIndex), XtRString,
     (XtPointer) "False"},
    {(String)HTMLNview, (String) "View", XtRWidget, sizeof(Widget), Offset(view), XtRImmediate, nullptr},
    {(String)HTMLNverticalScrollBar, (String) "VerticalScrollBar", XtRWidget, sizeof(Widget),
     Offset(verticalScrollBar), XtRImmediate, nullptr},
    {(String)HTMLNhorizontalScrollBar, (String) "HorizontalScrollBar", XtRWidget, sizeof(Widget),
     Offset(horizontalScrollBar), XtRImmediate, nullptr},
    {(String)HTMLNverticalScrollOnRight, (String) "VerticalScrollOnRight", XtRBoolean, sizeof(Boolean),
     Offset(verticalScrollOnRight), XtRString, (XtPointer) "True"},
    {(String)HTMLNhorizontalScrollOnTop, (String) "HorizontalScrollOnTop", XtRBoolean, sizeof(Boolean),
     Offset(horizontalScrollOnTop), XtRString, (XtPointer) "False"},
    {(String)HTMLNfont, XtCFont, XtRFontStruct, sizeof(XFontStruct*), XtOffsetOf(HTMLRec, display.fonts[0]),
     XtRString, (XtPointer) "-adobe-times-medium-r-normal-*-14-*-*-*-*-*-*-*"},
    {(String)HTMLNitalicFont, (String) "ItalicFont", XtRFontStruct, sizeof(XFontStruct*),
     XtOffsetOf(HTMLRec, display.fonts[1]), XtRString,
     (XtPointer) "-adobe-times-medium-i-normal-*-14-*-*-*-*-*-*-*"},
    {(String)HTMLNboldFont, (String) "BoldFont", XtRFontStruct, sizeof(XFontStruct*),
     XtOffsetOf(HTMLRec, display.fonts[2]), XtRString,
     (XtPointer) "-adobe-times-bold-r-normal-*-14-*-*-*-*-*-*-*"},
    {(String)HTMLNfixedFont, (String) "FixedFont", XtRFontStruct, sizeof(XFontStruct*),
     XtOffsetOf(HTMLRec, display.fonts[3]), XtRString,
     (XtPointer) "-adobe-courier-medium-r-normal-*-14-*-*-*-*-*-*-*"},
    {(String)HTMLNfixedboldFont, (String) "FixedboldFont", XtRFontStruct, sizeof(XFontStruct*),
     XtOffsetOf(HTMLRec, display.fonts[4]), XtRString,
     (XtPointer) "-adobe-courier-bold-r-normal-*-14-*-*-*-*-*-*-*"},
    {(String)HTMLNfixeditalicFont, (String) "FixeditalicFont", XtRFontStruct, sizeof(XFontStruct*),
     XtOffsetOf(HTMLRec, display.fonts[5]), XtRString,
     (XtPointer) "-adobe-courier-medium-o-normal-*-14-*-*-*-*-*-*-*"},
    {(String)HTMLNheader1Font, (String) "Header1Font", XtRFontStruct, sizeof(XFontStruct*),
     XtOffsetOf(HTMLRec, display.fonts[6]), XtRString,
     (XtPointer) "-adobe-times-bold-r-normal-*-24-*-*-*-*-*-*-*"},
    {(String)HTMLNheader2Font, (String) "Header2Font", XtRFontStruct, sizeof(XFontStruct*),
     XtOffsetOf(HTMLRec, display.fonts[7]), XtRString,
     (XtPointer) "-adobe-times-bold-r-normal-*-18-*-*-*-*-*-*-*"},
    {(String)HTMLNheader3Font, (String) "Header3Font", XtRFontStruct, sizeof(XFontStruct*),
     XtOffsetOf(HTMLRec, display.fonts[8]), XtRString,
     (XtPointer) "-adobe-times-bold-r-normal-*-17-*-*-*-*-*-*-*"},
    {(String)HTMLNheader4Font, (String) "Header4Font", XtRFontStruct, sizeof(XFontStruct*),
     XtOffsetOf(HTMLRec, display.fonts[9]), XtRString,
     (XtPointer) "-adobe-times-bold-r-normal-*-14-*-*-*-*-*-*-*"},
    {(String)HTMLNheader5Font, (String) "Header5Font", XtRFontStruct, sizeof(XFontStruct*),
     XtOffsetOf(HTMLRec, display.fonts[10]), XtRString,
     (XtPointer) "-adobe-times-bold-r-normal-*-12-*-*-*-*-*-*-*"},
    {(String)HTMLNheader6Font, (String) "Header6Font", XtRFontStruct, sizeof(XFontStruct*),
     XtOffsetOf(HTMLRec, display.fonts[11]), XtRString,
     (XtPointer) "-adobe-times-bold-r-normal-*-10-*-*-*-*-*-*-*"},
    {(String)HTMLNaddressFont, (String) "AddressFont", XtRFontStruct, sizeof(XFontStruct*),
     XtOffsetOf(HTMLRec, display.fonts[12]), XtRString,
     (XtPointer) "-adobe-times-medium-i-normal-*-14-*-*-*-*-*-*-*"},
    {(String)HTMLNplainFont, (String) "PlainFont", XtRFontStruct, sizeof(XFontStruct*),
     XtOffsetOf(HTMLRec, display.fonts[13]), XtRString,
     (XtPointer) "-adobe-courier-medium-r-normal-*-14-*-*-*-*-*-*-*"},
    {(String)HTMLNplainboldFont, (String) "PlainboldFont", XtRFontStruct, sizeof(XFontStruct*),
     XtOffsetOf(HTMLRec, display.fonts[14]), XtRString,
     (XtPointer) "-adobe-courier-bold-r-normal-*-14-*-*-*-*-*-*-*"},
    {(String)HTMLNplainitalicFont, (String) "PlainitalicFont", XtRFontStruct, sizeof(XFontStruct*),
     XtOffsetOf(HTMLRec, display.fonts[15]), XtRString,
     (XtPointer) "-adobe-courier-medium-o-normal-*-14-*-*-*-*-*-*-*"},
    {(String)HTMLNlistingFont, (String) "ListingFont", XtRFontStruct, sizeof(XFontStruct*),
     XtOffsetOf(HTMLRec, display.fonts[16]), XtRString,
     (XtPointer) "-adobe-courier-medium-r-normal-*-12-*-*-*-*-*-*-*"},
    {(String)HTMLNsupSubFont, (String) "SupSubFont", XtRFontStruct, sizeof(XFontStruct*),
     XtOffsetOf(HTMLRec, display.fonts[17]), XtRString,
     (XtPointer) "-adobe-courier-medium-r-normal-*-10-*-*-*-*-*-*-*"},
    {(String)HTMLNpreviouslyVisitedTestFunction, (String) "PreviouslyVisitedTestFunction", XtRPointer,
     sizeof(XtPointer), Offset(previouslyVisitedTestFunction), XtRImmediate, nullptr},
    {(String)HTMLNresolveImageFunction, (String) "ResolveImageFunction", XtRPointer, sizeof(XtPointer),
     Offset(resolveImageFunction), XtRImmediate, nullptr},
    {(String)HTMLNresolveDelayedImage, (String) "ResolveDelayedImage", XtRPointer, sizeof(XtPointer),
     Offset(resolveDelayedImage), XtRImmediate, nullptr},
    {(String)HTMLNpointerMotionCallback, (String) "PointerMotionCallback", XtRPointer, sizeof(XtPointer),
     Offset(pointerMotionCallback), XtRImmediate, nullptr},
};

#undef Offset

// This table serves twice, as the class's tm_table and, parsed again, as the translations of the
// View. Buttons 1 and 2 start a selection and button 3 extends one. Button 1 also runs the Motif
// gadget actions, after the widget's own action in each binding.
static const char HTMLTranslations[] =
    " <Btn1Down>:\tselect-start() ManagerGadgetArm()\n"
    "<Btn1Motion>:\textend-adjust() ManagerGadgetButtonMotion()\n"
    "<Btn1Up>:\textend-end(PRIMARY, CUT_BUFFER0) ManagerGadgetActivate()\n"
    "<Btn2Down>:\tselect-start()\n"
    "<Btn2Motion>:\textend-adjust()\n"
    "<Btn2Up>:\textend-end(PRIMARY, CUT_BUFFER0)\n"
    "<Btn3Down>:\textend-start()\n"
    "<Btn3Motion>:\textend-adjust()\n"
    "<Btn3Up>:\textend-end(PRIMARY, CUT_BUFFER0) \n"
    "<Motion>:       track-motion()\n"
    "<Leave>:        track-motion()\n"
    "<FocusOut>:     track-motion()\n"
    "<Expose>:       track-motion()";

// One list expands into both arrays, so an action added here is known to the class and to the View
// alike. HTMLInput is bound by none of the translations above; other translations have to name it.
#define HTML_ACTIONS                                                                      \
    {                                                                                     \
        {(String) "select-start", SelectStart}, {(String) "extend-start", ExtendStart},   \
            {(String) "extend-adjust", ExtendAdjust}, {(String) "extend-end", ExtendEnd}, \
            {(String) "track-motion", TrackMotion}, {(String) "HTMLInput", HTMLInput},    \
    }
// The toolkit compiles a class's action table in place, so the View's actions
// are registered from a table of their own.
static XtActionsRec actions[] = HTML_ACTIONS;
static XtActionsRec viewActions[] = HTML_ACTIONS;

// The class record below takes the addresses of these methods, so they are declared ahead of their
// bodies.
static void HTMLInitialize(Widget request, Widget nw, ArgList args, Cardinal* num_args);
static void HTMLDestroy(Widget w);
static void HTMLResize(Widget w);
static void HTMLExpose(Widget w, XEvent* event, Region region);
static Boolean HTMLSetValues(Widget current, Widget request, Widget nw, ArgList args, Cardinal* num_args);
static XtGeometryResult ChildGeometryRequest(Widget w, XtWidgetGeometry* request, XtWidgetGeometry* reply);

// The record is filled by position, so an entry must not be moved or left out. XtInherit values
// make the toolkit copy the superclass's method when the class is initialized, while nullptr means
// that there is none. Exposures are not compressed, so HTMLExpose gets them one at a time.
// Initialize runs after the superclass's method and destroy before it, so the manager fields are
// still valid in both.
HTMLClassRec htmlViewClassRec = {
    {
        // core
        (WidgetClass)&xmManagerClassRec,  // superclass
        (String) "HTML",                  // class_name
        sizeof(HTMLRec),                  // widget_size
        nullptr,                          // class_initialize
        nullptr,                          // class_part_initialize
        False,                            // class_inited
        HTMLInitialize,                   // initialize
        nullptr,                          // initialize_hook
        XtInheritRealize,                 // realize
        actions,                          // actions
        XtNumber(actions),                // num_actions
        resources,                        // resources
        XtNumber(resources),              // num_resources
        NULLQUARK,                        // xrm_class
        True,                             // compress_motion
        XtExposeNoCompress,               // compress_exposure
        True,                             // compress_enterleave
        False,                            // visible_interest
        HTMLDestroy,                      // destroy
        HTMLResize,                       // resize
        HTMLExpose,                       // expose
        HTMLSetValues,                    // set_values
        nullptr,                          // set_values_hook
        XtInheritSetValuesAlmost,         // set_values_almost
        nullptr,                          // get_values_hook
        nullptr,                          // accept_focus
        XtVersion,                        // version
        nullptr,                          // callback_private
        (String)HTMLTranslations,         // tm_table
        XtInheritQueryGeometry,           // query_geometry
        XtInheritDisplayAccelerator,      // display_accelerator
        nullptr,                          // extension
    },
    {
        // composite
        ChildGeometryRequest,  // geometry_manager
        nullptr,               // change_managed
        XtInheritInsertChild,  // insert_child
        XtInheritDeleteChild,  // delete_child
        nullptr,               // extension
    },
    {
        // constraint
        nullptr,
        0,
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    },
    {
        // manager
        XtInheritTranslations,   // translations
        nullptr, 0,              // syn_resources
        nullptr, 0,              // syn_constraint_resources
        XmInheritParentProcess,  // parent_process
        nullptr,                 // extension
    },
    {0},
};

// The generic pointer to hand to XtCreateWidget and similar calls; the record behind it is
// completed by the toolkit when the first widget is made.
WidgetClass htmlViewWidgetClass = (WidgetClass)&htmlViewClassRec;

static inline int ShadowOf(HTMLWidget hw) { return hw->manager.shadow_thickness; }

// Limits a resource value to 0 through 3, so 7 becomes 3 and -1 becomes 0. Both HTMLInitialize and
// HTMLSetValues apply it, since an application can set the value at either time.
static int ClampUnderlines(int n) { return std::clamp(n, 0, 3); }

// ---------------------------------------------------------------- bars and view

int VerticalBarWidth(HTMLWidget hw) {
    // Gives the width even while the bar is unmanaged, so RelayoutView can reserve the room before
    // it knows whether the bar is needed. Before the bar exists the result is 0.
    return hw->html.verticalScrollBar ? hw->html.verticalScrollBar->core.width : 0;
}

int HorizontalBarHeight(HTMLWidget hw) {
    return hw->html.horizontalScrollBar ? hw->html.horizontalScrollBar->core.height : 0;
}

// Serves both the drag and the value-changed callbacks, so the View follows the slider during a
// drag too. Motif has already moved the slider by then; only the View has to catch up.
static void ScrollBarMoved(Widget bar, XtPointer client, XtPointer call) {
    auto* cb = static_cast<XmScrollBarCallbackStruct*>(call);
    ViewScrollTo(AsHTML(static_cast<Widget>(client)), bar, cb->value);
}

static void ViewExposeHandler(Widget view, XtPointer client, XEvent* event, Boolean* cont);

// The view and bar fields are resources, so they may already hold widgets supplied by the
// application. Only the missing children are created, but the handler, translations and callbacks
// are attached in both cases.
static void CreateViewAndBars(HTMLWidget hw) {
    Widget w = AsWidget(hw);
    if (!hw->html.view) {
        Arg args[6];
        int n = 0;
        // A placeholder size until SetupScrollBars sets the real one; the toolkit refuses to
        // realize a widget of zero size.
        XtSetArg(args[n], XmNwidth, 10), n++;
        XtSetArg(args[n], XmNheight, 10), n++;
        XtSetArg(args[n], XmNmarginWidth, 0), n++;
        XtSetArg(args[n], XmNmarginHeight, 0), n++;
        // Keeps the drawing area from resizing itself around its children, as its size has to
        // follow from the layout.
        XtSetArg(args[n], XmNresizePolicy, XmRESIZE_NONE), n++;
        XtSetArg(args[n], XmNbackground, hw->core.background_pixel), n++;
        hw->html.view = XtCreateWidget("View", xmDrawingAreaWidgetClass, w, args, n);
        XtManageChild(hw->html.view);
    }
    // True asks for nonmaskable events as well. GraphicsExpose is one of them and tells that
    // XCopyArea in ViewScrollTo could not copy an obscured part; without it, such a part would
    // stay blank.
    XtAddEventHandler(hw->html.view, ExposureMask, True, ViewExposeHandler, (XtPointer)hw);
    // The View is a plain Motif drawing area whose class does not know these actions, so they are
    // registered with the application context, where its translations can find them.
    XtAppAddActions(XtWidgetToApplicationContext(w), viewActions, XtNumber(viewActions));
    XtTranslations table = XtParseTranslationTable(HTMLTranslations);
    XtVaSetValues(hw->html.view, XmNtranslations, table, nullptr);

    if (!hw->html.verticalScrollBar) {
        hw->html.verticalScrollBar =
            XtVaCreateWidget("Vbar", xmScrollBarWidgetClass, w, XmNorientation, XmVERTICAL, nullptr);
        XtManageChild(hw->html.verticalScrollBar);
    }
    if (!hw->html.horizontalScrollBar) {
        hw->html.horizontalScrollBar =
            XtVaCreateWidget("Hbar", xmScrollBarWidgetClass, w, XmNorientation, XmHORIZONTAL, nullptr);
        XtManageChild(hw->html.horizontalScrollBar);
    }
    // The bars report to the widget, passed as client data, whether they were created here or
    // supplied.
    for (Widget bar : {hw->html.verticalScrollBar, hw->html.horizontalScrollBar}) {
        XtAddCallback(bar, XmNvalueChangedCallback, ScrollBarMoved, (XtPointer)hw);
        XtAddCallback(bar, XmNdragCallback, ScrollBarMoved, (XtPointer)hw);
    }
}

// Decides which bars are shown and fixes the sizes of document and View. The first layout assumes
// a vertical bar; if the document then fits in height, the bar goes and the text is laid out again
// over the full width. Redrawing is left to the caller.
void RelayoutView(HTMLWidget hw) {
    int vw = VerticalBarWidth(hw);
    const int hh = HorizontalBarHeight(hw);
    const int st = ShadowOf(hw);
    // A widget no wider than its bar is widened to ten pixels beyond it: with a bar of 15, a width
    // of 12 becomes 25. Otherwise no width would be left for the text.
    if (hw->core.width <= vw) hw->core.width = static_cast<Dimension>(vw + 10);
    const int width = hw->core.width, height = hw->core.height;

    int w = width - vw - 2 * st;
    int h = LayoutDocument(&hw->html, w);
    // Room for a horizontal bar is always taken off here, because the document's width is settled
    // only further down. With a height of 400 and a bar of 15, a document 390 high gets a vertical
    // bar even if no horizontal one follows.
    if (h > height - hh) {
        hw->html.use_vbar = True;
        XtMoveWidget(hw->html.verticalScrollBar, hw->html.verticalScrollOnRight ? width - vw : 0, 0);
        XtManageChild(hw->html.verticalScrollBar);
        // The field is an unsigned short, in which -4 would turn into 65532; the minimum of 1 also
        // satisfies X, which allows no window of zero size.
        hw->html.view_width = static_cast<unsigned short>(std::max(width - vw - 2 * st, 1));
    } else {
        hw->html.use_vbar = False;
        XtUnmanageChild(hw->html.verticalScrollBar);
        // With no bar there is no way to scroll back, so a leftover offset would hide the top of
        // the document for good.
        hw->html.scroll_y = 0;
        w = width - 2 * st;
        h = LayoutDocument(&hw->html, w);
        hw->html.view_width = static_cast<unsigned short>(std::max(width - 2 * st, 1));
        // From here on vw is the room the vertical bar really takes, so the horizontal bar below
        // starts at the left edge.
        vw = 0;
    }

    w -= 2 * hw->html.marginWidth;
    // Only preformatted text can make the document wider than the View. Take a View of 600 and
    // margins of 20, so w is 560. Preformatted text of 700 gives a doc_width of 740 and a
    // horizontal bar. Without it, w drops to 556, the sum is 596, and the maximum below raises
    // doc_width to 600, so no bar appears.
    if (w < hw->html.preformatted_width)
        w = hw->html.preformatted_width;
    else
        w -= hw->html.marginWidth / 5;
    hw->html.doc_height = h;
    hw->html.doc_width = std::max(w + 2 * hw->html.marginWidth, static_cast<int>(hw->html.view_width));

    if (hw->html.doc_width > hw->html.view_width) {
        hw->html.use_hbar = True;
        int y;
        if (hw->html.horizontalScrollOnTop) {
            // A horizontal bar on top takes the upper strip, so the vertical bar has to start
            // below it.
            if (hw->html.use_vbar)
                XtMoveWidget(hw->html.verticalScrollBar, hw->html.verticalScrollBar->core.x, hh);
            y = 0;
        } else {
            y = height - hh;
        }
        XtMoveWidget(hw->html.horizontalScrollBar, hw->html.verticalScrollOnRight ? 0 : vw, y);
        XtManageChild(hw->html.horizontalScrollBar);
        hw->html.view_height = static_cast<unsigned short>(std::max(height - hh - 2 * st, 1));
    } else {
        hw->html.use_hbar = False;
        XtUnmanageChild(hw->html.horizontalScrollBar);
        hw->html.scroll_x = 0;
        hw->html.view_height = static_cast<unsigned short>(std::max(height - 2 * st, 1));
    }
    // Comes last because it reads the View sizes, the document sizes and both use flags set above.
    SetupScrollBars(hw);
}

// Motif lets a bar's value run up to maximum minus slider size, so the maximum is the scroll range
// plus the slider. A document of 1000 in a View of 400 gives a slider of 400, a maximum of 1000
// and a highest offset of 600. The offset is passed by reference: if a new layout made the
// document shorter, the caller's field is pulled back into range too.
static void SetBar(Widget bar, int doc, int view, int& scroll) {
    const int slider = (doc == 0 || view == 0) ? 1 : view;
    const int m = std::max(doc - view, 0);
    scroll = std::clamp(scroll, 0, m);
    // A page step leaves one line step of 18 pixels in sight, so a View of 400 moves by 382. A
    // View of 18 or less moves by 1, since Motif wants a positive increment.
    XtVaSetValues(bar, XmNminimum, 0, XmNmaximum, std::max(m + slider, 1), XmNvalue, scroll, XmNsliderSize,
                  slider, XmNincrement, 18, XmNpageIncrement, view > 18 ? view - 18 : 1, nullptr);
}

// Puts the View inside its shadow and beside the bars in use, then fits those bars to it. The use
// flags and View sizes have to be set beforehand. A bar not in use is left alone, RelayoutView
// having set its offset to 0.
void SetupScrollBars(HTMLWidget hw) {
    const int st = ShadowOf(hw);
    const int vw = VerticalBarWidth(hw), hh = HorizontalBarHeight(hw);
    const int x = (hw->html.use_vbar && !hw->html.verticalScrollOnRight) ? st + vw : st;
    const int y = (hw->html.use_hbar && hw->html.horizontalScrollOnTop) ? st + hh : st;
    XtConfigureWidget(hw->html.view, x, y, hw->html.view_width, hw->html.view_height,
                      hw->html.view->core.border_width);
    if (hw->html.use_vbar) {
        Widget bar = hw->html.verticalScrollBar;
        // The bar runs along the View and its shadow at both ends: a View 380 high with a shadow
        // of 2 gives a bar of 384.
        XtResizeWidget(bar, bar->core.width, hw->html.view_height + 2 * st, bar->core.border_width);
        SetBar(bar, hw->html.doc_height, hw->html.view_height, hw->html.scroll_y);
    }
    if (hw->html.use_hbar) {
        Widget bar = hw->html.horizontalScrollBar;
        XtResizeWidget(bar, hw->html.view_width + 2 * st, bar->core.height, bar->core.border_width);
        SetBar(bar, hw->html.doc_width, hw->html.view_width, hw->html.scroll_x);
    }
}

// Moves the View's contents by the scroll difference and draws only what the move
// uncovered; a move of more than the View shows draws everything.
void ViewScrollTo(HTMLWidget hw, Widget bar, int value) {
    // Any widget other than the vertical bar counts as the horizontal one. The reference lets the
    // rest of the function update the right offset without asking again.
    const bool vertical = bar == hw->html.verticalScrollBar;
    int& scroll = vertical ? hw->html.scroll_y : hw->html.scroll_x;
    // Before the first exposure there is nothing to move, so the offset is only recorded; the
    // first drawing uses it.
    if (!hw->html.draw_gc) {
        scroll = value;
        return;
    }
    Display* display = XtDisplay(hw->html.view);
    Window window = XtWindow(hw->html.view);
    const int extent = vertical ? hw->html.view_height : hw->html.view_width;
    const int vw = hw->html.view_width, vh = hw->html.view_height;
    // Happens when a drag has already brought the View to the value that the value-changed
    // callback then reports.
    if (value == scroll) {
        PlaceFormControls(hw);
        return;
    }
    const int d = std::abs(value - scroll);
    const bool forward = value > scroll;
    // Up to this distance some rows or columns can be reused. At exactly the extent, the copy
    // below is empty and the uncovered strip is the whole View.
    if (d > extent) {
        // The offset has to change before RedrawViewArea, which reads it to find the lines to
        // draw. The two branches below keep the same order, with the copy ahead of both.
        scroll = value;
        // Zero width and height mean up to the window's edges. False suppresses exposure events,
        // which would only draw the same area a second time.
        XClearArea(display, window, 0, 0, 0, 0, False);
        RedrawViewArea(hw, 0, 0, vw, vh);
    } else if (vertical) {
        // Forward by 30 in a View 400 high, rows 30 to 399 move up to row 0, and the strip from
        // 370 to 399 is cleared and drawn. Backward, rows 0 to 369 move down to row 30, and the
        // strip from 0 to 29 is drawn.
        if (forward)
            XCopyArea(display, window, window, hw->html.draw_gc, 0, d, vw, vh - d, 0, 0);
        else
            XCopyArea(display, window, window, hw->html.draw_gc, 0, 0, vw, vh - d, 0, d);
        scroll = value;
        const int y = forward ? vh - d : 0;
        XClearArea(display, window, 0, y, vw, d, False);
        RedrawViewArea(hw, 0, y, vw, d);
    } else {
        if (forward)
            XCopyArea(display, window, window, hw->html.draw_gc, d, 0, vw - d, vh, 0, 0);
        else
            XCopyArea(display, window, window, hw->html.draw_gc, 0, 0, vw - d, vh, d, 0);
        scroll = value;
        const int x = forward ? vw - d : 0;
        XClearArea(display, window, x, 0, d, vh, False);
        // RedrawViewArea takes no notice of x and width, so a sideways scroll draws the lines over
        // the full height of the View again, not just the uncovered strip.
        RedrawViewArea(hw, x, 0, d, vh);
    }
    // Runs after the offset has its new value, so that the controls are placed for the new
    // position.
    PlaceFormControls(hw);
}

static void ViewExposeHandler(Widget view, XtPointer client, XEvent* event, Boolean* /*cont*/) {
    auto hw = static_cast<HTMLWidget>(client);
    int x, y, width, height;
    // The two event types keep their rectangles in different members of the union. Other
    // nonmaskable events, such as NoExpose after a complete copy, also arrive here and are
    // dropped.
    if (event->type == Expose) {
        x = event->xexpose.x, y = event->xexpose.y;
        width = event->xexpose.width, height = event->xexpose.height;
    } else if (event->type == GraphicsExpose) {
        x = event->xgraphicsexpose.x, y = event->xgraphicsexpose.y;
        width = event->xgraphicsexpose.width, height = event->xgraphicsexpose.height;
    } else {
        return;
    }
    // A GC needs a window, and the View has one only once it is realized, which its first exposure
    // proves. The GC keeps the default of reporting graphics exposures, on which scrolling by
    // XCopyArea depends.
    if (!hw->html.draw_gc) {
        XGCValues values;
        values.function = GXcopy;
        values.plane_mask = AllPlanes;
        values.foreground = hw->manager.foreground;
        values.background = hw->core.background_pixel;
        hw->html.draw_gc = XCreateGC(XtDisplay(view), XtWindow(view),
                                     GCFunction | GCPlaneMask | GCForeground | GCBackground, &values);
    }
    RedrawViewArea(hw, x, y, width, height);
}

// Turns rows of the View into rows of the document and draws the lines that touch them, each as a
// whole. Nothing is cleared here: the caller or the server has to have done that.
void RedrawViewArea(HTMLWidget hw, int /*x*/, int y, int /*width*/, int height) {
    if (hw->html.line_count <= 0 || !hw->html.line_index) return;
    // Without a vertical bar scroll_y is 0, so View and document rows are the same.
    const int top = hw->html.use_vbar ? y + hw->html.scroll_y : y;
    const int bottom = top + height;
    LayoutElement** lines = hw->html.line_index;
    const int count = hw->html.line_count;
    // From the last line that starts above the area (it may reach into it) to the
    // first line that starts below it.
    const int first = std::max(LastLineAtOrAbove(lines, count, static_cast<long>(top) - 1), 0);
    const int last = std::min(LastLineAtOrAbove(lines, count, bottom) + 1, count - 1);
    if (!hw->html.draw_gc) return;
    for (int i = first; i <= last; i++) DrawDocLine(hw, i);
}

// Draws the View at once, but only clears the widget's own window and asks for exposure events
// there, so HTMLExpose renews the shadow and the gadgets later. Without a GC nothing has been
// shown yet, and the first exposure will paint everything.
void RepaintWholeView(HTMLWidget hw) {
    if (!hw->html.draw_gc) return;
    Display* display = XtDisplay(hw->html.view);
    XClearArea(display, XtWindow(hw->html.view), 0, 0, 0, 0, False);
    RedrawViewArea(hw, 0, 0, hw->html.view_width, hw->html.view_height);
    if (XtIsRealized(AsWidget(hw))) XClearArea(display, XtWindow(AsWidget(hw)), 0, 0, 0, 0, True);
}

// ---------------------------------------------------------------- documents

void ReleaseDocumentImages(HTMLWidget hw) {
    // HTMLDestroy and HTMLSetValues call this before the document is freed or parsed again. It
    // needs the display state, which holds the list of allocated colours.
    Widget w = AsWidget(hw);
    ReleaseColors(XtDisplay(w), DefaultColormapOfScreen(XtScreen(w)), hw->display.state->colors);
    ReleasePixmaps(hw);
}

// Makes an empty string count as no text at all, so the parser gets nullptr for both.
static char* NonEmpty(char* text) { return text && *text ? text : nullptr; }

// The parser receives the old list along with the new text, and its result takes the list's place.
// A list pointer therefore has to be null or valid on entry, which is why HTMLInitialize sets all
// three to null first.
void ReparseTexts(HTMLWidget hw, bool text, bool header, bool footer) {
    if (text) {
        hw->html.html_objects = HTMLParseMarkup(hw->html.html_objects, NonEmpty(hw->html.text));
        ReportBaseLinks(hw);
    }
    if (header)
        hw->html.header_objects = HTMLParseMarkup(hw->html.header_objects, NonEmpty(hw->html.headerText));
    if (footer)
        hw->html.footer_objects = HTMLParseMarkup(hw->html.footer_objects, NonEmpty(hw->html.footerText));
}

// The pointers are set to null so that a later release of the document does not free the lists a
// second time.
void FreeInternalLists(HTMLWidget hw) {
    FreeVisitedHrefs(hw->html.internal_hrefs);
    FreeLoadedDelayedList(hw->html.loaded_delayed);
    hw->html.internal_hrefs = hw->html.loaded_delayed = nullptr;
}

int PreformattedWidthOf(HTMLWidget hw) {
    // The callers here store the result in preformatted_width as a short, so a wider text is
    // capped at 32767 instead of wrapping to a negative width.
    return std::min(PreformattedWidth(&hw->html, hw->html.html_objects), 32767);
}

LayoutElement* ElementWithId(HTMLWidget hw, int id) {
    return FirstElementWithId(hw->html.elements, hw->html.line_index, hw->html.line_count, id);
}

// Several of these fields point at elements of the laid-out document and mean nothing once that is
// replaced.
static void ClearSelectionFields(HTMLWidget hw) {
    hw->html.select_start = hw->html.select_end = nullptr;
    hw->html.select_start_pos = hw->html.select_end_pos = 0;
    hw->html.new_start = hw->html.new_end = nullptr;
    hw->html.new_start_pos = hw->html.new_end_pos = 0;
    hw->html.active_anchor = nullptr;
    hw->html.anchor_start = hw->html.anchor_end = nullptr;
}

// The document part reads the widget's fonts and colours through its own
// fields (HTMLPartFonts): they follow the X resources.
static_assert(kFontCount == HTMLPartFontCount);

// Has to run before anything is measured or laid out, so HTMLInitialize calls it ahead of the
// first layout and HTMLSetValues before it compares anything. Repeating it is harmless: a font
// that has not changed keeps its wrapper object.
static void SyncPartWithResources(HTMLWidget hw) {
    HTMLDisplayState& state = *hw->display.state;
    // Without a body font nothing could be measured: the server's "fixed" stands in.
    if (!hw->display.fonts[0]) {
        // Once loaded, the font is kept in the state and used again, and HTMLDestroy frees it.
        if (!state.fallback_font) state.fallback_font = XLoadQueryFont(XtDisplay(AsWidget(hw)), "fixed");
        hw->display.fonts[0] = state.fallback_font;
    }
    for (int i = 0; i < kFontCount; i++) {
        XFontStruct* xfont = hw->display.fonts[i];
        // A missing font is replaced by the body font, so text in that style can still be
        // measured; only a missing body font leaves a null pointer.
        if (!xfont) {
            hw->html.*HTMLPartFonts[i] = i == 0 ? nullptr : hw->html.font;
            continue;
        }
        // A replaced wrapper moves to retired_fonts instead of being destroyed, because elements
        // laid out earlier may still point at it until the next layout. Wrappers are compared by
        // the XFontStruct they hold, so unchanged fonts keep their address.
        if (!state.fonts[i] || state.fonts[i]->font() != xfont) {
            if (state.fonts[i]) state.retired_fonts.push_back(std::move(state.fonts[i]));
            state.fonts[i] = std::make_unique<HTMLXFont>(xfont);
        }
        hw->html.*HTMLPartFonts[i] = state.fonts[i].get();
    }
    hw->html.widget = AsWidget(hw);
    hw->html.foreground = hw->manager.foreground;
    hw->html.background = hw->core.background_pixel;
}

// ---------------------------------------------------------------- methods

static void HTMLInitialize(Widget /*request*/, Widget nw, ArgList /*args*/, Cardinal* /*num_args*/) {
    // The order below matters: fonts come before parsing and measuring, the parsed text before its
    // preformatted width, and the View and bars before RelayoutView, which moves them.
    HTMLWidget hw = AsHTML(nw);
    // A size of zero means that none was asked for, and the toolkit would refuse to realize the
    // widget. A margin of 20 gives 40, and a margin of 0 gives 10.
    if (hw->core.width == 0)
        hw->core.width = static_cast<Dimension>(hw->html.marginWidth ? 2 * hw->html.marginWidth : 10);
    if (hw->core.height == 0)
        hw->core.height = static_cast<Dimension>(hw->html.marginHeight ? 2 * hw->html.marginHeight : 10);
    hw->html.anchorUnderlines = ClampUnderlines(hw->html.anchorUnderlines);
    hw->html.visitedAnchorUnderlines = ClampUnderlines(hw->html.visitedAnchorUnderlines);

    // Created first, since SyncPartWithResources reads it at once. The widget owns it, and
    // HTMLDestroy deletes it.
    hw->display.state = new HTMLDisplayState;
    SyncPartWithResources(hw);
    // These hooks give the document part access to Motif form controls, so they have to be in
    // place before the first layout.
    hw->html.make_form_control = MakeMotifFormControl;
    hw->html.form_control_font = MotifFormControlFont;
    hw->html.titleText = nullptr;
    hw->html.html_objects = hw->html.header_objects = hw->html.footer_objects = nullptr;
    ReparseTexts(hw, true, true, true);
    hw->html.elements = nullptr;
    hw->html.internal_hrefs = hw->html.loaded_delayed = nullptr;
    hw->html.form_controls = nullptr;
    hw->html.form_records = nullptr;
    hw->html.line_index = nullptr;
    hw->html.line_count = 0;
    hw->html.preformatted_width = static_cast<short>(PreformattedWidthOf(hw));
    // A null GC stands for a View not yet exposed; ViewScrollTo, RedrawViewArea and
    // RepaintWholeView all test for it.
    hw->html.draw_gc = nullptr;

    CreateViewAndBars(hw);
    // Set before the layout, because SetBar reads the offsets and limits them.
    hw->html.scroll_x = hw->html.scroll_y = 0;
    RelayoutView(hw);
    PlaceFormControls(hw);

    ClearSelectionFields(hw);
    hw->html.owned_count = 0;
    hw->html.motion_element = nullptr;
    hw->html.press_x = hw->html.press_y = 0;
    hw->html.press_time = hw->html.selection_time = 0;
    hw->display.state->anchor_cursor = XCreateFontCursor(XtDisplay(nw), XC_hand2);
}

// Frees everything the widget holds; the form controls stay the application's.
static void HTMLDestroy(Widget w) {
    HTMLWidget hw = AsHTML(w);
    // Images and colours go first, while the document and the display state still exist. The state
    // is deleted last, as the cursor and the fallback font are read from it.
    ReleaseDocumentImages(hw);
    FreeIconPixmaps(hw);
    hw->html.form_controls = nullptr;  // the application's
    HTMLPartReleaseDocument(&hw->html);
    if (hw->display.state->anchor_cursor) XFreeCursor(XtDisplay(w), hw->display.state->anchor_cursor);
    if (hw->display.state->fallback_font) XFreeFont(XtDisplay(w), hw->display.state->fallback_font);
    if (hw->html.draw_gc) XFreeGC(XtDisplay(w), hw->html.draw_gc);
    hw->html.draw_gc = nullptr;
    delete hw->display.state;
    hw->display.state = nullptr;
}

static XtGeometryResult ChildGeometryRequest(Widget /*w*/, XtWidgetGeometry* request,
                                             XtWidgetGeometry* reply) {
    // Grants every request of a child as it stands. After XtGeometryYes the toolkit applies the
    // change itself, so a child keeps that geometry until the next SetupScrollBars or bar move.
    reply->request_mode = request->request_mode;
    reply->x = request->x;
    reply->y = request->y;
    reply->width = request->width;
    reply->height = request->height;
    reply->border_width = request->border_width;
    return XtGeometryYes;
}

// Repeats just the placing of the bars from RelayoutView, for a change of height that needs no new
// layout. The caller passes 0 as vw when the vertical bar is hidden, so that the horizontal bar
// starts at the left edge.
static void MoveHorizontalBar(HTMLWidget hw, int vw, int hh) {
    if (!hw->html.use_hbar) return;
    int y;
    if (hw->html.horizontalScrollOnTop) {
        if (hw->html.use_vbar)
            XtMoveWidget(hw->html.verticalScrollBar, hw->html.verticalScrollBar->core.x, hh);
        y = 0;
    } else {
        y = hw->core.height - hh;
    }
    XtMoveWidget(hw->html.horizontalScrollBar, hw->html.verticalScrollOnRight ? 0 : vw, y);
}

static void HTMLResize(Widget w) {
    // Line breaks depend on the width alone, so a new layout is made only when the View's width
    // changes or the vertical bar has to come or go. Otherwise it is enough to adjust the View's
    // height and the bars.
    HTMLWidget hw = AsHTML(w);
    const int vw = VerticalBarWidth(hw), hh = HorizontalBarHeight(hw), st = ShadowOf(hw);
    if (hw->core.width <= vw) hw->core.width = static_cast<Dimension>(vw + 10);
    const int width = hw->core.width, height = hw->core.height;
    const int new_view_width = hw->html.use_vbar ? width - vw - 2 * st : width - 2 * st;
    // True when the present state of the bar no longer suits the new height. With a height of 400,
    // a bar of 15 and a shadow of 2 the limit is 381: a shown bar is dropped at a doc_height of
    // 381 or less, and a hidden one is needed above that.
    const bool vbar_changed = hw->html.use_vbar ? hw->html.doc_height <= height - hh - 2 * st
                                                : hw->html.doc_height > height - hh - 2 * st;
    if (new_view_width != hw->html.view_width || vbar_changed) {
        RelayoutView(hw);
    } else {
        const int new_view_height = hw->html.use_hbar ? height - hh - 2 * st : height - 2 * st;
        // Neither dimension of the View has changed, so what is on the screen still holds and no
        // repaint is needed.
        if (new_view_height == hw->html.view_height) return;
        MoveHorizontalBar(hw, hw->html.use_vbar ? vw : 0, hh);
        hw->html.view_height = static_cast<unsigned short>(std::max(new_view_height, 1));
        SetupScrollBars(hw);
    }
    PlaceFormControls(hw);
    RepaintWholeView(hw);
}

static void HTMLExpose(Widget w, XEvent* event, Region region) {
    HTMLWidget hw = AsHTML(w);
    // Draws only the frame and the gadgets, since the document has a window of its own and is
    // painted by ViewExposeHandler.
    const int st = ShadowOf(hw);
    const int x = (hw->html.use_vbar && !hw->html.verticalScrollOnRight) ? VerticalBarWidth(hw) : 0;
    const int y = (hw->html.use_hbar && hw->html.horizontalScrollOnTop) ? HorizontalBarHeight(hw) : 0;
    // The frame starts where the bars end, one shadow thickness ahead of the View, and surrounds
    // it on all four sides. This has to agree with the position that SetupScrollBars gives the
    // View.
    XmeDrawShadows(XtDisplay(w), XtWindow(w), hw->manager.top_shadow_GC, hw->manager.bottom_shadow_GC, x, y,
                   hw->html.view_width + 2 * st, hw->html.view_height + 2 * st, st, XmSHADOW_IN);
    XmeRedisplayGadgets(w, event, region);
}

// Every font change lays the document out again, the shift font of SUP and SUB
// included: its size moves the shifted text.
static bool AnyFontChanged(HTMLWidget c, HTMLWidget n) {
    // Compares pointers after SyncPartWithResources has run on the new record. A null body font
    // has been replaced there by the fallback that the old record already holds, so it does not
    // pass for a change.
    for (int i = 0; i < kFontCount; i++)
        if (c->display.fonts[i] != n->display.fonts[i]) return true;
    return false;
}

static Boolean HTMLSetValues(Widget current, Widget /*request*/, Widget nw, ArgList /*args*/,
                             Cardinal* /*num_args*/) {
    // The toolkit passes c as a copy of the record from before the change, while hw is the live
    // widget. The copy is shallow, so both share the same display state.
    HTMLWidget c = AsHTML(current), hw = AsHTML(nw);
    SyncPartWithResources(hw);
    hw->html.anchorUnderlines = ClampUnderlines(hw->html.anchorUnderlines);
    hw->html.visitedAnchorUnderlines = ClampUnderlines(hw->html.visitedAnchorUnderlines);
    // The addresses are compared, not the characters, so a new buffer with the same words still
    // counts as a change.
    const bool text = c->html.text != hw->html.text;
    const bool header = c->html.headerText != hw->html.headerText;
    const bool footer = c->html.footerText != hw->html.footerText;
    if (text || header || footer) {
        // Images and form controls belong to the document as a whole, so a change to one text
        // drops them all and parses all three texts again. They are let go before the parse, while
        // the old document can still be reached.
        FreeInternalLists(hw);
        ReleaseDocumentImages(hw);
        UnmapFormControls(hw);
        hw->html.form_controls = nullptr;
        ReparseTexts(hw, true, true, true);
        // A new document starts at its top. This comes before RelayoutView, which would otherwise
        // set up the bars with the old offsets.
        hw->html.scroll_x = hw->html.scroll_y = 0;
        hw->html.preformatted_width = static_cast<short>(PreformattedWidthOf(hw));
        RelayoutView(hw);
        RepaintWholeView(hw);
        GiveUpSelections(hw);
        ClearSelectionFields(hw);
    } else if (AnyFontChanged(c, hw) || c->html.activeAnchorFG != hw->html.activeAnchorFG ||
               c->html.activeAnchorBG != hw->html.activeAnchorBG ||
               c->html.anchorColor != hw->html.anchorColor ||
               c->html.visitedAnchorColor != hw->html.visitedAnchorColor ||
               c->html.dashedAnchorUnderlines != hw->html.dashedAnchorUnderlines ||
               c->html.dashedVisitedAnchorUnderlines != hw->html.dashedVisitedAnchorUnderlines ||
               c->html.anchorUnderlines != hw->html.anchorUnderlines ||
               c->html.visitedAnchorUnderlines != hw->html.visitedAnchorUnderlines) {
        // Slots 13 and 16 hold the plain and listing fonts. A change to either one has the
        // preformatted width measured again, and this has to precede RelayoutView, which takes the
        // document's width from it.
        if (c->display.fonts[13] != hw->display.fonts[13] || c->display.fonts[16] != hw->display.fonts[16])
            hw->html.preformatted_width = static_cast<short>(PreformattedWidthOf(hw));
        RelayoutView(hw);
        PlaceFormControls(hw);
        RepaintWholeView(hw);
    }
    // This test and the next stand apart from the chain above, so one call that changes several
    // settings may lay the document out more than once; the last pass decides the result.
    if (c->html.imageBorders != hw->html.imageBorders) {
        RelayoutView(hw);
        PlaceFormControls(hw);
        RepaintWholeView(hw);
    }
    if (c->html.percentVerticalSpace != hw->html.percentVerticalSpace) {
        RelayoutView(hw);
        PlaceFormControls(hw);
        RepaintWholeView(hw);
    }
    // False tells the toolkit that it need not expose the widget, since the branches above have
    // already repainted what changed.
    return False;
}
