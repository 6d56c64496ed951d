// Class and instance records of the HTML widget, for its own units. The
// document part (HTMLPart: resources the formatter reads, the mark-up, elements
// and line index) comes from the formatter's library; the display part after it
// holds what only an X display has: the font structures behind the formatter's
// fonts, colour cells and icon pixmaps.
#pragma once

#include <Xm/ManagerP.h>
#include <Xm/XmP.h>

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "htmlwidget/xt/HTMLWidget.h"
#include "htmlwidget/xt/HTMLImageDisplay.h"
#include "htmlwidget/core/HTMLInstance.h"
#include "htmlwidget/xt/HTMLXFont.h"

typedef struct _HTMLClassPart {
    int none;
} HTMLClassPart;

typedef struct _HTMLClassRec {
    CoreClassPart core_class;
    CompositeClassPart composite_class;
    ConstraintClassPart constraint_class;
    XmManagerClassPart manager_class;
    HTMLClassPart html_class;
} HTMLClassRec;

extern HTMLClassRec htmlViewClassRec;

// The 18 fonts in resource order, `font` .. `supSubFont`.
enum { kFontCount = 18 };

// The look of a form control whose widget is made only when it comes into view:
// what its widget is made with, and the size and font that gives, measured once
// for all the controls that look alike.
struct ControlShape {
    int type = 0;                        // FormControlType
    int columns = 0, rows = 0;           // 0: the toolkit's own
    int max_length = 0;                  // 0: none
    bool submit = false, reset = false;  // push buttons
    int width = 0, height = 0;
    const HTMLFont* font = nullptr;  // of the control's text; null: none
};

// What the widget keeps beside its document part, made in initialize and freed
// by destroy.
struct HTMLDisplayState {
    std::array<std::unique_ptr<HTMLXFont>, kFontCount> fonts;  // the formatter's view of the X fonts
    std::vector<std::unique_ptr<HTMLXFont>> retired_fonts;     // replaced ones, kept for old elements
    HTMLColorUse colors;                                       // colour cells this widget allocated
    Pixmap delayed_icon = 0, anchored_icon = 0, missing_icon = 0;
    Cursor anchor_cursor = 0;
    XFontStruct* fallback_font = nullptr;                   // loaded when the body font could not be had
    std::vector<std::unique_ptr<HTMLXFont>> control_fonts;  // the fonts of form controls' text
    std::unordered_map<std::string, ControlShape> control_shapes;  // by a key of what makes the look
    const HTMLFont* select_font = nullptr;                         // of SELECT options, once one is made
};

typedef struct _HTMLDisplayPart {
    XFontStruct* fonts[kFontCount];  // font resources, `font` .. `supSubFont`
    HTMLDisplayState* state;
} HTMLDisplayPart;

typedef struct _HTMLRec {
    CorePart core;
    CompositePart composite;
    ConstraintPart constraint;
    XmManagerPart manager;
    HTMLPart html;
    HTMLDisplayPart display;
} HTMLRec;

inline Widget AsWidget(HTMLWidget hw) { return reinterpret_cast<Widget>(hw); }
inline HTMLWidget AsHTML(Widget w) { return reinterpret_cast<HTMLWidget>(w); }
// The widget that holds a document part.
inline HTMLWidget OwnerOfPart(HTMLPart* part) { return AsHTML(part->widget); }
