// Fuzzes the GIF reader with arbitrary files.
#include "app/images/GifReader.h"
#include "image_reader_fuzz.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    FuzzFile input(data, size);
    if (!input.file) return 0;
    int width = 0, height = 0, transparent = -1;
    vl_color_table colors[256];
    unsigned char* pixels = vl_read_gif(input.file, &width, &height, colors, &transparent);
    if (pixels) {
        // The whole buffer must be there: its first and last bytes are read.
        const long n = static_cast<long>(width) * height;
        volatile unsigned char edge = static_cast<unsigned char>(pixels[0] + pixels[n - 1]);
        (void)edge;
        std::free(pixels);
    }
    return 0;
}
