/*
 * Offers one open stream to each decoder in turn until pixels come back; only the by-name entry
 * closes the file.
 */
#include "app/images/ReadBitmap.h"

#include "app/images/GifReader.h"
#include "app/images/XbmXpmReaders.h"

#include <cstdio>
#include <memory>

namespace {

struct FileCloser {
    // unique_ptr skips its deleter for null, so a failed open never reaches fclose.
    void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

unsigned char* ReadBitmap(const char* filename, int* width, int* height, vl_color_table* colors,
                          int* transparent) {
    *transparent = -1;
    if (!filename || !*filename) return nullptr;
    std::unique_ptr<FILE, FileCloser> file(std::fopen(filename, "rb"));
    if (!file) return nullptr;
    return vl_read_image_file(file.get(), filename, width, height, colors, transparent);
}

unsigned char* vl_read_image_file(FILE* file, const char* filename, int* width, int* height,
                                  vl_color_table* colors, int* transparent) {
    *transparent = -1;
    unsigned char* data = vl_read_gif(file, width, height, colors, transparent);
    // The bitmap reader takes no transparent argument, so an index left by a failed GIF attempt
    // would otherwise survive.
    if (!data) {
        *transparent = -1;
        std::rewind(file);
        data = vl_read_xbm(file, filename, width, height, colors);
    }
    if (!data) {
        // The bitmap attempt may have read to the end, while the XPM header is sought from the
        // start.
        std::rewind(file);
        data = vl_read_xpm_file(file, filename, width, height, colors, transparent);
    }
    return data;
}
