/*
 * Writes a laid-out document as a PostScript program and returns it as one heap string. PSdocument
 * puts the two ends of the range in order and gets the screen's resolution and the View's colours;
 * PSdocumentOfPart then runs a PSWriter over the element list. The writer appends to a single
 * string and remembers the page's top, the baseline shift and the chosen font, so its calls must
 * come in document order. Positions stay in screen pixels with y growing downwards; they are made
 * relative to the page's top and negated, and the scale set at each page start turns them into
 * points.
 */
#include "htmlwidget/xt/HTMLPostScript.h"

#include "htmlwidget/core/HTMLFont.h"
#include "htmlwidget/core/HTMLImages.h"
#include "htmlwidget/core/HTMLInstance.h"
#include "htmlwidget/core/HTMLMemory.h"
#include "htmlwidget/xt/HTMLWidgetP.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>

namespace {

struct PSFamily {
    const char* roman;
    const char* bold;
    const char* italic;
    int threshold;  // ascent of the bold font that makes the middle size class
};

// The index is the family number. Rows 0 and 3 name the same fonts but differ in threshold, and
// family 3 has its own ascents and small sizes, so the two are not interchangeable.
constexpr PSFamily kFamilies[] = {
    {"Times-Roman", "Times-Bold", "Times-Italic", 14},
    {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", 14},
    {"NewCenturySchlbk-Roman", "NewCenturySchlbk-Bold", "NewCenturySchlbk-Italic", 16},
    {"Times-Roman", "Times-Bold", "Times-Italic", 15},
};

// The PostScript font kinds, as the prolog names them.
enum class PSKind { Roman, Bold, Italic, Fixed, FixedBold, FixedItalic };
// Indexed by the value of PSKind, so both lists must keep the same order. The prolog defines a
// procedure of each name that pushes the font's PostScript name for SF.
constexpr const char* kKindNames[] = {"RF", "BF", "IF", "FF", "FB", "FI"};

constexpr int kWidgetFonts = 17;
// The position in this table is the number fontNumber returns. The size and ascent rows use the
// same order, so a new widget font needs an entry at the same place in all of them.
constexpr PSKind kKindOfFont[kWidgetFonts] = {
    PSKind::Roman,     PSKind::Italic,      PSKind::Bold,  PSKind::Fixed,     PSKind::Bold,
    PSKind::Bold,      PSKind::Bold,        PSKind::Bold,  PSKind::Bold,      PSKind::Bold,
    PSKind::Italic,    PSKind::Fixed,       PSKind::Fixed, PSKind::FixedBold, PSKind::FixedItalic,
    PSKind::FixedBold, PSKind::FixedItalic,
};

using FontRow = std::array<int, kWidgetFonts>;

// Point sizes by family and size class.
constexpr FontRow kSizesSmall = {14, 14, 14, 14, 18, 17, 14, 12, 10, 8, 14, 12, 12, 14, 14, 12, 12};
// Differs from kSizesSmall only in the header5 and header6 entries, 11 and 10 instead of 10 and 8.
constexpr FontRow kSizesSmall3 = {14, 14, 14, 14, 18, 17, 14, 12, 11, 10, 14, 12, 12, 14, 14, 12, 12};
constexpr FontRow kSizesMiddle = {17, 17, 17, 17, 24, 18, 17, 14, 12, 10, 17, 14, 12, 17, 17, 14, 14};
// Differs from kSizesMiddle in the entries that are 17 there, which become 18, except for header3,
// which stays at 17.
constexpr FontRow kSizesMiddle2 = {18, 18, 18, 18, 24, 18, 17, 14, 12, 10, 18, 14, 12, 18, 18, 14, 14};
constexpr FontRow kSizesLarge = {20, 20, 20, 20, 25, 24, 20, 18, 17, 14, 20, 18, 12, 20, 20, 18, 18};

// Family 2 has its own row only in the middle class and family 3 only in the small one. Body text
// of family 2 is thus 14, 18 or 20 points in classes 0, 1 and 2, and that of family 0 is 14, 17 or
// 20.
const FontRow& SizesFor(int family, int size_class) {
    if (size_class >= 2) return kSizesLarge;
    if (size_class == 1) return family == 2 ? kSizesMiddle2 : kSizesMiddle;
    return family == 3 ? kSizesSmall3 : kSizesSmall;
}

// Pixels from a line's top to the baseline, by family and size class.
constexpr FontRow kAscents[4][3] = {
    {{{12, 11, 12, 10, 15, 14, 12, 10, 8, 6, 11, 9, 10, 10, 10, 9, 9}},
     {{13, 13, 14, 12, 20, 15, 14, 12, 10, 8, 13, 10, 10, 12, 12, 10, 10}},
     {{16, 15, 15, 13, 21, 20, 15, 15, 14, 12, 15, 13, 10, 13, 13, 13, 13}}},
    {{{12, 12, 12, 10, 15, 14, 12, 10, 9, 7, 12, 9, 10, 10, 10, 9, 9}},
     {{14, 14, 14, 12, 22, 15, 14, 12, 10, 9, 14, 10, 10, 12, 12, 10, 10}},
     {{16, 16, 16, 13, 22, 22, 16, 15, 14, 12, 16, 13, 10, 13, 13, 13, 13}}},
    {{{12, 12, 13, 10, 16, 14, 13, 10, 9, 7, 12, 9, 10, 10, 10, 9, 9}},
     {{16, 14, 16, 13, 22, 16, 14, 13, 10, 9, 14, 10, 10, 13, 13, 10, 10}},
     {{17, 16, 17, 13, 22, 22, 17, 16, 14, 13, 16, 13, 10, 13, 13, 13, 13}}},
    {{{11, 11, 11, 11, 15, 14, 11, 10, 9, 7, 11, 9, 10, 11, 10, 9, 9}},
     {{14, 15, 14, 13, 20, 15, 14, 11, 10, 7, 15, 11, 10, 13, 13, 11, 10}},
     {{17, 17, 17, 16, 21, 20, 17, 15, 14, 11, 17, 14, 10, 16, 13, 14, 13}}},
};

// D comes first because the later definitions end with it. The save on its own line is undone by
// the restore in PSepilog. NP moves the origin to the top margin and then scales, so page content
// is placed in screen pixels at negative y. SQ is a unit square, which lets the caller's scale
// give it any size. B and OB draw 13 units left of the current point inside gsave, so the text
// position does not move.
constexpr const char* kPrologLines[] = {
    "%%Creator: Telk Varlin",
    "%%Pages: (atend)",
    "%%EndComments",
    "save",
    "/D {def} def /E {exch} D",
    "/M {moveto} D",
    "/S {show} D",
    "/R {rmoveto} D",
    "/L {lineto} D",
    "/RL {rlineto} D",
    "/SQ {newpath 0 0 M 0 1 L 1 1 L 1 0 L closepath} D",
    "/U {gsave currentpoint currentfont /FontInfo get /UnderlinePosition get",
    " 0 E currentfont /FontMatrix get dtransform E pop add newpath moveto",
    " dup stringwidth rlineto stroke grestore S } D",
    "/B {/r E D gsave -13 0  R currentpoint ",
    "  newpath r 0 360 arc closepath fill grestore } D",
    "/OB {/r E D gsave -13 0  R currentpoint ",
    "  newpath r 0 360 arc closepath stroke grestore } D",
    "/NP {xmargin topmargin translate scalfac dup scale } D",
    "/HR {/l E D gsave l 0 RL  stroke grestore } D",
    "/SF {E findfont E scalefont setfont } D",
    "/FF {/Courier } D",
    "/FB {/Courier-Bold } D",
    "/FI {/Courier-Oblique } D",
};

// reencodeISO copies a font's dictionary without its FID entry, swaps in the Latin-1 encoding and
// defines the copy under the font's own name, so SF finds the re-encoded font without further
// change. The last line runs it for all six kinds, so RF, BF and IF must be defined before these
// lines are written.
constexpr const char* kLatin1Lines[] = {
    "/reencodeISO {",
    "dup dup findfont dup length dict begin",
    "{ 1 index /FID ne { def }{ pop pop } ifelse } forall",
    "/Encoding ISOLatin1Encoding D",
    "currentdict end definefont",
    "} D",
    "/ISOLatin1Encoding [",
    "/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef",
    "/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef",
    "/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef",
    "/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef",
    "/space/exclam/quotedbl/numbersign/dollar/percent/ampersand/quoteright",
    "/parenleft/parenright/asterisk/plus/comma/minus/period/slash",
    "/zero/one/two/three/four/five/six/seven/eight/nine/colon/semicolon",
    "/less/equal/greater/question/at/A/B/C/D/E/F/G/H/I/J/K/L/M/N",
    "/O/P/Q/R/S/T/U/V/W/X/Y/Z/bracketleft/backslash/bracketright",
    "/asciicircum/underscore/quoteleft/a/b/c/d/e/f/g/h/i/j/k/l/m",
    "/n/o/p/q/r/s/t/u/v/w/x/y/z/braceleft/bar/braceright/asciitilde",
    "/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef",
    "/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef",
    "/.notdef/dotlessi/grave/acute/circumflex/tilde/macron/breve",
    "/dotaccent/dieresis/.notdef/ring/cedilla/.notdef/hungarumlaut",
    "/ogonek/caron/space/exclamdown/cent/sterling/currency/yen/brokenbar",
    "/section/dieresis/copyright/ordfeminine/guillemotleft/logicalnot",
    "/hyphen/registered/macron/degree/plusminus/twosuperior/threesuperior",
    "/acute/mu/paragraph/periodcentered/cedilla/onesuperior/ordmasculine",
    "/guillemotright/onequarter/onehalf/threequarters/questiondown",
    "/Agrave/Aacute/Acircumflex/Atilde/Adieresis/Aring/AE/Ccedilla",
    "/Egrave/Eacute/Ecircumflex/Edieresis/Igrave/Iacute/Icircumflex",
    "/Idieresis/Eth/Ntilde/Ograve/Oacute/Ocircumflex/Otilde/Odieresis",
    "/multiply/Oslash/Ugrave/Uacute/Ucircumflex/Udieresis/Yacute",
    "/Thorn/germandbls/agrave/aacute/acircumflex/atilde/adieresis",
    "/aring/ae/ccedilla/egrave/eacute/ecircumflex/edieresis/igrave",
    "/iacute/icircumflex/idieresis/eth/ntilde/ograve/oacute/ocircumflex",
    "/otilde/odieresis/divide/oslash/ugrave/uacute/ucircumflex/udieresis",
    "/yacute/thorn/ydieresis",
    "] D",
    "[RF BF IF FF FB FI] {reencodeISO D} forall",
};

// Start of the decoder for the groups made by PSrunLengthPack. The text stops inside the loop of
// the literal branch, so one of the two lists below has to follow directly. A block has room for
// 384 bytes, which is 128 pixels of 3 bytes, the longest group the packer makes.
constexpr const char* kRleCommonLines[] = {
    "/rlecmapimage {",
    "  /buffer 1 string def",
    "  /rgbval 3 string def",
    "  /block  384 string def",
    "  { currentfile buffer readhexstring pop",
    "\t/bcount exch 0 get store",
    "\tbcount 128 ge",
    "\t{ ",
    "\t  0 1 bcount 128 sub",
    "\t{ currentfile buffer readhexstring pop pop",
};

// Each index is looked up as three bytes of cmap. A count byte of 130 reads the indexes 0 to 2 of
// the block and hands on 130 - 127 = 3 pixels, or 9 bytes; a count byte of 2 reads one index and
// repeats it for 3 pixels.
constexpr const char* kRleColourLines[] = {
    "\t\t/rgbval cmap buffer 0 get 3 mul 3 getinterval store",
    "\t\tblock exch 3 mul rgbval putinterval",
    "\t  } for",
    "\t  block  0  bcount 127 sub 3 mul  getinterval",
    "\t}",
    "\t{ ",
    "\t  currentfile buffer readhexstring pop pop",
    "\t  /rgbval cmap buffer 0 get 3 mul 3 getinterval store",
    "\t  0 1 bcount { block exch 3 mul rgbval putinterval } for",
    "\t  block 0 bcount 1 add 3 mul getinterval",
    "\t} ifelse",
    "  }",
    "  false 3 colorimage",
    "} bind def",
};

// The same decoding with one grey byte per pixel, ending in the plain image operator, so a grey
// picture needs no colorimage.
constexpr const char* kRleGreyLines[] = {
    "\t\t/rgbval cmap buffer 0 get 1 getinterval store",
    "\t\tblock exch rgbval putinterval",
    "\t  } for",
    "\t  block  0  bcount 127 sub  getinterval",
    "\t}",
    "\t{ ",
    "\t  currentfile buffer readhexstring pop pop",
    "\t  /rgbval cmap buffer 0 get 1 getinterval store",
    "\t  0 1 bcount { block exch rgbval putinterval } for",
    "\t  block 0 bcount 1 add getinterval",
    "\t} ifelse",
    "  }",
    "  image",
    "} bind def",
};

constexpr const char* kColorImageLines[] = {
    "% define 'colorimage' if it isn't defined",
    "%   ('colortogray' and 'mergeprocs' come from xwd2ps",
    "%\t via xgrab)",
    "/colorimage where   % do we know about 'colorimage'?",
    "  { pop }\t\t   % yes: pop off the 'dict' returned",
    "  {\t\t\t\t % no:  define one",
    "\t/colortogray {  % define an RGB->I function",
    "\t  /rgbdata exch store\t% call input 'rgbdata'",
    "\t  rgbdata length 3 idiv",
    "\t  /npixls exch store",
    "\t  /rgbindx 0 store",
    "\t  /grays npixls string store  % str to hold the result",
    "\t  0 1 npixls 1 sub {",
    "\t\tgrays exch",
    "\t\trgbdata rgbindx\t   get 20 mul\t% Red",
    "\t\trgbdata rgbindx 1 add get 32 mul\t% Green",
    "\t\trgbdata rgbindx 2 add get 12 mul\t% Blue",
    "\t\tadd add 64 idiv\t  % I = .5G + .31R + .18B",
    "\t\tput",
    "\t\t/rgbindx rgbindx 3 add store",
    "\t  } for",
    "\t  grays",
    "\t} bind def\n",
    "\t/mergeprocs { % def",
    "\t  dup length",
    "\t  3 -1 roll dup length dup 5 1 roll",
    "\t  3 -1 roll add array cvx dup",
    "\t  3 -1 roll 0 exch putinterval",
    "\t  dup 4 2 roll putinterval",
    "\t} bind def\n",
    "\t/colorimage { % def",
    "\t  pop pop",
    "\t  {colortogray} mergeprocs",
    "\t  image",
    "\t} bind def",
    "  } ifelse",
};

void AppendLines(std::string& out, const char* const* lines, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        out += lines[i];
        out += '\n';
    }
}

bool IsGrey(int r, int g, int b) { return r == g && g == b; }
// The weights add up to 32, so a 16-bit intensity gains 5 bits and the shift by 13 leaves 8. White
// gives 65535 * 32 >> 13 = 255, pure red 65535 * 11 >> 13 = 87.
int GreyLevel(int r, int g, int b) { return (r * 11 + g * 16 + b * 5) >> 13; }

// A number with `digits` decimals and a point, whatever the program's locale.
std::string Fixed(double value, int digits) {
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, digits);
    return r.ec == std::errc() ? std::string(text, r.ptr) : std::string("0");
}

// One document being written. The program text lives in a std::string, which
// grows geometrically; running out of memory ends the document (bad_alloc is
// caught by PSdocumentOfPart, which then gives no program at all).
class PSWriter {
public:
    // The family indexes the font, size and ascent tables, so a number outside 0 to 3 falls back
    // to family 0.
    PSWriter(const HTMLPart* hw, int family, float scale, PSColour foreground, PSColour background)
        : hw_(hw),
          family_(family >= 0 && family <= 3 ? family : 0),
          scale_(scale),
          page_height_(PSPageHeightFor(scale)),
          fg_(foreground),
          bg_(background) {}

    // The attribute counts the implicit object as argument 1, which makes the format number 2 and
    // the first value number 3.
    void PSprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void PSprolog(const char* title);
    void PSepilog();
    void PSbeginPage();
    // The restore undoes the save written by PSbeginPage, and with it the page's scale, font and
    // current point.
    void PSendPage() { out_ += "showpage restore\n"; }
    void PSselectFont(const HTMLFont* font);
    void PStext(std::string_view text, bool underlined);
    void PSlistMark(int level, int height);
    void PSruleLine(int width) { PSprintf("%d HR\n", width); }
    void PSgotoXY(int x, int y);
    void PSbaselineShift(int shift);
    void PSinlineImage(const InlineImage* image, bool bordered);
    void PSputHexByte(unsigned char byte, bool flush);
    void PSbitmapData(const unsigned char* data, int width, int height, bool invert);
    void PSpaletteData(bool colour, int count, const int* reds, const int* greens, const int* blues);
    void PSrlePaletteProc(bool colour);
    void PScolorImageProcs() { AppendLines(out_, kColorImageLines, std::size(kColorImageLines)); }

    void document(LayoutElement* start, LayoutElement* end, int start_pos, int left_margin);
    std::string& text() { return out_; }

private:
    void PSlatin1Vector();
    void emitFont() { PSprintf("%2s %d SF\n", kKindNames[static_cast<int>(kind_)], size_); }
    int fontNumber(const HTMLFont* font) const;
    int sizeClass() const;

    // Borrowed, not owned; the part must outlive the writer.
    const HTMLPart* hw_;
    int family_;
    float scale_;
    int page_height_;
    std::string out_;
    int page_count_ = 0;
    // Document y that lies at the top of the current page.
    int page_top_ = 0;
    // How far below the last moveto the baseline now is, in pixels.
    int shift_ = 0;
    PSKind kind_ = PSKind::Roman;
    int size_ = 0;  // 0: no font selected yet
    // Ascent from the tables for the chosen font; 0 until a font has been selected.
    int ps_ascent_ = 0;
    PSColour fg_, bg_;
    // Hex digits waiting for a full line.
    std::string hex_line_;
};

// Formats twice, first to measure and then into the string. The first pass uses up its argument
// list, so the second needs the copy taken beforehand.
void PSWriter::PSprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n > 0) {
        const size_t used = out_.size();
        // vsnprintf also writes a terminating zero. The string is made one byte longer to hold it
        // and cut back afterwards, so no zero byte ends up in the program text.
        out_.resize(used + static_cast<size_t>(n) + 1);
        vsnprintf(out_.data() + used, static_cast<size_t>(n) + 1, format, again);
        out_.resize(used + static_cast<size_t>(n));
    }
    va_end(again);
}

void PSWriter::PSprolog(const char* title) {
    const PSFamily& f = kFamilies[family_];
    out_ += "%!PS-Adobe-1.0\n";
    if (title) {
        // The title is the document's: it is copied, and its line breaks become
        // blanks so that it stays one comment line.
        std::string line(title);
        std::replace_if(
            line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
        out_ += "%%Title: ";
        // Appended as plain text, not through PSprintf's format, so percent signs in a title stay
        // as they are.
        out_ += line;
        out_ += '\n';
    }
    PSprintf("%%%%DocumentFonts: %s %s %s Courier Courier-Bold Courier-Oblique\n", f.roman, f.bold, f.italic);
    for (const char* line : kPrologLines) {
        out_ += line;
        out_ += '\n';
    }
    // These three must precede the Latin-1 lines, whose last line already executes RF, BF and IF.
    PSprintf("/RF {/%s} D\n/BF {/%s} D\n/IF {/%s} D\n", f.roman, f.bold, f.italic);
    PSlatin1Vector();
    // NP translates by the margins before it scales, so they are in PostScript points and do not
    // change with scalfac.
    PSprintf("/xmargin %d D\n/topmargin %d D\n", 43, 720);
    out_ += "/scalfac " + Fixed(scale_, 5) + " D\n";
    out_ += "%%EndProlog\n";
}

void PSWriter::PSlatin1Vector() {
    for (const char* line : kLatin1Lines) {
        out_ += line;
        out_ += '\n';
    }
}

// The page count is known only now, which is why the header says (atend). The restore matches the
// save near the top of the prolog.
void PSWriter::PSepilog() { PSprintf("%%%%Trailer\nrestore\n%%%%Pages: %d\n", page_count_); }

// Opens a save level that PSendPage closes. The new page has no current point, so a moveto has to
// come before anything is shown.
void PSWriter::PSbeginPage() {
    ++page_count_;
    PSprintf("%%%%Page: %d %d\nsave\nNP\n", page_count_, page_count_);
    // The page's save level starts without a font.
    if (size_ != 0) emitFont();
}

// Compares pointers, so when one font object serves several roles the first in this order decides
// kind and size. A font that is none of the widget's counts as number 3, the fixed font.
int PSWriter::fontNumber(const HTMLFont* font) const {
    const HTMLFont* const fonts[kWidgetFonts] = {
        hw_->font,          hw_->italicFont,      hw_->boldFont,    hw_->fixedFont,     hw_->header1Font,
        hw_->header2Font,   hw_->header3Font,     hw_->header4Font, hw_->header5Font,   hw_->header6Font,
        hw_->addressFont,   hw_->plainFont,       hw_->listingFont, hw_->fixedboldFont, hw_->fixeditalicFont,
        hw_->plainboldFont, hw_->plainitalicFont,
    };
    for (int i = 0; i < kWidgetFonts; ++i)
        if (fonts[i] == font) return i;
    return 3;
}

// The screen's bold font tells which size the user chose. With threshold 14 an ascent of 13 is
// class 0, 14 is class 1 and 15 is class 2; without a bold font the class is 0.
int PSWriter::sizeClass() const {
    const int ascent = hw_->boldFont ? hw_->boldFont->ascent() : 0;
    const int threshold = kFamilies[family_].threshold;
    return ascent < threshold ? 0 : ascent == threshold ? 1 : 2;
}

// A null font repeats the current choice, if there is one. Otherwise SF is written only when kind
// or size changes.
void PSWriter::PSselectFont(const HTMLFont* font) {
    if (!font) {
        if (size_ != 0) emitFont();
        return;
    }
    const int number = fontNumber(font);
    const int size_class = sizeClass();
    const PSKind kind = kKindOfFont[number];
    const int size = SizesFor(family_, size_class)[number];
    // Updated even when no SF follows, because two fonts may share kind and size but not ascent.
    // In family 0, class 0, the plain and listing fonts are both fixed at 12, with ascents 9 and
    // 10.
    ps_ascent_ = kAscents[family_][size_class][number];
    if (kind != kind_ || size != size_) {
        kind_ = kind;
        size_ = size;
        emitFont();
    }
}

void PSWriter::PStext(std::string_view text, bool underlined) {
    out_ += '(';
    out_ += PSEscapeText(text);
    out_ += ')';
    out_ += underlined ? 'U' : 'S';
    out_ += '\n';
}

void PSWriter::PSlistMark(int level, int height) {
    const double s = std::max(height, 6);
    if (level <= 1)
        out_ += " " + Fixed(s / 5.5, 6) + " B\n";
    else if (level == 2)
        out_ += " " + Fixed(s / 5.5, 6) + " OB\n";
    else
        out_ += " " + Fixed(s / 7.5, 6) + " B\n";
}

// With the page's top at 700, y = 760 is written as -60. The moveto is absolute, so any baseline
// shift is forgotten.
void PSWriter::PSgotoXY(int x, int y) {
    if (y > page_top_ + page_height_) {
        page_top_ = y;
        PSendPage();
        PSbeginPage();
    }
    shift_ = 0;
    PSprintf("%d %d M\n", x, page_top_ - y);
}

// Moves only by the difference from the shift in force, keeping the x that the last show reached.
// After a moveto a shift of 12 writes "0 -12 R", and a following 15 writes "0 -3 R".
void PSWriter::PSbaselineShift(int shift) {
    if (shift != shift_) {
        PSprintf("0 %d R\n", shift_ - shift);
        shift_ = shift;
    }
}

// Collects digits and writes a line at 78 of them, that is 39 bytes. With `flush` the byte is
// ignored and a partial line goes out; an empty one adds nothing.
void PSWriter::PSputHexByte(unsigned char byte, bool flush) {
    static constexpr char kDigits[] = "0123456789abcdef";
    if (!flush) {
        hex_line_ += kDigits[byte >> 4];
        hex_line_ += kDigits[byte & 15];
        if (hex_line_.size() < 78) return;
    } else if (hex_line_.empty()) {
        return;
    }
    out_ += hex_line_;
    out_ += '\n';
    hex_line_.clear();
}

// Takes the lowest bit of each index, the leftmost pixel in the highest bit. Each row starts on a
// new byte, as the reading side fetches (width + 7) / 8 bytes a row.
void PSWriter::PSbitmapData(const unsigned char* data, int width, int height, bool invert) {
    const unsigned char flip = invert ? 255 : 0;
    for (int row = 0; row < height; ++row) {
        const unsigned char* p = data + static_cast<size_t>(row) * width;
        unsigned char byte = 0;
        int bits = 0;
        for (int x = 0; x < width; ++x) {
            byte = static_cast<unsigned char>((byte << 1) | (p[x] & 1));
            if (++bits == 8) {
                PSputHexByte(byte ^ flip, false);
                byte = 0;
                bits = 0;
            }
        }
        // The leftover bits move to the top of the byte. At width 10 the second byte holds 2
        // pixels and is shifted by 6. Padding bits may be flipped too, which does no harm because
        // they lie beyond the image's width.
        if (bits > 0) PSputHexByte(static_cast<unsigned char>((byte << (8 - bits)) ^ flip), false);
    }
    PSputHexByte(0, true);
}

// The interpreter runs readhexstring as soon as it has scanned it, so the digits must follow at
// once. It fills cmap in place, and the two pops drop the string and the flag it leaves. Of each
// 16-bit intensity only the high byte is written, so 65535 becomes ff.
void PSWriter::PSpaletteData(bool colour, int count, const int* reds, const int* greens, const int* blues) {
    PSprintf("/cmap %d string def\n\n\n", colour ? count * 3 : count);
    out_ += "currentfile cmap readhexstring\n";
    for (int i = 0; i < count; ++i) {
        if (colour)
            PSprintf("%02x%02x%02x ", (reds[i] >> 8) & 255, (greens[i] >> 8) & 255, (blues[i] >> 8) & 255);
        else
            PSprintf("%02x ", GreyLevel(reds[i], greens[i], blues[i]) & 255);
        if ((i + 1) % 10 == 0) out_ += '\n';
    }
    out_ += "\npop pop\n";
}

void PSWriter::PSrlePaletteProc(bool colour) {
    AppendLines(out_, kRleCommonLines, std::size(kRleCommonLines));
    if (colour)
        AppendLines(out_, kRleColourLines, std::size(kRleColourLines));
    else
        AppendLines(out_, kRleGreyLines, std::size(kRleGreyLines));
}

// Draws the image with its top left corner near the current point and then moves right past it.
// The drawing sits between gsave and grestore, which bring the point back, so each way out writes
// its own "R"; without it the text that follows would be printed over the image.
void PSWriter::PSinlineImage(const InlineImage* image, bool bordered) {
    const int w = image->width, h = image->height;
    int d = 0;
    if (bordered) {
        // The frame is a filled box 4 larger each way, lowered by 2. The image is later painted
        // over it 2 further right, which leaves an edge 2 wide on all sides.
        PSprintf("gsave currentpoint %d sub translate 0 -2 translate %d %d scale\n", h, w + 4, h + 4);
        out_ += "SQ fill\ngrestore\n";
        d = 4;
    }
    const char* inset = bordered ? " 2 0 translate" : " 0 2 translate";
    const int n = image->color_count;
    const bool usable =
        image->pixel_bytes && w > 0 && h > 0 && n > 0 && image->reds && image->greens && image->blues;
    // An image without pixels or palette becomes a light grey box of its size, so that the rest of
    // the line keeps its place.
    if (!usable) {
        PSprintf("gsave currentpoint %d sub translate%s %d %d scale\n", h, inset, w, h);
        out_ += "0.9 setgray SQ fill\ngrestore\n";
        PSprintf("%d 0 R\n", w + d);
        return;
    }
    const int* r = image->reds;
    const int* g = image->greens;
    const int* b = image->blues;
    auto is_colour = [&](int i, const PSColour& c) {
        return r[i] == c.red && g[i] == c.green && b[i] == c.blue;
    };
    // Two greys, or exactly the View's foreground and background, are printed with one bit a
    // pixel. Other images use the palette path.
    bool two_colour = false;
    if (n == 2)
        two_colour = (IsGrey(r[0], g[0], b[0]) && IsGrey(r[1], g[1], b[1])) ||
                     (is_colour(0, bg_) && is_colour(1, fg_)) || (is_colour(0, fg_) && is_colour(1, bg_));
    else if (n == 1)
        two_colour = IsGrey(r[0], g[0], b[0]) || is_colour(0, bg_) || is_colour(0, fg_);
    bool colour = false;
    // One entry that is not grey is enough to make the whole image a colour one.
    for (int i = 0; i < n && !two_colour && !colour; ++i) colour = !IsGrey(r[i], g[i], b[i]);
    // For a width of 10 this is 2 bytes with two colours, 30 in colour and 10 in grey.
    const int row_bytes = two_colour ? (w + 7) / 8 : colour ? w * 3 : w;

    // The packed row is needed before anything of the image is written: an image
    // that cannot have one is left out whole.
    std::unique_ptr<unsigned char[]> packed;
    if (!two_colour) {
        // Twice the width is the most PSrunLengthPack can write, which happens when it makes
        // groups of a single index.
        packed.reset(new (std::nothrow) unsigned char[static_cast<size_t>(w) * 2]);
        if (!packed) {
            fputs("failed to malloc space for rleline\n", stderr);
            PSprintf("%d 0 R\n", w + d);
            return;
        }
    }

    PSprintf("20 dict begin\n\n/pix %d string def\n\n", row_bytes);
    PSprintf("gsave currentpoint %d sub translate%s %d %d scale\n", h, inset, w, h);
    if (two_colour) {
        // In a one-bit image 0 prints black and 1 white. With two colours the bits are flipped
        // when colour 1 is the darker one, so the darker colour comes out black.
        const bool invert = n == 2 ? GreyLevel(r[1], g[1], b[1]) < GreyLevel(r[0], g[0], b[0])
                                   : r[0] * 11 + g[0] * 16 + b[0] * 5 > 8191;
        // The matrix has a negative height because the rows are stored from the top down while
        // PostScript's y runs upwards. The data must come straight after the operator, since it is
        // read from the program file itself.
        PSprintf("%d %d %d\n[%d 0 0 %d 0 %d]\n\n", w, h, 1, w, -h, h);
        out_ += "{currentfile pix readhexstring pop}\nimage\n";
        PSbitmapData(image->pixel_bytes, w, h, invert);
    } else {
        if (colour) PScolorImageProcs();
        PSpaletteData(colour, n, r, g, b);
        PSrlePaletteProc(colour);
        PSprintf("%d %d %d\n[%d 0 0 %d 0 %d]\nrlecmapimage\n", w, h, 8, w, -h, h);
        // Each row is packed on its own, so no group crosses a row end, and each row ends its hex
        // line.
        for (int row = 0; row < h; ++row) {
            const int bytes =
                PSrunLengthPack(image->pixel_bytes + static_cast<size_t>(row) * w, packed.get(), w);
            for (int i = 0; i < bytes; ++i) PSputHexByte(packed[i], false);
            PSputHexByte(0, true);
        }
    }
    out_ += "end\ngrestore\n";
    PSprintf("%d 0 R\n", w + d);
}

// Walks the list once from `start` until it reaches `end`, or to the end of the list when `end` is
// null. A change of line number triggers the page check and a moveto; elements on the same line
// carry on from the current point.
void PSWriter::document(LayoutElement* start, LayoutElement* end, int start_pos, int left_margin) {
    PSprolog(hw_->titleText);
    PSbeginPage();
    int line = -1;
    for (LayoutElement* e = start; e && e != end; e = e->next) {
        if (e->internal == 1) continue;
        if (e->line_number != line) {
            line = e->line_number;
            // The tallest element from here to the end of the line decides whether the line still
            // fits, so a line is not split between pages.
            int height = 0;
            for (const LayoutElement* o = e; o && o->line_number == line; o = o->next)
                height = std::max(height, o->line_height);
            // With a page height of 669 and the page's top at 0, a line at y = 660 that is 20 high
            // would end at 680, so it starts a new page whose top is 660.
            if (e->y + height > page_top_ + page_height_) {
                page_top_ = e->y;
                PSendPage();
                PSbeginPage();
            }
            PSgotoXY(std::max(e->x - left_margin, 0), e->y);
        }
        switch (e->type) {
            case ElementText: {
                PSselectFont(e->font);
                // The ascent comes from the PostScript tables, because the printed font differs
                // from the screen's. The screen font's ascent serves only while no font has been
                // selected.
                const int ascent = ps_ascent_ != 0 ? ps_ascent_ : (e->font ? e->font->ascent() : 0);
                PSbaselineShift(ascent + e->y_offset);
                if (e->text) {
                    const std::string_view text = ElementTextOf(e);
                    // The offset applies to the first element alone; a start_pos of 3 in "Hello"
                    // prints "lo". The clamp keeps substr from throwing when the position lies
                    // past the text.
                    const auto from = static_cast<std::size_t>(
                        e == start ? std::clamp(start_pos, 0, static_cast<int>(text.size())) : 0);
                    PStext(text.substr(from), e->underlines != 0);
                }
                break;
            }
            case ElementBullet: {
                PSselectFont(e->font);
                const int w = e->font ? e->font->maxLeftBearing() + e->font->maxRightBearing() : 0;
                // The mark is lined up with the element that follows it. With line heights of 20
                // for both, a y_offset of 2 and a next ascent of 12, s is 14; bearings adding up
                // to 12 then raise the mark by 3, to a shift of 11.
                const LayoutElement* next = e->next;
                int s;
                if (next && (next->type == ElementText || next->type == ElementImage))
                    s = e->line_height - next->line_height + e->y_offset +
                        (next->font ? next->font->ascent() : 0);
                else
                    s = e->y_offset + (e->font ? e->font->ascent() : 0);
                PSbaselineShift(s - w / 4);
                PSlistMark(e->indent_level, e->line_height);
                break;
            }
            case ElementImage:
                PSbaselineShift(e->y_offset);
                // An image inside an anchor gets the frame.
                if (e->image) PSinlineImage(e->image, e->anchor_href != nullptr);
                break;
            case ElementRule:
                PSbaselineShift(e->y_offset);
                PSruleLine(hw_->doc_width);
                break;
            default:
                break;
        }
    }
    PSendPage();
    PSepilog();
}

}  // namespace

// A count byte below 128 stands for a run, the next index repeated count + 1 times; from 128 up it
// is followed by count - 127 separate indexes. The row 5 5 5 7 8 9 becomes 2 5, then 130 7 8 9.
// The caller provides room for twice the width. A width of 0 writes nothing and returns 0.
int PSrunLengthPack(const unsigned char* row, unsigned char* out, int width) {
    int used = 0;
    int count = 0;         // indexes in the pending group
    bool literal = false;  // the group's mode
    int group_start = 0;   // where the group begins in `row`
    auto write_group = [&]() {
        if (count == 0) return;
        if (literal) {
            out[used++] = static_cast<unsigned char>(128 + count - 1);
            for (int i = 0; i < count; ++i) out[used++] = row[group_start + i];
        } else {
            out[used++] = static_cast<unsigned char>(count - 1);
            out[used++] = row[group_start];
        }
        count = 0;
    };
    for (int x = 0; x < width; ++x) {
        if (count == 0) {
            group_start = x;
            count = 1;
            literal = false;
        } else if (!literal) {
            if (row[x] == row[group_start]) {
                ++count;
            } else if (count >= 2) {
                // A run of two or more ends here, and the differing index opens the next group.
                write_group();
                group_start = x;
                count = 1;
            } else {
                // A single pending index and this different one together turn into a literal
                // group.
                literal = true;
                count = 2;
            }
        } else if (row[x] != row[x - 1]) {
            ++count;
        } else {
            // A repeat ends the literal group and opens a possible run with the second of the
            // equal indexes. The row 7 8 8 thus becomes 129 7 8, then 0 8.
            write_group();
            group_start = x;
            count = 1;
            literal = false;
        }
        // At 128 the count byte has reached its limit, 127 for a run and 255 for a literal group.
        // The group is written and the next index starts a new one.
        if (count == 128) write_group();
    }
    write_group();
    return used;
}

// Brackets and backslashes would end or change a PostScript string. Bytes from 128 up become
// octal, and always three digits, so that a digit following in the text is not taken for part of
// the code; 233 gives \351.
std::string PSEscapeText(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '(' || b == ')' || b == '\\') {
            out += '\\';
            out += c;
        } else if (b >= 128) {
            out += '\\';
            out += static_cast<char>('0' + (b >> 6));
            out += static_cast<char>('0' + ((b >> 3) & 7));
            out += static_cast<char>('0' + (b & 7));
        } else {
            out += c;
        }
    }
    return out;
}

// 1920 pixels on 508 mm give 96. A screen that reports a width of 0 mm, or a result outside 1 to
// 10000, counts as 72, so PSScaleFor does not divide by zero.
float ScreenDpiOf(int pixels, int millimetres) {
    const float dpi =
        millimetres != 0 ? 25.4f * static_cast<float>(pixels) / static_cast<float>(millimetres) : 0.0f;
    return dpi >= 1.0f && dpi <= 10000.0f ? dpi : 72.0f;
}

// Points per screen pixel, 0.75 at 96 dpi. A view wider than 576 pixels is shrunk further in
// proportion; at 72 dpi a width of 1152 gives 0.5.
float PSScaleFor(float dpi, int view_width) {
    float scale = 72.0f / dpi;
    if (view_width > 576) scale = scale * 576.0f / static_cast<float>(view_width);
    return scale;
}

// The height of a page in document pixels, rounded down. A scale of 0.75 gives 892, and 0.5 gives
// 1339.
int PSPageHeightFor(float scale) { return static_cast<int>(669.6f / scale); }

// Takes resolution and colours as arguments and does not ask the server for them. The program text
// belongs to the writer and goes away with it, so the caller gets a copy.
char* PSdocumentOfPart(const HTMLPart* hw, LayoutElement* start, LayoutElement* end, int start_pos,
                       int left_margin, int family, float dpi, PSColour foreground, PSColour background) {
    if (!hw || !start) return nullptr;
    try {
        PSWriter writer(hw, family, PSScaleFor(dpi, hw->view_width), foreground, background);
        writer.document(start, end, start_pos, left_margin);
        return HTMLCopyOrReport(writer.text(), "PSprintf malloc failed\n");
    } catch (const std::bad_alloc&) {
        fputs("PSprintf malloc failed\n", stderr);
        return nullptr;
    }
}

char* PSdocument(HTMLWidget hw, LayoutElement*, LayoutElement* start, LayoutElement* end, int start_pos,
                 int end_pos, int, int left_margin, int family) {
    if (!hw || !start) return nullptr;
    // A selection made backwards has its later end first. Elements and positions are swapped
    // together, since each position belongs to its element.
    if (end && PositionAfter(start, end, start_pos, end_pos)) {
        std::swap(start, end);
        std::swap(start_pos, end_pos);
    }
    Screen* screen = XtScreen(reinterpret_cast<Widget>(hw));
    const float dpi = screen ? ScreenDpiOf(WidthOfScreen(screen), WidthMMOfScreen(screen)) : 72.0f;
    // The View's colours, which tell two-colour images drawn in them.
    PSColour colours[2] = {{0, 0, 0}, {65535, 65535, 65535}};
    if (screen) {
        XColor query[2] = {};
        query[0].pixel = hw->html.foreground;
        query[1].pixel = hw->html.background;
        XQueryColors(DisplayOfScreen(screen), DefaultColormapOfScreen(screen), query, 2);
        for (int i = 0; i < 2; ++i) colours[i] = {query[i].red, query[i].green, query[i].blue};
    }
    return PSdocumentOfPart(&hw->html, start, end, start_pos, left_margin, family, dpi, colours[0],
                            colours[1]);
}
