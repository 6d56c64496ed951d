// Fuzzes the way from an image file to the widget's record: the GIF and bitmap
// readers, then the numbering of the colours used, the reduction and the
// transparent entry. The first two bytes choose the colours allowed per image and
// whether the visual is TrueColor; the rest is the file. Pictures are held to a
// megabyte, so that each run stays quick however large a header claims.
#include "app/images/GifReader.h"
#include "htmlwidget/core/HTMLImages.h"
#include "image_reader_fuzz.h"
#include "app/images/vl_image_cache.h"
#include "app/images/vl_image_resolve.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    if (size < 2) return 0;
    const int max_colors = data[0];
    const int visual_class = (data[1] & 1) ? kVlTrueColor : 3;
    FuzzFile input(data + 2, size - 2);
    if (!input.file) return 0;
    vl_image_byte_limit_scope limit(1L << 20);
    int width = 0, height = 0, transparent = -1;
    vl_color_table colors[kVlColorTableSize];
    vl_reset_color_table(colors);
    unsigned char* pixels = vl_read_gif(input.file, &width, &height, colors, &transparent);
    if (!pixels) {
        std::rewind(input.file);
        pixels = vl_read_xbm(input.file, "fuzz", &width, &height, colors);
        transparent = -1;
    }
    if (!pixels) return 0;
    const vl_color_table background = {0, 0xc000, 0xb000, 0x9000, kVlColorFlagsRGB};
    InlineImage* image = vl_image_record_from_decoded(pixels, width, height, colors, transparent, background,
                                                      max_colors, visual_class);
    if (!image) return 0;
    const long n = static_cast<long>(image->width) * image->height;
    if (image->color_count < 1 || image->color_count > 257) std::abort();
    for (long i = 0; i < n; ++i)
        if (image->pixel_bytes[i] >= image->color_count) std::abort();
    vl_free_image_info(image);
    std::free(image);
    return 0;
}
