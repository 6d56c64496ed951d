// The browser's application resources (class "Varlin"), its command-line options
// and the two sets of fallback resources. The record is filled once at start-up
// by the toolkit and read everywhere else.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>

// Integers are ints, strings char* (null when unset), Booleans the toolkit's
// one-byte Boolean. The field order is the record's own and differs from the
// order of the resource list.
struct vl_resources_t {
    int defaultWidth;
    int defaultHeight;
    char* homeDocument;
    char* sendmailCommand;
    char* printCommand;
    int cciPort;
    char* editCommand;
    Boolean editCommandUseXterm;
    char* xtermCommand;
    char* globalHistoryFile;
    char* defaultHotlistFile;
    char* personalAnnotationDirectory;
    char* annotationServer;
    char* defaultAuthorName;
    char* httpProxy;
    char* ftpProxy;
    char* waisProxy;
    char* gopherProxy;
    char* newsProxy;
    char* fileProxy;
    int colorsPerInlinedImage;
    char* uncompressCommand;
    char* gunzipCommand;
    char* recordCommandLocation;
    char* recordCommand;
    char* tmpDirectory;
    char* fullHostname;
    int hdfMaxImageDimension;
    int hdfMaxDisplayedDatasets;
    int hdfMaxDisplayedAttributes;
    char* docsDirectory;
    char* documentsMenuSpecfile;
    int maxWaisResponses;
    char* globalExtensionMap;
    char* personalExtensionMap;
    char* globalTypeMap;
    char* personalTypeMap;
    int twirlIncrement;
    int imageCacheSize;
    char* defaultFontChoice;
    Boolean kiosk;
    Boolean kioskNoExit;
    Boolean useGlobalHistory;
    Boolean displayURLsNotTitles;
    Boolean confirmExit;
    Boolean fancySelections;
    Boolean annotationsOnTop;
    Boolean trackVisitedAnchors;
    Boolean catchPriorAndNext;
    Boolean hdfPowerUser;
    Boolean reloadReloadsImages;
    Boolean simpleInterface;
    Boolean delayImageLoads;
    Boolean useDefaultExtensionMap;
    Boolean useDefaultTypeMap;
    Boolean twirlingTransferIcon;
    Boolean protectMeFromMyself;
    Boolean reverseInlinedBitmapColors;
    Boolean confirmDeleteAnnotation;
    Boolean tweakGopherTypes;
    Boolean gethostbynameIsEvil;
    Boolean autoPlaceWindows;
    Boolean initialWindowIconic;
    Boolean trackPointerMotion;
    Boolean trackFullURLs;
    char* mailFilterCommand;
    // Limits on the memory of inline images, in kilobytes of decoded pixels:
    // one image, and all the images of one page shown.
    int maxInlinedImageSize;
    int maxPageImagesSize;
    // The bound of one document's text, in kilobytes (its mark-up records are
    // bounded in proportion), and the longest one load may take, in seconds
    // (0: no limit).
    int maxDocumentSize;
    int loadTimeout;
};

// The one record every part of the browser reads. Before start-up has read the
// resources it holds the built-in defaults (vl_resources_set_defaults), so units
// and tests that run without the toolkit see the same values.
extern vl_resources_t vl_resources;

// The resources in the order the toolkit reads them: the 66 of the browser's
// settings, then its limits on image memory, on one document and on one load.
constexpr int vl_resource_count = 70;
extern XtResource vl_resource_list[vl_resource_count];

// The 19 command-line options.
constexpr int vl_option_count = 19;
extern XrmOptionDescRec vl_options[vl_option_count];

// The built-in home page: the file URL of the bundled start page.
const char* vl_default_home_document();
// The built-in documentation base: the file URL of the bundled pages' folder
// (no trailing '/'). $VARLIN_DOCS_DIRECTORY, when set, takes its place.
const char* vl_default_docs_directory();

// Null-terminated fallback resource lines ("specifier: value") for a colour or a
// monochrome display, as the toolkit takes them. The arrays live for the program.
char** vl_fallback_resources(bool colour);
int vl_fallback_resource_count(bool colour);

// Fills the record with every resource's default, as the toolkit would from an
// empty resource database. Strings point at static text.
void vl_resources_set_defaults();
