#include "app/images/DecodedImage.h"

#include <cstdio>

bool vl_image_size_acceptable(long width, long height) {
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "Image of %ld x %ld pixels has no picture.\n", width, height);
        return false;
    }
    if (width > kVlMaxImagePixels / height) {
        std::fprintf(stderr, "Image of %ld x %ld pixels refused: larger than %ld megapixels.\n", width,
                     height, kVlMaxImagePixels / (1024 * 1024));
        return false;
    }
    return true;
}

void vl_reset_color_table(vl_color_table* table) {
    for (int i = 0; i < kVlColorTableSize; ++i)
        table[i] = {static_cast<uint32_t>(i), 0, 0, 0, kVlColorFlagsRGB};
}
