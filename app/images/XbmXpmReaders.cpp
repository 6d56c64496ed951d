// The X bitmap and XPM version 1 readers, the XPM reader through libXpm, and
// the colour-name parsing they share.
#include "app/images/XbmXpmReaders.h"

#include "app/images/MedianCut.h"

#include <X11/Xlib.h>
#include <X11/xpm.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kLineLimit = 80;  // a bitmap header line holds fewer characters
constexpr int kMaxCharsPerPixel = 16;
constexpr long kMaxColors = 1L << 20;        // more colours than this are refused outright
constexpr size_t kMaxQuoted = 4096;          // longest key or colour value
constexpr size_t kXpmHeadBytes = 64 * 1024;  // the values line lies within this much of the start
constexpr size_t kXpmLineSlack = 256;        // room for quotes, commas, blanks and comments per line
constexpr int kMaxPixelMessages = 20;

vl_image_view_query g_query = nullptr;
bool g_bitmap_colors_known = false;
vl_color_table g_bitmap_foreground;
vl_color_table g_bitmap_background;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using PixelBuffer = std::unique_ptr<unsigned char, FreeDeleter>;

vl_image_view viewFor(Widget widget) {
    vl_image_view view;
    if (g_query && !g_query(widget, &view)) view = vl_image_view{};
    return view;
}

// ---- colour names ---------------------------------------------------------

int hexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "#rgb", "#rrggbb", "#rrrgggbbb", "#rrrrggggbbbb": components are left-justified
// in 16 bits, as X reads them.
bool parseHashColor(const std::string& spec, vl_color_table* color) {
    const size_t digits = spec.size() - 1;
    if (digits == 0 || digits % 3 != 0 || digits > 12) return false;
    const size_t n = digits / 3;
    unsigned values[3] = {0, 0, 0};
    for (size_t c = 0; c < 3; ++c) {
        for (size_t i = 0; i < n; ++i) {
            const int v = hexValue(spec[1 + c * n + i]);
            if (v < 0) return false;
            values[c] = (values[c] << 4) | static_cast<unsigned>(v);
        }
        values[c] <<= 16 - 4 * n;
    }
    color->red = static_cast<uint16_t>(values[0]);
    color->green = static_cast<uint16_t>(values[1]);
    color->blue = static_cast<uint16_t>(values[2]);
    return true;
}

// "rgb:r/g/b" with 1 to 4 hexadecimal digits each, scaled to 16 bits.
bool parseRgbColor(const std::string& spec, vl_color_table* color) {
    size_t pos = 4;
    uint16_t* out[3] = {&color->red, &color->green, &color->blue};
    for (int c = 0; c < 3; ++c) {
        unsigned value = 0;
        size_t n = 0;
        while (pos < spec.size() && spec[pos] != '/') {
            const int v = hexValue(spec[pos]);
            if (v < 0 || ++n > 4) return false;
            value = (value << 4) | static_cast<unsigned>(v);
            ++pos;
        }
        if (n == 0) return false;
        if (c < 2 && (pos >= spec.size() || spec[pos] != '/')) return false;
        ++pos;
        const unsigned max = (1u << (4 * n)) - 1;
        *out[c] = static_cast<uint16_t>(value * 65535u / max);
    }
    return pos >= spec.size();
}

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The X colour database, read once.
const std::unordered_map<std::string, uint32_t>& colorNames() {
    static const std::unordered_map<std::string, uint32_t> names = [] {
        std::unordered_map<std::string, uint32_t> table;
        for (const char* path : {"/usr/share/X11/rgb.txt", "/etc/X11/rgb.txt"}) {
            std::ifstream in(path);
            if (!in) continue;
            std::string line;
            while (std::getline(in, line)) {
                if (line.empty() || line[0] == '!') continue;
                std::istringstream fields(line);
                int r, g, b;
                if (!(fields >> r >> g >> b)) continue;
                std::string name;
                std::getline(fields >> std::ws, name);
                while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())))
                    name.pop_back();
                if (name.empty()) continue;
                table.emplace(lowerCase(name),
                              (uint32_t(r & 255) << 16) | (uint32_t(g & 255) << 8) | uint32_t(b & 255));
            }
            break;
        }
        return table;
    }();
    return names;
}

bool parseColorHere(const std::string& spec, vl_color_table* color) {
    if (spec.empty()) return false;
    if (spec[0] == '#') return parseHashColor(spec, color);
    if (spec.size() > 4 && lowerCase(spec.substr(0, 4)) == "rgb:") return parseRgbColor(spec, color);
    const auto& names = colorNames();
    const auto found = names.find(lowerCase(spec));
    if (found == names.end()) return false;
    color->red = static_cast<uint16_t>(((found->second >> 16) & 255) * 257);
    color->green = static_cast<uint16_t>(((found->second >> 8) & 255) * 257);
    color->blue = static_cast<uint16_t>((found->second & 255) * 257);
    return true;
}

// Colour names are resolved on the display when there is one, else here.
bool parseColorOn(_XDisplay* display, const char* spec, vl_color_table* color) {
    if (!spec) return false;
    if (display) {
        XColor xc{};
        if (XParseColor(display, DefaultColormap(display, DefaultScreen(display)), spec, &xc)) {
            color->red = xc.red;
            color->green = xc.green;
            color->blue = xc.blue;
            return true;
        }
    }
    return parseColorHere(spec, color);
}

void setColor(vl_color_table* entry, uint32_t pixel, const vl_color_table& color) {
    entry->pixel = pixel;
    entry->red = color.red;
    entry->green = color.green;
    entry->blue = color.blue;
    entry->flags = kVlColorFlagsRGB;
}

// ---- line and item reading for bitmaps ----------------------------------

// Reads up to `limit` characters, stopping after a line end. False at end of file.
bool readLine(FILE* file, std::string& line, int limit) {
    line.clear();
    int c;
    while (static_cast<int>(line.size()) < limit && (c = std::getc(file)) != EOF) {
        line.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    return !line.empty();
}

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Matches `line` against a pattern in the manner of sscanf: a blank matches any
// run of white space, "%s" a word, "%d" a decimal number (saturated), any other
// character itself. Returns how many conversions were made before the first
// mismatch; what follows the last conversion is not checked.
int scanLine(const std::string& line, const char* pattern, std::string* word, long* number) {
    size_t pos = 0;
    int converted = 0;
    for (const char* p = pattern; *p; ++p) {
        if (*p == ' ') {
            while (pos < line.size() && isSpace(line[pos])) ++pos;
        } else if (*p == '%' && (p[1] == 's' || p[1] == 'd')) {
            while (pos < line.size() && isSpace(line[pos])) ++pos;
            const size_t start = pos;
            if (p[1] == 's') {
                while (pos < line.size() && !isSpace(line[pos])) ++pos;
                if (pos == start) return converted;
                *word = line.substr(start, pos - start);
            } else {
                bool negative = false;
                if (pos < line.size() && (line[pos] == '-' || line[pos] == '+'))
                    negative = line[pos++] == '-';
                long value = 0;
                const size_t digits = pos;
                while (pos < line.size() && std::isdigit(static_cast<unsigned char>(line[pos]))) {
                    value = std::min<long>(value * 10 + (line[pos] - '0'), INT_MAX);
                    ++pos;
                }
                if (pos == digits) return converted;
                *number = negative ? -value : value;
            }
            ++converted;
            ++p;
        } else {
            if (pos >= line.size() || line[pos] != *p) return converted;
            ++pos;
        }
    }
    return converted;
}

// The part of a name after its last '_' (all of it when there is none),
// optionally cut at the first '[' before that.
std::string nameTail(std::string name, bool cutAtBracket) {
    if (cutAtBracket) name = name.substr(0, name.find('['));
    const size_t underscore = name.rfind('_');
    return underscore == std::string::npos ? name : name.substr(underscore + 1);
}

// One bitmap item: " 0x%x%*[,}]%*[ \r\n]".
bool readHexItem(FILE* file, unsigned& value) {
    int c;
    while ((c = std::getc(file)) != EOF && std::isspace(c)) {
    }
    if (c != '0' || std::getc(file) != 'x') return false;
    c = std::getc(file);
    if (c == '0') {  // an optional second prefix, as %x allows
        const int next = std::getc(file);
        if (next == 'x' || next == 'X') {
            c = std::getc(file);
        } else {
            std::ungetc(next, file);
        }
    }
    if (hexValue(c) < 0) return false;
    value = 0;
    while (c != EOF && hexValue(c) >= 0) {
        value = (value << 4) | static_cast<unsigned>(hexValue(c));
        c = std::getc(file);
    }
    while (c == ',' || c == '}') c = std::getc(file);
    while (c == ' ' || c == '\r' || c == '\n') c = std::getc(file);
    if (c != EOF) std::ungetc(c, file);
    return true;
}

// The bitmap colours: read from the view once, the indexes chosen on every call.
struct BitmapIndexes {
    int set_index;
    int clear_index;
};

BitmapIndexes prepareBitmapColors(vl_color_table* colors) {
    const vl_image_view view = viewFor(nullptr);
    const bool direct = view.visual_class == kVlTrueColor || view.visual_class == kVlDirectColor;
    if (!g_bitmap_colors_known) {
        g_bitmap_foreground = view.foreground;
        g_bitmap_background = view.background;
        if (direct) {
            g_bitmap_foreground.pixel = 0;
            g_bitmap_background.pixel = 1;
        }
        g_bitmap_colors_known = true;
    }
    uint32_t foreground = g_bitmap_foreground.pixel;
    uint32_t background = g_bitmap_background.pixel;
    // A colour map deeper than 8 bits gives pixel values that no 256-entry table
    // can hold: the two colours then take entries 0 and 1, so the bitmap still shows.
    if (foreground > 255 || background > 255) {
        foreground = 0;
        background = 1;
    }
    setColor(&colors[foreground], foreground, g_bitmap_foreground);
    setColor(&colors[background], background, g_bitmap_background);
    BitmapIndexes indexes{static_cast<int>(foreground), static_cast<int>(background)};
    if (view.reverse_bitmap_colors) std::swap(indexes.set_index, indexes.clear_index);
    return indexes;
}

unsigned char* readBitmapBits(FILE* file, int width, int height, bool x10, BitmapIndexes indexes) {
    if (!vl_image_size_acceptable(width, height)) return nullptr;
    long bytes_per_row = (width + 7) / 8;
    if (x10 && width % 16 >= 1 && width % 16 <= 8) ++bytes_per_row;
    const long total = bytes_per_row * height;
    PixelBuffer data(static_cast<unsigned char*>(std::malloc(static_cast<size_t>(width) * height)));
    if (!data) {
        std::fprintf(stderr, "Not enough memory.\n");
        return nullptr;
    }
    unsigned char* pixels = data.get();
    long taken = 0;
    auto takeByte = [&](unsigned byte) {
        const long row = taken / bytes_per_row;
        const long first = (taken % bytes_per_row) * 8;
        unsigned char* out = pixels + row * width;
        for (int bit = 0; bit < 8 && first + bit < width; ++bit)
            out[first + bit] =
                static_cast<unsigned char>(((byte >> bit) & 1) ? indexes.set_index : indexes.clear_index);
        ++taken;
    };
    while (taken < total) {
        unsigned item;
        if (!readHexItem(file, item)) {
            std::fprintf(stderr, "Error scanning bits item.\n");
            return nullptr;
        }
        takeByte(item & 0xff);
        if (x10 && taken < total) takeByte((item >> 8) & 0xff);
    }
    return data.release();
}

// ---- XPM version 1 --------------------------------------------------------

// The next double-quoted string; false at end of file or when it is too long.
bool readQuoted(FILE* file, std::string& text) {
    int c;
    while ((c = std::getc(file)) != EOF && c != '"') {
    }
    if (c == EOF) return false;
    text.clear();
    while ((c = std::getc(file)) != EOF && c != '"') {
        if (text.size() >= kMaxQuoted) return false;
        text.push_back(static_cast<char>(c));
    }
    return c == '"';
}

// Lines of at most 80 characters until the declaration of the pixel array.
bool findPixelsArray(FILE* file) {
    std::string line, name;
    long unused;
    while (readLine(file, line, kLineLimit)) {
        if (scanLine(line, "static char * %s = {", &name, &unused) == 1 && nameTail(name, true) == "pixels")
            return true;
    }
    return false;
}

// Maps colour numbers to table indexes. Up to 256 colours keep their numbers;
// more are grouped by median cut into 256.
struct ColorMapping {
    std::vector<int> index_of;  // empty when numbers are indexes
    int operator()(long number) const {
        if (index_of.empty()) return number < 256 ? static_cast<int>(number) : 0;
        return number >= 0 && number < static_cast<long>(index_of.size()) ? index_of[number] : 0;
    }
};

ColorMapping fillTable(const std::vector<vl_color_table>& parsed, vl_color_table* colors,
                       const vl_color_table* reserved_color, const std::vector<bool>* is_reserved) {
    ColorMapping mapping;
    vl_reset_color_table(colors);
    const int count = static_cast<int>(parsed.size());
    if (count <= 256) {
        for (int i = 0; i < count; ++i) setColor(&colors[i], static_cast<uint32_t>(i), parsed[i]);
        return mapping;
    }
    // Too many colours for one table: the ordinary ones are grouped into the
    // entries left over once a reserved (transparent) colour has its own.
    std::vector<vl_color_table> ordinary;
    std::vector<int> position(static_cast<size_t>(count), -1);
    for (int i = 0; i < count; ++i) {
        if (is_reserved && (*is_reserved)[i]) continue;
        position[i] = static_cast<int>(ordinary.size());
        ordinary.push_back(parsed[i]);
    }
    const int boxes_wanted = reserved_color ? 255 : 256;
    std::vector<int> box_of(ordinary.size());
    const int boxes = ordinary.empty()
                          ? 0
                          : vl_reduce_color_list(ordinary.data(), static_cast<int>(ordinary.size()),
                                                 boxes_wanted, box_of.data(), colors);
    mapping.index_of.assign(static_cast<size_t>(count), 0);
    for (int i = 0; i < count; ++i) mapping.index_of[i] = position[i] >= 0 ? box_of[position[i]] : boxes;
    if (reserved_color) setColor(&colors[boxes], static_cast<uint32_t>(boxes), *reserved_color);
    return mapping;
}

// ---- XPM through libXpm ---------------------------------------------------

struct XpmHeader {
    long width = 0, height = 0, ncolors = 0, cpp = 0;
};

bool parseValues(const char* text, XpmHeader& header) {
    std::istringstream in(text);
    return static_cast<bool>(in >> header.width >> header.height >> header.ncolors >> header.cpp);
}

// The values line of an XPM text, read the way the library reads it: in the C
// syntax (the file opens with a comment naming XPM) the first quoted string
// outside comments; in version 2 the line after "! XPM2". Anything else is
// refused, so that the library never reads a header this check has not seen.
bool findXpmHeader(const std::string& text, XpmHeader& header) {
    size_t pos = text.find_first_not_of(" \t\r\n");
    if (pos == std::string::npos) return false;
    if (text.compare(pos, 6, "! XPM2") == 0) {
        const size_t line = text.find('\n', pos);
        if (line == std::string::npos) return false;
        const size_t end = text.find('\n', line + 1);
        return parseValues(text.substr(line + 1, end == std::string::npos ? end : end - line - 1).c_str(),
                           header);
    }
    if (text.compare(pos, 2, "/*") != 0) return false;
    const size_t close = text.find("*/", pos + 2);
    if (close == std::string::npos || text.substr(pos, close - pos).find("XPM") == std::string::npos)
        return false;
    pos = close + 2;
    while (pos < text.size()) {
        if (text.compare(pos, 2, "/*") == 0) {
            const size_t end = text.find("*/", pos + 2);
            if (end == std::string::npos) return false;
            pos = end + 2;
        } else if (text[pos] == '"') {
            const size_t end = text.find('"', pos + 1);
            if (end == std::string::npos) return false;
            return parseValues(text.substr(pos + 1, end - pos - 1).c_str(), header);
        } else {
            ++pos;
        }
    }
    return false;
}

bool xpmHeaderAcceptable(const XpmHeader& header) {
    if (header.width <= 0 || header.height <= 0 || header.ncolors <= 0 || header.cpp <= 0) return false;
    if (!vl_image_size_acceptable(header.width, header.height)) return false;
    if (header.ncolors > kMaxColors || header.cpp > kMaxCharsPerPixel) {
        std::fprintf(stderr, "XPM image with %ld colours of %ld characters refused.\n", header.ncolors,
                     header.cpp);
        return false;
    }
    return true;
}

struct XpmImageOwner {
    XpmImage image{};
    bool loaded = false;
    ~XpmImageOwner() {
        if (loaded) XpmFreeXpmImage(&image);
    }
};

const char* colorValue(const XpmColor& color) {
    for (const char* value : {color.c_color, color.g_color, color.g4_color, color.m_color})
        if (value && *value) return value;
    return nullptr;
}

bool isNone(const char* value) { return value && strcasecmp(value, "None") == 0; }

// Turns a libXpm image into the decoded form; `view` gives the display and the
// background for "None".
unsigned char* convertXpmImage(const XpmImage& image, const vl_image_view& view, int* width, int* height,
                               vl_color_table* colors, int* transparent) {
    if (!vl_image_size_acceptable(image.width, image.height)) return nullptr;
    const int count = static_cast<int>(image.ncolors);
    std::vector<vl_color_table> parsed(static_cast<size_t>(count));
    std::vector<bool> none(static_cast<size_t>(count), false);
    int last_none = -1;
    for (int i = 0; i < count; ++i) {
        vl_color_table color{static_cast<uint32_t>(i), 0, 0, 0, kVlColorFlagsRGB};
        const char* value = colorValue(image.colorTable[i]);
        if (isNone(value)) {
            color = view.background;
            none[i] = true;
            last_none = i;
        } else if (!parseColorOn(view.display, value, &color)) {
            color.red = color.green = color.blue = 0;  // an unknown colour shows black
        }
        parsed[i] = color;
    }
    const bool reduce = count > 256;
    const ColorMapping mapping = fillTable(
        parsed, colors, reduce && last_none >= 0 ? &view.background : nullptr, reduce ? &none : nullptr);
    *transparent = last_none < 0 ? -1 : mapping(last_none);
    const size_t pixels = static_cast<size_t>(image.width) * image.height;
    PixelBuffer data(static_cast<unsigned char*>(std::malloc(pixels)));
    if (!data) {
        std::fprintf(stderr, "Not enough memory for data.\n");
        return nullptr;
    }
    for (size_t i = 0; i < pixels; ++i) {
        const unsigned number = image.data[i];
        data.get()[i] = static_cast<unsigned char>(number < image.ncolors ? mapping(number) : 0);
    }
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return data.release();
}

// Appends up to `count` more bytes of the file; false when none were left.
bool readMore(FILE* file, std::string& text, size_t count) {
    char chunk[65536];
    bool any = false;
    while (count > 0) {
        const size_t n = std::fread(chunk, 1, std::min(count, sizeof chunk), file);
        if (n == 0) break;
        text.append(chunk, n);
        count -= n;
        any = true;
    }
    return any;
}

// The most bytes an XPM file with this header can need: its colour lines and
// pixel rows, each with generous room around it, and its head. A longer file is
// refused unread.
size_t xpmFileLimit(const XpmHeader& header) {
    const size_t colors =
        static_cast<size_t>(header.ncolors) * (static_cast<size_t>(header.cpp) + kMaxQuoted);
    const size_t rows = static_cast<size_t>(header.height) *
                        (static_cast<size_t>(header.width) * static_cast<size_t>(header.cpp) + kXpmLineSlack);
    return kXpmHeadBytes + colors + rows + (1u << 20);
}

}  // namespace

// ---- shared pieces ----------------------------------------------------------

void vl_set_image_view_query(vl_image_view_query query) {
    g_query = query;
    g_bitmap_colors_known = false;
}

int vl_parse_color(const char* spec, vl_color_table* color) {
    return parseColorOn(viewFor(nullptr).display, spec, color) ? 1 : 0;
}

unsigned char* vl_read_xbm(FILE* file, const char* filename, int* width, int* height,
                           vl_color_table* colors) {
    const BitmapIndexes indexes = prepareBitmapColors(colors);
    long w = 0, h = 0, ncolors = 0, cpp = 0;
    bool x10 = false;
    bool bits_follow = false;
    std::string line, name;
    long number = 0;
    while (!bits_follow && readLine(file, line, kLineLimit)) {
        if (static_cast<int>(line.size()) >= kLineLimit) return nullptr;  // no bitmap has such lines
        if (scanLine(line, "#define %s %d", &name, &number) == 2) {
            const std::string what = nameTail(name, false);
            if (what == "width")
                w = number;
            else if (what == "height")
                h = number;
            else if (what == "ncolors")
                ncolors = number;
            else if (what == "pixel")
                cpp = number;
        } else if (scanLine(line, "static short %s = {", &name, &number) == 1) {
            x10 = bits_follow = true;
        } else if (scanLine(line, "static char * %s = {", &name, &number) == 1) {
            if (nameTail(name, true) != "mono") {
                *width = static_cast<int>(std::clamp<long>(w, INT_MIN, INT_MAX));
                *height = static_cast<int>(std::clamp<long>(h, INT_MIN, INT_MAX));
                return vl_read_xpm1(file, filename, width, height, colors,
                                    static_cast<int>(std::clamp<long>(ncolors, INT_MIN, INT_MAX)),
                                    static_cast<int>(std::clamp<long>(cpp, INT_MIN, INT_MAX)));
            }
        } else if (scanLine(line, "static char %s = {", &name, &number) == 1 ||
                   scanLine(line, "static unsigned char %s = {", &name, &number) == 1) {
            bits_follow = true;
        }
    }
    if (w <= 0 || h <= 0) return nullptr;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return readBitmapBits(file, static_cast<int>(w), static_cast<int>(h), x10, indexes);
}

unsigned char* vl_read_xpm1(FILE* file, const char* filename, int* width, int* height, vl_color_table* colors,
                            int ncolors, int charsperpixel) {
    const int w = *width, h = *height;
    if (ncolors <= 0 || w <= 0 || h <= 0) return nullptr;
    if (charsperpixel <= 0 || charsperpixel > kMaxCharsPerPixel || ncolors > kMaxColors) {
        std::fprintf(stderr, "XPM image with %d colours of %d characters refused.\n", ncolors, charsperpixel);
        return nullptr;
    }
    if (!vl_image_size_acceptable(w, h)) return nullptr;
    const vl_image_view view = viewFor(nullptr);
    std::vector<vl_color_table> parsed;
    std::unordered_map<std::string, int> number_of_key;
    std::string key, spec;
    for (int i = 0; i < ncolors; ++i) {
        if (!readQuoted(file, key) || !readQuoted(file, spec)) return nullptr;
        number_of_key.emplace(key.substr(0, static_cast<size_t>(charsperpixel)), i);
        vl_color_table color{static_cast<uint32_t>(i), 0, 0, 0, kVlColorFlagsRGB};
        if (!parseColorOn(view.display, spec.c_str(), &color)) color.red = color.green = color.blue = 0;
        parsed.push_back(color);
    }
    int c;
    while ((c = std::getc(file)) != EOF && c != ';') {
    }
    if (!findPixelsArray(file)) {
        std::fprintf(stderr, "Can't find Pixels\n");
        return nullptr;
    }
    PixelBuffer data(static_cast<unsigned char*>(std::calloc(static_cast<size_t>(w) * h, 1)));
    if (!data) {
        std::fprintf(stderr, "Not enough memory for data.\n");
        return nullptr;
    }
    const ColorMapping mapping = fillTable(parsed, colors, nullptr, nullptr);
    while ((c = std::getc(file)) != EOF && c != '"') {
    }
    // Pixels run on across the quoted rows: a closing quote moves to the next string.
    auto nextChar = [&]() -> int {
        int ch = std::getc(file);
        while (ch == '"') {
            while ((ch = std::getc(file)) != EOF && ch != '"') {
            }
            if (ch == EOF) return EOF;
            ch = std::getc(file);
        }
        return ch;
    };
    int messages = 0;
    const long pixels = static_cast<long>(w) * h;
    std::string chars(static_cast<size_t>(charsperpixel), ' ');
    for (long i = 0; i < pixels && c != EOF; ++i) {
        for (int k = 0; k < charsperpixel; ++k) {
            const int ch = nextChar();
            if (ch == EOF) return data.release();  // a short file keeps what was read
            chars[k] = static_cast<char>(ch);
        }
        const auto found = number_of_key.find(chars);
        if (found == number_of_key.end()) {
            if (messages++ < kMaxPixelMessages)
                std::fprintf(stderr, "Invalid Pixel (%2s) in file %s\n", chars.c_str(),
                             filename ? filename : "");
            continue;  // colour 0
        }
        data.get()[i] = static_cast<unsigned char>(mapping(found->second));
    }
    return data.release();
}

unsigned char* vl_read_xpm_file(FILE* file, const char* filename, int* width, int* height,
                                vl_color_table* colors, int* transparent) {
    (void)filename;
    *width = *height = 0;
    *transparent = -1;
    // The library is handed the bytes of the open file, never the name: it would
    // otherwise run decompression programs on names ending in ".Z" or ".gz". The
    // header is read and checked first, so that an oversized image is refused
    // before the rest of its file is read, let alone decoded.
    if (!file) return nullptr;
    std::string text;
    readMore(file, text, kXpmHeadBytes);
    XpmHeader header;
    if (!findXpmHeader(text, header) || !xpmHeaderAcceptable(header)) return nullptr;
    const size_t limit = xpmFileLimit(header);
    if (text.size() == kXpmHeadBytes) {
        readMore(file, text, limit - text.size());
        if (text.size() >= limit && std::getc(file) != EOF) {
            std::fprintf(stderr, "XPM file longer than its %ld x %ld pixels can need refused.\n",
                         header.width, header.height);
            return nullptr;
        }
    }
    const size_t size = text.size();
    text.append(kVlXpmPadding, '\0');
    return vl_read_xpm_text(text.data(), size, width, height, colors, transparent);
}

unsigned char* vl_read_xpm_text(const char* text, size_t size, int* width, int* height,
                                vl_color_table* colors, int* transparent) {
    *width = *height = 0;
    *transparent = -1;
    if (!text) return nullptr;
    XpmHeader header;
    if (!findXpmHeader(std::string(text, std::min(size, kXpmHeadBytes)), header) ||
        !xpmHeaderAcceptable(header))
        return nullptr;
    XpmImageOwner owner;
    if (XpmCreateXpmImageFromBuffer(const_cast<char*>(text), &owner.image, nullptr) != XpmSuccess)
        return nullptr;
    owner.loaded = true;
    return convertXpmImage(owner.image, viewFor(nullptr), width, height, colors, transparent);
}

unsigned char* vl_read_xpm_data(Widget widget, char** data, int* width, int* height, vl_color_table* colors,
                                int* transparent) {
    *width = *height = 0;
    *transparent = -1;
    XpmHeader header;
    if (!data || !data[0] || !parseValues(data[0], header) || !xpmHeaderAcceptable(header)) return nullptr;
    XpmImageOwner owner;
    if (XpmCreateXpmImageFromData(data, &owner.image, nullptr) != XpmSuccess) return nullptr;
    owner.loaded = true;
    return convertXpmImage(owner.image, viewFor(widget), width, height, colors, transparent);
}
