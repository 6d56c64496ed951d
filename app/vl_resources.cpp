/*
 * Holds the browser's settings record and the tables the toolkit fills it from: the resource list,
 * the command-line options and the fallback lines for colour and monochrome displays. Each list
 * entry carries the size and offset of its field, so the toolkit and vl_resources_set_defaults
 * write the same record through the same table. A static initialiser at the end of the unit puts
 * the defaults in place, and the toolkit's later read replaces them. The fallback lists are built
 * on first use from groups of specifiers that share one value.
 */
#include "app/vl_resources.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The toolkit's tables are declared with non-const strings; they are never written.
constexpr char* S(const char* text) { return const_cast<char*>(text); }

#define VL_FILE_URL_OF(path) "file://localhost" path
constexpr const char* kDefaultHomeDocument = VL_FILE_URL_OF(VARLIN_DOCS_DIR "/index.html");
constexpr const char* kDefaultDocsDirectory = VL_FILE_URL_OF(VARLIN_DOCS_DIR);
#undef VL_FILE_URL_OF

}  // namespace

// Zeroed before any dynamic initialiser runs. A unit whose static initialisers run ahead of this
// one's therefore sees null strings and zeros, not the defaults.
vl_resources_t vl_resources{};

const char* vl_default_home_document() { return kDefaultHomeDocument; }
const char* vl_default_docs_directory() { return kDefaultDocsDirectory; }

// The field's name doubles as its resource name, and size and offset come from the struct, so
// reordering vl_resources_t needs no change to the list. A default of type XtRString is text for
// the toolkit to convert; XtRImmediate means the pointer itself is the value, and it is null
// wherever the list uses it.
#define R(field, cls, type, default_type, default_value)                             \
    {                                                                                \
        S(#field), S(cls), S(type), sizeof(vl_resources_t::field),                   \
            static_cast<Cardinal>(offsetof(vl_resources_t, field)), S(default_type), \
            static_cast<XtPointer>(default_value)                                    \
    }

// The number of entries must match vl_resource_count. Too many do not compile, but too few leave
// zeroed entries at the end, whose null type would reach strcmp in vl_resources_set_defaults. The
// six proxy fields share the class ProxyGateway, so a single resource line naming that class sets
// them all, while a line with the field's own name sets one.
XtResource vl_resource_list[vl_resource_count] = {
    R(defaultFontChoice, "DefaultFontChoice", XtRString, XtRString, S("TimesRegular")),
    R(kiosk, "Kiosk", XtRBoolean, XtRString, S("False")),
    R(kioskNoExit, "KioskNoExit", XtRBoolean, XtRString, S("False")),
    R(useGlobalHistory, "UseGlobalHistory", XtRBoolean, XtRString, S("True")),
    R(displayURLsNotTitles, "DisplayURLsNotTitles", XtRBoolean, XtRString, S("False")),
    R(defaultWidth, "DefaultWidth", XtRInt, XtRString, S("640")),
    R(defaultHeight, "DefaultHeight", XtRInt, XtRString, S("700")),
    R(homeDocument, "HomeDocument", XtRString, XtRString, S(kDefaultHomeDocument)),
    R(confirmExit, "ConfirmExit", XtRBoolean, XtRString, S("True")),
    R(sendmailCommand, "SendmailCommand", XtRString, XtRString, S("/usr/lib/sendmail")),
    R(mailFilterCommand, "MailFilterCommand", XtRString, XtRImmediate, nullptr),
    R(printCommand, "PrintCommand", XtRString, XtRString, S("lpr")),
    R(cciPort, "CCIPort", XtRInt, XtRString, S("0")),
    R(editCommand, "EditCommand", XtRString, XtRImmediate, nullptr),
    R(editCommandUseXterm, "EditCommandUseXterm", XtRBoolean, XtRString, S("True")),
    R(xtermCommand, "XtermCommand", XtRString, XtRString, S("xterm")),
    R(globalHistoryFile, "GlobalHistoryFile", XtRString, XtRString, S("varlin-global-history")),
    R(defaultHotlistFile, "DefaultHotlistFile", XtRString, XtRString, S("varlin-hotlist-default")),
    R(personalAnnotationDirectory, "PersonalAnnotationDirectory", XtRString, XtRString,
      S("varlin-personal-annotations")),
    R(fancySelections, "FancySelections", XtRBoolean, XtRString, S("False")),
    R(defaultAuthorName, "DefaultAuthorName", XtRString, XtRImmediate, nullptr),
    R(annotationsOnTop, "AnnotationsOnTop", XtRBoolean, XtRString, S("False")),
    R(colorsPerInlinedImage, "ColorsPerInlinedImage", XtRInt, XtRString, S("50")),
    R(trackVisitedAnchors, "TrackVisitedAnchors", XtRBoolean, XtRString, S("True")),
    R(uncompressCommand, "UncompressCommand", XtRString, XtRString, S("uncompress")),
    R(gunzipCommand, "GunzipCommand", XtRString, XtRString, S("gunzip -f -n")),
    R(recordCommandLocation, "RecordCommandLocation", XtRString, XtRString, S("/bin/true")),
    R(recordCommand, "RecordCommand", XtRString, XtRString, S("true")),
    R(gethostbynameIsEvil, "GethostbynameIsEvil", XtRBoolean, XtRString, S("False")),
    R(autoPlaceWindows, "AutoPlaceWindows", XtRBoolean, XtRString, S("True")),
    R(initialWindowIconic, "InitialWindowIconic", XtRBoolean, XtRString, S("False")),
    R(tmpDirectory, "TmpDirectory", XtRString, XtRImmediate, nullptr),
    R(annotationServer, "AnnotationServer", XtRString, XtRImmediate, nullptr),
    R(catchPriorAndNext, "CatchPriorAndNext", XtRBoolean, XtRString, S("False")),
    R(httpProxy, "ProxyGateway", XtRString, XtRImmediate, nullptr),
    R(ftpProxy, "ProxyGateway", XtRString, XtRImmediate, nullptr),
    R(waisProxy, "ProxyGateway", XtRString, XtRImmediate, nullptr),
    R(gopherProxy, "ProxyGateway", XtRString, XtRImmediate, nullptr),
    R(newsProxy, "ProxyGateway", XtRString, XtRImmediate, nullptr),
    R(fileProxy, "ProxyGateway", XtRString, XtRImmediate, nullptr),
    R(fullHostname, "FullHostname", XtRString, XtRImmediate, nullptr),
    R(reverseInlinedBitmapColors, "ReverseInlinedBitmapColors", XtRBoolean, XtRString, S("False")),
    R(confirmDeleteAnnotation, "ConfirmDeleteAnnotation", XtRBoolean, XtRString, S("True")),
    R(tweakGopherTypes, "TweakGopherTypes", XtRBoolean, XtRString, S("True")),
    R(trackPointerMotion, "TrackPointerMotion", XtRBoolean, XtRString, S("True")),
    R(trackFullURLs, "TrackFullURLs", XtRBoolean, XtRString, S("True")),
    R(hdfMaxImageDimension, "HdfMaxImageDimension", XtRInt, XtRString, S("400")),
    R(hdfMaxDisplayedDatasets, "HdfMaxDisplayedDatasets", XtRInt, XtRString, S("15")),
    R(hdfMaxDisplayedAttributes, "HdfMaxDisplayedAttributes", XtRInt, XtRString, S("10")),
    R(hdfPowerUser, "HdfPowerUser", XtRBoolean, XtRString, S("False")),
    R(docsDirectory, "DocsDirectory", XtRString, XtRImmediate, nullptr),
    R(documentsMenuSpecfile, "DocumentsMenuSpecfile", XtRString, XtRString, S("/documents.menu")),
    R(reloadReloadsImages, "ReloadReloadsImages", XtRBoolean, XtRString, S("False")),
    R(simpleInterface, "SimpleInterface", XtRBoolean, XtRString, S("False")),
    R(maxWaisResponses, "MaxWaisResponses", XtRInt, XtRString, S("200")),
    R(delayImageLoads, "DelayImageLoads", XtRBoolean, XtRString, S("False")),
    R(useDefaultExtensionMap, "UseDefaultExtensionMap", XtRBoolean, XtRString, S("True")),
    R(globalExtensionMap, "GlobalExtensionMap", XtRString, XtRString, S("/usr/local/lib/varlin/mime.types")),
    R(personalExtensionMap, "PersonalExtensionMap", XtRString, XtRString, S("mime.types")),
    R(useDefaultTypeMap, "UseDefaultTypeMap", XtRBoolean, XtRString, S("True")),
    R(globalTypeMap, "GlobalTypeMap", XtRString, XtRString, S("/usr/local/lib/varlin/mailcap")),
    R(personalTypeMap, "PersonalTypeMap", XtRString, XtRString, S("mailcap")),
    R(twirlingTransferIcon, "TwirlingTransferIcon", XtRBoolean, XtRString, S("True")),
    R(twirlIncrement, "TwirlIncrement", XtRInt, XtRString, S("4096")),
    R(imageCacheSize, "ImageCacheSize", XtRInt, XtRString, S("2048")),
    R(protectMeFromMyself, "ProtectMeFromMyself", XtRBoolean, XtRString, S("False")),
    R(maxInlinedImageSize, "MaxInlinedImageSize", XtRInt, XtRString, S("16384")),
    R(maxPageImagesSize, "MaxPageImagesSize", XtRInt, XtRString, S("65536")),
    R(maxDocumentSize, "MaxDocumentSize", XtRInt, XtRString, S("262144")),
    R(loadTimeout, "LoadTimeout", XtRInt, XtRString, S("600")),
};

#undef R

// The value is the argument after the option, so the entry's own value stays null: "-ics 4096"
// stores "4096" under *imageCacheSize.
#define VALUE(option, specifier) \
    { S(option), S(specifier), XrmoptionSepArg, nullptr }
// The option stands alone and stores the fixed value given here: "-ngh" stores "False" under
// *useGlobalHistory.
#define FLAG(option, specifier, value) \
    { S(option), S(specifier), XrmoptionNoArg, S(value) }

// -mono, -color and -nd store into *nothingUseful, which matches no entry of the resource list;
// their effect comes from vl_prescan_arguments. They are still listed so that the toolkit removes
// them from argv, where they could otherwise be taken for the document to open. The number of
// entries must match vl_option_count.
XrmOptionDescRec vl_options[vl_option_count] = {
    VALUE("-fn", "*fontList"),
    VALUE("-ft", "*XmText*fontList"),
    VALUE("-fm", "*menubar*fontList"),
    VALUE("-home", "*homeDocument"),
    FLAG("-ngh", "*useGlobalHistory", "False"),
    FLAG("-mono", "*nothingUseful", "True"),
    FLAG("-color", "*nothingUseful", "True"),
    FLAG("-ghbnie", "*gethostbynameIsEvil", "True"),
    FLAG("-iconic", "*initialWindowIconic", "True"),
    FLAG("-i", "*initialWindowIconic", "True"),
    FLAG("-nd", "*nothingUseful", "True"),
    VALUE("-tmpdir", "*tmpDirectory"),
    FLAG("-dil", "*delayImageLoads", "True"),
    VALUE("-ics", "*imageCacheSize"),
    FLAG("-protect", "*protectMeFromMyself", "True"),
    FLAG("-kraut", "*mailFilterCommand", "kraut"),
    FLAG("-kiosk", "*kiosk", "True"),
    FLAG("-kioskNoExit", "*kioskNoExit", "True"),
    VALUE("-cciPort", "*cciPort"),
};

#undef VALUE
#undef FLAG

namespace {

// Fallback lines, grouped by value: every specifier of a group gets the value.
struct FallbackGroup {
    // Bare specifiers without the colon, which FallbackList adds when it builds the lines.
    std::vector<const char*> specifiers;
    const char* value;
};

// Widget fonts, margins, focus and document fonts: the first lines of both lists.
const std::vector<FallbackGroup> kCommonGroups = {
    {{"*XmLabel*fontList", "*XmLabelGadget*fontList", "*XmScale*fontList", "*XmBulletinBoard*labelFontList",
      "*optionmenu.XmLabelGadget*fontList"},
     "-*-helvetica-bold-r-normal-*-14-*-*-*-*-*-iso8859-1"},
    {{"*XmPushButton*fontList", "*XmPushButtonGadget*fontList", "*XmToggleButton*fontList",
      "*XmToggleButtonGadget*fontList", "*optionmenu*fontList", "*XmIconGadget*fontList",
      "*XmBulletinBoard*buttonFontList", "*XmList*fontList"},
     "-*-helvetica-medium-r-normal-*-14-*-iso8859-1"},
    {{"*menubar*fontList", "*XmMenuShell*XmPushButton*fontList", "*XmMenuShell*XmLabelGadget*fontList",
      "*XmMenuShell*XmPushButtonGadget*fontList", "*XmMenuShell*XmCascadeButton*fontList",
      "*XmMenuShell*XmCascadeButtonGadget*fontList", "*XmCascadeButton*fontList",
      "*XmCascadeButtonGadget*fontList", "*XmMenuShell*XmToggleButton*fontList",
      "*XmMenuShell*XmToggleButtonGadget*fontList", "*pulldownmenu*fontList"},
     "-*-helvetica-bold-o-normal-*-14-*-iso8859-1"},
    {{"*XmText.fontList", "*XmTextField.fontList"}, "-*-lucidatypewriter-medium-r-normal-*-14-*-iso8859-1"},
    {{"*optionmenu*marginHeight", "*menubar.marginHeight", "*XmMenuShell*XmToggleButtonGadget*marginHeight",
      "*XmScrolledWindow*spacing", "*XmText*highlightThickness", "*XmTextField*highlightThickness",
      "*XmPushButton*highlightThickness", "*XmScrollBar*highlightThickness", "*highlightThickness"},
     "0"},
    {{"*pulldownmenu*XmPushButton*marginHeight", "*pulldownmenu*XmPushButton*marginWidth",
      "*menubar*marginHeight", "*menubar*marginLeft"},
     "1"},
    {{"*XmMenuShell*XmToggleButtonGadget*spacing"}, "2"},
    {{"*pulldownmenu*XmPushButton*marginLeft", "*pulldownmenu*XmPushButton*marginRight",
      "*XmList*listMarginWidth", "*XmMenuShell*marginLeft"},
     "3"},
    {{"*XmMenuShell*marginRight", "*XmMenuShell*XmLabelGadget*marginHeight", "*XmToggleButtonGadget*spacing",
      "*XmToggleButton*spacing", "*XmText*marginHeight"},
     "4"},
    {{"*optionmenu*marginTop", "*optionmenu*marginBottom", "*optionmenu*marginWidth"}, "5"},
    {{"*menubar.spacing"}, "7"},
    {{"*XmMenuShell*XmToggleButtonGadget*indicatorSize"}, "12"},
    {{"*XmScrollBar*width", "*XmScrollBar*height"}, "18"},
    {{"*XmScale*scaleHeight"}, "20"},
    {{"*Hbar*height", "*Vbar*width"}, "22"},
    {{"*fsb*XmText*width", "*fsb*XmTextField*width"}, "420"},
    {{"*fillOnSelect", "*visibleWhenOff"}, "True"},
    {{"*keyboardFocusPolicy"}, "pointer"},
    {{"*TitleFont", "*Header1Font"}, "-adobe-times-bold-r-normal-*-24-*-*-*-*-*-iso8859-1"},
    {{"*Header2Font"}, "-adobe-times-bold-r-normal-*-18-*-*-*-*-*-iso8859-1"},
    {{"*BoldFont", "*Header3Font"}, "-adobe-times-bold-r-normal-*-17-*-*-*-*-*-iso8859-1"},
    {{"*Header4Font"}, "-adobe-times-bold-r-normal-*-14-*-*-*-*-*-iso8859-1"},
    {{"*Header5Font"}, "-adobe-times-bold-r-normal-*-12-*-*-*-*-*-iso8859-1"},
    {{"*Header6Font"}, "-adobe-times-bold-r-normal-*-10-*-*-*-*-*-iso8859-1"},
    {{"*Font"}, "-adobe-times-medium-r-normal-*-17-*-*-*-*-*-iso8859-1"},
    {{"*ItalicFont", "*AddressFont"}, "-adobe-times-medium-i-normal-*-17-*-*-*-*-*-iso8859-1"},
    {{"*FixedFont"}, "-adobe-courier-medium-r-normal-*-17-*-*-*-*-*-iso8859-1"},
    {{"*PlainFont"}, "-adobe-courier-medium-r-normal-*-14-*-*-*-*-*-iso8859-1"},
    {{"*ListingFont"}, "-adobe-courier-medium-r-normal-*-12-*-*-*-*-*-iso8859-1"},
};

// Anchor underlines and the scroll bar's side: the last lines of both lists.
const std::vector<FallbackGroup> kUnderlineGroups = {
    {{"*AnchorUnderlines", "*VisitedAnchorUnderlines"}, "1"},
    {{"*DashedVisitedAnchorUnderlines", "*VerticalScrollOnRight"}, "True"},
};

// Used between the common and the underline groups on a colour display. Each colour has four
// hexadecimal digits per channel, so #1d1d15155b5b is red 1d1d, green 1515 and blue 5b5b.
const std::vector<FallbackGroup> kColourGroups = {
    {{"*SupSubFont"}, "-adobe-times-medium-r-normal-*-10-*-*-*-*-*-iso8859-1"},
    {{"*Foreground"}, "#000000000000"},
    {{"*XmScrollBar*Foreground"}, "#bfbfbfbfbfbf"},
    {{"*XmLabel*Foreground", "*XmToggleButton*Foreground", "*logo*Foreground",
      "*searchindex_button*Foreground"},
     "#1d1d15155b5b"},
    {{"*XmPushButton*Foreground"}, "#5b5b00000000"},
    {{"*Background", "*XmList*Background", "*XmText*Background", "*XmSelectionBox*Background",
      "*XmMessageBox*Background", "*HighlightColor", "*activeAnchorBG"},
     "#bfbfbfbfbfbf"},
    {{"*XmTextField*Background"}, "#9c9c9c9c9c9c"},
    {{"*TopShadowColor", "*XmList*TopShadowColor", "*XmText*TopShadowColor", "*XmSelectionBox*TopShadowColor",
      "*XmMessageBox*TopShadowColor"},
     "#e7e7e7e7e7e7"},
    {{"*TroughColor"}, "#646464646464"},
    {{"*SelectColor"}, "#ffffffff0000"},
    {{"*visitedAnchorColor"}, "#3f3f0f0f7b7b"},
    {{"*anchorColor"}, "#00000000b0b0"},
    {{"*activeAnchorFG"}, "#ffff00000000"},
};

// The counterpart for one-plane displays, limited to black and white. It also sets
// *BottomShadowColor, which the colour groups leave alone.
const std::vector<FallbackGroup> kMonochromeGroups = {
    {{"*SupSubFont"}, "-adobe-courier-medium-r-normal-*-10-*-*-*-*-*-iso8859-1"},
    {{"*Foreground", "*TopShadowColor", "*BottomShadowColor", "*anchorColor", "*visitedAnchorColor",
      "*activeAnchorFG", "*TroughColor", "*SelectColor"},
     "black"},
    {{"*Background", "*activeAnchorBG"}, "white"},
};

// One built list: the lines themselves and the null-terminated array over them.
struct FallbackList {
    // Owns the text that array points into, so it must not change once array is filled.
    std::vector<std::string> lines;
    // Writable pointers, as the toolkit's interface takes char**. A copied FallbackList would
    // still point into the strings of the one it was copied from, so the lists are handed round by
    // reference.
    std::vector<char*> array;

    // Flattens the groups in the order common, own, underline, with one line for each specifier.
    // The group {"*XmScrollBar*width", "*XmScrollBar*height"} with the value "18" gives
    // "*XmScrollBar*width: 18" and "*XmScrollBar*height: 18".
    explicit FallbackList(const std::vector<FallbackGroup>& own) {
        for (const auto* groups : {&kCommonGroups, &own, &kUnderlineGroups})
            for (const FallbackGroup& group : *groups)
                for (const char* specifier : group.specifiers)
                    lines.push_back(std::string(specifier) + ": " + group.value);
        // A separate pass after the last push_back: while lines grows, its strings may move, and
        // short ones keep their characters inside the string object, so pointers taken earlier
        // would dangle.
        for (std::string& line : lines) array.push_back(line.data());
        // The toolkit finds the end of the list by this null; it makes array one longer than
        // lines.
        array.push_back(nullptr);
    }
};

// Both lists are built on the first call, whichever one is asked for, and stay until the program
// exits, so pointers into them remain valid. The group tables are initialised at run time, so a
// static initialiser of another unit must not call this.
FallbackList& fallbackList(bool colour) {
    static FallbackList colourList(kColourGroups);
    static FallbackList monochromeList(kMonochromeGroups);
    return colour ? colourList : monochromeList;
}

// Takes the words the toolkit's own converter reads as true, in upper or lower case; "TRUE" and
// "on" pass. Other text, including the empty string, is false. Null is not allowed, so the caller
// tests for it first.
bool parseBoolean(const char* text) {
    for (const char* yes : {"true", "yes", "on", "1"})
        if (strcasecmp(text, yes) == 0) return true;
    return false;
}

}  // namespace

// Gives out the static list's own array, not a copy, so the caller must not free it.
char** vl_fallback_resources(bool colour) { return fallbackList(colour).array.data(); }

// Counts the lines without the closing null of the array.
int vl_fallback_resource_count(bool colour) { return static_cast<int>(fallbackList(colour).lines.size()); }

// Walks the resource list and writes each default into its field, converting it by resource type.
// It overwrites what is there, so a call after the toolkit has read the resources would lose the
// user's settings. The list is defined above the static initialiser that calls this, and objects
// of one unit are initialised in order, so its entries are ready by then.
void vl_resources_set_defaults() {
    auto* base = reinterpret_cast<char*>(&vl_resources);
    for (const XtResource& resource : vl_resource_list) {
        // The offset counts bytes from the start of the record, hence the char pointer as base.
        char* field = base + resource.resource_offset;
        // Relies on each default in the list being text or null; a number stored directly as an
        // immediate value would be read here as an address.
        const auto* text = static_cast<const char*>(resource.default_addr);
        // Type names are compared by content, since equal names need not share one address.
        if (std::strcmp(resource.resource_type, XtRInt) == 0) {
            // The text "640" of defaultWidth becomes the int 640; a null default would give 0.
            const int value = text ? std::atoi(text) : 0;
            std::memcpy(field, &value, sizeof value);
        } else if (std::strcmp(resource.resource_type, XtRBoolean) == 0) {
            // The null test comes first because parseBoolean cannot take null. The value must have
            // the toolkit's Boolean type: its fields lie side by side, and copying a wider type
            // would overwrite the next one.
            const Boolean value = text && parseBoolean(text);
            std::memcpy(field, &value, sizeof value);
        } else {
            // Stores the pointer without copying the text. The field then refers to a literal or
            // is null, so code that replaces it must neither free nor modify the old string.
            char* value = const_cast<char*>(text);
            std::memcpy(field, &value, sizeof value);
        }
    }
}

// Units that run before the toolkit has read the resources, and tests that never
// start it, see the defaults.
static const bool defaultsInPlace = (vl_resources_set_defaults(), true);
