#include "HTInit.h"

#include "HTFile.h"
#include "HTFormat.h"
#include "HTMIME.h"
#include "HTPresent.h"

#include <initializer_list>

namespace {

struct SuffixGroup {
    const char* type;
    std::initializer_list<const char*> suffixes;
};

// Registered in this order, each suffix at the head of the list, so a later
// line wins over an earlier one for the same suffix.
const SuffixGroup kBuiltInSuffixes[] = {
    {"application/octet-stream",
     {".uu", ".saveme", ".dump", ".hqx", ".arc", ".o", ".a", ".bin", ".exe", ".z", ".gz"}},
    {"application/oda", {".oda"}},
    {"application/pdf", {".pdf"}},
    {"application/postscript", {".eps", ".ai", ".ps"}},
    {"application/rtf", {".rtf"}},
    {"application/x-dvi", {".dvi"}},
    {"application/x-hdf", {".hdf"}},
    {"application/x-latex", {".latex"}},
    {"application/x-netcdf", {".cdf", ".nc"}},
    {"application/x-tex", {".tex"}},
    {"application/x-texinfo", {".texinfo", ".texi"}},
    {"application/x-troff", {".t", ".tr", ".roff"}},
    {"application/x-troff-man", {".man"}},
    {"application/x-troff-me", {".me"}},
    {"application/x-troff-ms", {".ms"}},
    {"application/x-wais-source", {".src", ".wsrc"}},
    {"application/zip", {".zip"}},
    {"application/x-bcpio", {".bcpio"}},
    {"application/x-cpio", {".cpio"}},
    {"application/x-gtar", {".gtar"}},
    {"application/x-shar", {".shar", ".sh"}},
    {"application/x-sv4cpio", {".sv4cpio"}},
    {"application/x-sv4crc", {".sv4crc"}},
    {"application/x-tar", {".tar"}},
    {"application/x-ustar", {".ustar"}},
    {"audio/basic", {".snd", ".au"}},
    {"audio/x-aiff", {".aifc", ".aif", ".aiff"}},
    {"audio/x-wav", {".wav"}},
    {"image/gif", {".gif"}},
    {"image/ief", {".ief"}},
    {"image/jpeg", {".jfif", ".jfif-tbnl", ".jpe", ".jpg", ".jpeg"}},
    {"image/tiff", {".tif", ".tiff"}},
    {"image/x-cmu-rast", {".ras"}},
    {"image/x-portable-anymap", {".pnm"}},
    {"image/x-portable-bitmap", {".pbm"}},
    {"image/x-portable-graymap", {".pgm"}},
    {"image/x-portable-pixmap", {".ppm"}},
    {"image/x-rgb", {".rgb"}},
    {"image/x-xbitmap", {".xbm"}},
    {"image/x-xpixmap", {".xpm"}},
    {"image/x-xwindowdump", {".xwd"}},
    {"text/html", {".htm", ".html"}},
    {"text/plain", {".text", ".c", ".cc", ".c++", ".h", ".pl", ".txt"}},
    {"text/richtext", {".rtx"}},
    {"text/tab-separated-values", {".tsv"}},
    {"text/x-setext", {".etx"}},
    {"video/mpeg", {".mpg", ".mpe", ".mpeg"}},
    {"video/quicktime", {".mov", ".qt"}},
    {"video/x-msvideo", {".avi"}},
    {"video/x-sgi-movie", {".movie", ".mv"}},
    {"message/rfc822", {".mime"}},
};

}  // namespace

void HTFormatInit() {
    HTSetConversion("www/mime", "*", HTMIMEConvert, 1.0f, 0.0f, 0.0f);
    HTSetConversion("text/html", "www/present", HTVarlinHTMLPresent, 1.0f, 0.0f, 0.0f);
    HTSetConversion("text/x-html", "www/present", HTVarlinHTMLPresent, 1.0f, 0.0f, 0.0f);
    HTSetConversion("application/html", "www/present", HTVarlinHTMLPresent, 1.0f, 0.0f, 0.0f);
    HTSetConversion("application/x-html", "www/present", HTVarlinHTMLPresent, 1.0f, 0.0f, 0.0f);
    HTSetConversion("text/plain", "www/present", HTPlainPresent, 1.0f, 0.0f, 0.0f);
}

void HTFileInit() {
    for (const SuffixGroup& group : kBuiltInSuffixes)
        for (const char* suffix : group.suffixes) HTSetSuffix(suffix, group.type, "binary", 1.0f);
}

void HTReinitTypes() {
    HTFormatDeleteAll();
    HTFileDeleteAll();
    HTFormatInit();
    HTFileInit();
}
