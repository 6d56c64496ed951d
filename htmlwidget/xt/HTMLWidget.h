// The HTML widget (class "HTML", a Motif manager): shows one document in a
// scrollable drawing area named "View", with the scroll bars "Vbar" and "Hbar".
// The application drives it through the resources named here and the HTML...
// calls below; the widget reaches the application only through its callbacks and
// the resolver functions given as resources.
#pragma once

#include <X11/Intrinsic.h>

#include "htmlwidget/core/HTMLInstance.h"

extern WidgetClass htmlViewWidgetClass;
typedef struct _HTMLClassRec* HTMLWidgetClass;
typedef struct _HTMLRec* HTMLWidget;

// Resource names and classes.
#define HTMLNmarginWidth ((char*)"marginWidth")
#define HTMLNmarginHeight ((char*)"marginHeight")
#define HTMLNanchorCallback ((char*)"anchorCallback")
#define HTMLNlinkCallback ((char*)"linkCallback")
#define HTMLNsubmitFormCallback ((char*)"submitFormCallback")
#define HTMLNtext ((char*)"text")
#define HTMLNheaderText ((char*)"headerText")
#define HTMLNfooterText ((char*)"footerText")
#define HTMLNtitleText ((char*)"titleText")
#define HTMLNanchorUnderlines ((char*)"anchorUnderlines")
#define HTMLNvisitedAnchorUnderlines ((char*)"visitedAnchorUnderlines")
#define HTMLNdashedAnchorUnderlines ((char*)"dashedAnchorUnderlines")
#define HTMLNdashedVisitedAnchorUnderlines ((char*)"dashedVisitedAnchorUnderlines")
#define HTMLNanchorColor ((char*)"anchorColor")
#define HTMLNvisitedAnchorColor ((char*)"visitedAnchorColor")
#define HTMLNactiveAnchorFG ((char*)"activeAnchorFG")
#define HTMLNactiveAnchorBG ((char*)"activeAnchorBG")
#define HTMLNpercentVerticalSpace ((char*)"percentVerticalSpace")
#define HTMLNimageBorders ((char*)"imageBorders")
#define HTMLNdelayImageLoads ((char*)"delayImageLoads")
#define HTMLNfancySelections ((char*)"fancySelections")
#define HTMLNisIndex ((char*)"isIndex")
#define HTMLNview ((char*)"view")
#define HTMLNverticalScrollBar ((char*)"verticalScrollBar")
#define HTMLNhorizontalScrollBar ((char*)"horizontalScrollBar")
#define HTMLNverticalScrollOnRight ((char*)"verticalScrollOnRight")
#define HTMLNhorizontalScrollOnTop ((char*)"horizontalScrollOnTop")
#define HTMLNfont ((char*)"font")
#define HTMLNitalicFont ((char*)"italicFont")
#define HTMLNboldFont ((char*)"boldFont")
#define HTMLNfixedFont ((char*)"fixedFont")
#define HTMLNfixedboldFont ((char*)"fixedboldFont")
#define HTMLNfixeditalicFont ((char*)"fixeditalicFont")
#define HTMLNheader1Font ((char*)"header1Font")
#define HTMLNheader2Font ((char*)"header2Font")
#define HTMLNheader3Font ((char*)"header3Font")
#define HTMLNheader4Font ((char*)"header4Font")
#define HTMLNheader5Font ((char*)"header5Font")
#define HTMLNheader6Font ((char*)"header6Font")
#define HTMLNaddressFont ((char*)"addressFont")
#define HTMLNplainFont ((char*)"plainFont")
#define HTMLNplainboldFont ((char*)"plainboldFont")
#define HTMLNplainitalicFont ((char*)"plainitalicFont")
#define HTMLNlistingFont ((char*)"listingFont")
#define HTMLNsupSubFont ((char*)"supSubFont")
#define HTMLNpreviouslyVisitedTestFunction ((char*)"previouslyVisitedTestFunction")
#define HTMLNresolveImageFunction ((char*)"resolveImageFunction")
#define HTMLNresolveDelayedImage ((char*)"resolveDelayedImage")
#define HTMLNpointerMotionCallback ((char*)"pointerMotionCallback")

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

// Call data of submitFormCallback: the form's attributes and its fields in
// document order (a name or value may be null).
struct FormSubmitData {
    XEvent* event;
    char* href;  // the form's action
    char* method;
    char* enctype;
    char* encentity;
    int field_count;
    char** field_names;
    char** field_values;
};

// Shows a new document (null keeps what is shown, "" clears it) scrolled to the
// named anchor `target` or else to element `element_id`; the widget keeps the
// texts without copying and borrows `controls`.
void HTMLShowDocument(Widget w, char* text, char* header, char* footer, int element_id, char* target,
                      FormControl* controls);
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
int HTMLFindString(Widget w, char* pattern, DocPosition* start, DocPosition* end, int backward, int caseless);
