// The HTML widget (class "HTML", a Motif manager): shows one document in a
// scrollable drawing area named "View", with the scroll bars "Vbar" and "Hbar".
// The application drives it through the resources named here and the HTML...
// calls below; the widget reaches the application only through its callbacks and
// the resolver functions given as resources.
#pragma once

#include <X11/Intrinsic.h>

#include "HTMLInstance.h"

extern WidgetClass htmlViewWidgetClass;
typedef struct _HTMLClassRec* HTMLWidgetClass;
typedef struct _HTMLRec* HTMLWidget;

// Resource names and classes.
#define HTMLNmarginWidth "marginWidth"
#define HTMLNmarginHeight "marginHeight"
#define HTMLNanchorCallback "anchorCallback"
#define HTMLNlinkCallback "linkCallback"
#define HTMLNsubmitFormCallback "submitFormCallback"
#define HTMLNtext "text"
#define HTMLNheaderText "headerText"
#define HTMLNfooterText "footerText"
#define HTMLNtitleText "titleText"
#define HTMLNanchorUnderlines "anchorUnderlines"
#define HTMLNvisitedAnchorUnderlines "visitedAnchorUnderlines"
#define HTMLNdashedAnchorUnderlines "dashedAnchorUnderlines"
#define HTMLNdashedVisitedAnchorUnderlines "dashedVisitedAnchorUnderlines"
#define HTMLNanchorColor "anchorColor"
#define HTMLNvisitedAnchorColor "visitedAnchorColor"
#define HTMLNactiveAnchorFG "activeAnchorFG"
#define HTMLNactiveAnchorBG "activeAnchorBG"
#define HTMLNpercentVerticalSpace "percentVerticalSpace"
#define HTMLNimageBorders "imageBorders"
#define HTMLNdelayImageLoads "delayImageLoads"
#define HTMLNfancySelections "fancySelections"
#define HTMLNisIndex "isIndex"
#define HTMLNview "view"
#define HTMLNverticalScrollBar "verticalScrollBar"
#define HTMLNhorizontalScrollBar "horizontalScrollBar"
#define HTMLNverticalScrollOnRight "verticalScrollOnRight"
#define HTMLNhorizontalScrollOnTop "horizontalScrollOnTop"
#define HTMLNfont "font"
#define HTMLNitalicFont "italicFont"
#define HTMLNboldFont "boldFont"
#define HTMLNfixedFont "fixedFont"
#define HTMLNfixedboldFont "fixedboldFont"
#define HTMLNfixeditalicFont "fixeditalicFont"
#define HTMLNheader1Font "header1Font"
#define HTMLNheader2Font "header2Font"
#define HTMLNheader3Font "header3Font"
#define HTMLNheader4Font "header4Font"
#define HTMLNheader5Font "header5Font"
#define HTMLNheader6Font "header6Font"
#define HTMLNaddressFont "addressFont"
#define HTMLNplainFont "plainFont"
#define HTMLNplainboldFont "plainboldFont"
#define HTMLNplainitalicFont "plainitalicFont"
#define HTMLNlistingFont "listingFont"
#define HTMLNsupSubFont "supSubFont"
#define HTMLNpreviouslyVisitedTestFunction "previouslyVisitedTestFunction"
#define HTMLNresolveImageFunction "resolveImageFunction"
#define HTMLNresolveDelayedImage "resolveDelayedImage"
#define HTMLNpointerMotionCallback "pointerMotionCallback"

// Function resources: HTMLVisitedTestProc, HTMLResolveImageProc,
// HTMLResolveDelayedImageProc and HTMLPointerMotionProc (HTMLInstance.h).

// A position in a document: an element id and a character index in it.
struct DocPosition {
    int id;
    int pos;
};

// A BASE mark of the text: call data of linkCallback and HTMLCollectBaseLinks.
struct BaseLinkData {
    char* href;
    char* role;
};

// Call data of anchorCallback.
struct AnchorActivateData {
    XEvent* event;
    int element_id;
    char* text;
    char* href;
};

// Shows a new document (null keeps what is shown, "" clears it) scrolled to the
// named anchor `target` or else to element `element_id`; the widget keeps the
// texts without copying and borrows `controls`.
void HTMLShowDocument(Widget w, char* text, char* header, char* footer, int element_id,
                      char* target, FormControl* controls);
char* HTMLExportText(Widget w, int format);
int HTMLElementIdAt(Widget w, int x, int y);
int HTMLElementPosition(Widget w, int element_id, int* x, int* y);
void HTMLScrollToElement(Widget w, int element_id);
int HTMLNamedAnchorPosition(Widget w, char* name, int* x, int* y);
int HTMLNamedAnchorId(Widget w, char* name);
char** HTMLCollectHrefs(Widget w, int* count);
char** HTMLCollectImageSources(Widget w, int* count);
BaseLinkData* HTMLCollectBaseLinks(Widget w, int* count);
FormControl* HTMLFormControlList(Widget w);
void HTMLReleaseImageResources(Widget w);
void HTMLDestroyFormControls(FormControl* controls);
void HTMLRecheckVisited(Widget w, HTMLVisitedTestProc test);
void HTMLDropSelection(Widget w);
void HTMLSelectRange(Widget w, DocPosition start, DocPosition end);
char* HTMLTextWithSelection(Widget w, char** start, char** end, char** insert);
int HTMLFindString(Widget w, char* pattern, DocPosition* start, DocPosition* end, int backward,
                   int caseless);
