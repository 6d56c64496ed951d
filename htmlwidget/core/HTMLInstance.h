// The HTML widget's own part of its instance record: its resources in resource
// order and its private fields. The parser and the formatter read their
// settings from here and keep the document's mark-up, elements, line index,
// forms and controls here. The widget class embeds this part after the Core,
// Composite, Constraint and XmManager parts, sets `widget` to itself and keeps
// `foreground`, `background` and the 18 fonts in step with its resources (the
// font fields hold the HTMLFont adapters of its XFontStruct resources).
//
// The toolkit types below are declared exactly as the X headers declare them,
// so this part can sit in the widget's record unchanged while this library
// itself never sees X.
#pragma once

typedef struct _WidgetRec* Widget;
typedef struct _XtCallbackRec* XtCallbackList;
typedef struct _XGC* GC;
typedef unsigned long Pixel;
typedef unsigned long Pixmap;
typedef unsigned long Time;
typedef unsigned long Atom;
typedef unsigned short Dimension;
typedef char Boolean;

class HTMLFont;
class HTMLStringStore;
struct mark_up;
struct LayoutElement;
struct InlineImage;
struct FormControl;
struct FormRecord;
struct HTMLPart;

// A single link of a list of strings; each node owns its heap copy.
struct HTMLStringNode {
    char* string;
    HTMLStringNode* next;
};

using HTMLVisitedTestProc = int (*)(Widget widget, char* href);
using HTMLResolveImageProc = InlineImage* (*)(Widget widget, char* src, int noload);
using HTMLResolveDelayedImageProc = InlineImage* (*)(Widget widget, char* src);
using HTMLPointerMotionProc = void (*)(Widget widget, char* href);

// How the widget makes the toolkit side of a form control (the Motif widget and
// its size) and finds the font of its text; see HTMLForms.h.
using HTMLFormControlMaker = FormControl* (*)(HTMLPart* hw, const char* mark_text, int x, int y, int id,
                                              FormRecord* form);
using HTMLFormControlFontFinder = const HTMLFont* (*)(HTMLPart* hw, FormControl* control);

struct HTMLPart {
    // Resources.
    Dimension marginWidth;
    Dimension marginHeight;
    Widget view;
    Widget horizontalScrollBar;
    Widget verticalScrollBar;
    Boolean horizontalScrollOnTop;
    Boolean verticalScrollOnRight;
    XtCallbackList anchorCallback;
    XtCallbackList linkCallback;
    XtCallbackList submitFormCallback;
    char* titleText;  // output: the TITLE of the last layout, owned here
    char* text;       // the caller's text, kept without copying
    char* headerText;
    char* footerText;
    Pixel anchorColor;
    Pixel visitedAnchorColor;
    Pixel activeAnchorFG;
    Pixel activeAnchorBG;
    int anchorUnderlines;
    int visitedAnchorUnderlines;
    Boolean dashedAnchorUnderlines;
    Boolean dashedVisitedAnchorUnderlines;
    Boolean fancySelections;
    Boolean imageBorders;
    Boolean delayImageLoads;
    Boolean isIndex;  // output: the document has ISINDEX
    int percentVerticalSpace;
    const HTMLFont* font;
    const HTMLFont* italicFont;
    const HTMLFont* boldFont;
    const HTMLFont* fixedFont;
    const HTMLFont* fixedboldFont;
    const HTMLFont* fixeditalicFont;
    const HTMLFont* header1Font;
    const HTMLFont* header2Font;
    const HTMLFont* header3Font;
    const HTMLFont* header4Font;
    const HTMLFont* header5Font;
    const HTMLFont* header6Font;
    const HTMLFont* addressFont;
    const HTMLFont* plainFont;
    const HTMLFont* plainboldFont;
    const HTMLFont* plainitalicFont;
    const HTMLFont* listingFont;
    const HTMLFont* supSubFont;
    HTMLVisitedTestProc previouslyVisitedTestFunction;
    HTMLResolveImageProc resolveImageFunction;
    HTMLResolveDelayedImageProc resolveDelayedImage;
    HTMLPointerMotionProc pointerMotionCallback;

    // Private fields.
    short preformatted_width;
    unsigned short view_width;
    unsigned short view_height;
    int doc_width;
    int doc_height;
    int scroll_x;
    int scroll_y;
    unsigned char use_hbar;
    unsigned char use_vbar;
    LayoutElement* elements;
    int line_count;
    LayoutElement** line_index;
    LayoutElement* select_start;
    LayoutElement* select_end;
    int select_start_pos;
    int select_end_pos;
    LayoutElement* new_start;
    LayoutElement* new_end;
    int new_start_pos;
    int new_end_pos;
    LayoutElement* active_anchor;
    // The whole anchor of active_anchor while it is pressed; the stored
    // selection stays as it was exported.
    LayoutElement* anchor_start;
    LayoutElement* anchor_end;
    // The X selections the widget took for its stored selection.
    Atom owned_selections[8];
    int owned_count;
    GC draw_gc;
    int press_x;
    int press_y;
    Time press_time;
    Time selection_time;
    mark_up* html_objects;
    mark_up* header_objects;
    mark_up* footer_objects;
    HTMLStringNode* internal_hrefs;
    HTMLStringNode* loaded_delayed;
    FormControl* form_controls;
    FormRecord* form_records;
    LayoutElement* motion_element;
    HTMLStringStore* layout_strings;  // the element texts, hrefs and NAMEs of the layout

    // What the part needs of the widget around it.
    Widget widget;                                // handed to the application's functions
    Pixel foreground;                             // the manager's foreground
    Pixel background;                             // the core background
    HTMLFormControlMaker make_form_control;       // null: controls get no toolkit side
    HTMLFormControlFontFinder form_control_font;  // null: controls have no font
};

// The 18 font fields in resource order, `font` .. `supSubFont`.
inline constexpr int HTMLPartFontCount = 18;
inline constexpr const HTMLFont* HTMLPart::*HTMLPartFonts[HTMLPartFontCount] = {
    &HTMLPart::font,          &HTMLPart::italicFont,
    &HTMLPart::boldFont,      &HTMLPart::fixedFont,
    &HTMLPart::fixedboldFont, &HTMLPart::fixeditalicFont,
    &HTMLPart::header1Font,   &HTMLPart::header2Font,
    &HTMLPart::header3Font,   &HTMLPart::header4Font,
    &HTMLPart::header5Font,   &HTMLPart::header6Font,
    &HTMLPart::addressFont,   &HTMLPart::plainFont,
    &HTMLPart::plainboldFont, &HTMLPart::plainitalicFont,
    &HTMLPart::listingFont,   &HTMLPart::supSubFont,
};

// The resource defaults that are plain values (margins 20, 90 percent vertical
// space, vertical bar on the right); every pointer, colour and flag 0.
void HTMLPartSetDefaults(HTMLPart* hw);

// Parses `text`, `headerText` and `footerText` into the three mark-up lists
// (each call frees the old lists first).
void HTMLPartParseTexts(HTMLPart* hw);

// Frees everything the shown document allocated: the mark-up lists, elements,
// line index, title, internal lists and form records. The form controls are
// not freed: the application keeps them with the document's history
// (FreeFormControls frees a list of them).
void HTMLPartReleaseDocument(HTMLPart* hw);
// Frees what a layout made (elements, their strings, the line index, title and
// form records) and keeps the parsed mark-up lists.
void HTMLPartReleaseLayout(HTMLPart* hw);
