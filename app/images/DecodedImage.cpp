/*
 * Keeps one process-wide limit on decoded pixel bytes, which the size check reads and scope
 * objects lower and then restore, so nested scopes must end in reverse order.
 */
#include "app/images/DecodedImage.h"

#include <algorithm>
#include <cstdio>

namespace {
long g_image_byte_limit = kVlDefaultImageByteLimit;
}

void vl_set_image_byte_limit(long bytes) { g_image_byte_limit = bytes > 0 ? bytes : 1; }
long vl_image_byte_limit() { return g_image_byte_limit; }

vl_image_byte_limit_scope::vl_image_byte_limit_scope(long bytes) : saved_(g_image_byte_limit) {
    // A negative argument becomes 0, and a limit of 0 refuses every size.
    g_image_byte_limit = std::max(std::min(bytes, saved_), 0L);
}
vl_image_byte_limit_scope::~vl_image_byte_limit_scope() { g_image_byte_limit = saved_; }

bool vl_image_size_acceptable(long width, long height) {
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "Image of %ld x %ld pixels has no picture.\n", width, height);
        return false;
    }
    // Dividing avoids overflow in width × height: limit 100 and height 30 allow width 3, not 4.
    if (width > g_image_byte_limit / height) {
        std::fprintf(stderr, "Image of %ld x %ld pixels refused: more than the %ld kilobytes allowed.\n",
                     width, height, g_image_byte_limit / 1024);
        return false;
    }
    return true;
}

void vl_reset_color_table(vl_color_table* table) {
    for (int i = 0; i < kVlColorTableSize; ++i)
        table[i] = {static_cast<uint32_t>(i), 0, 0, 0, kVlColorFlagsRGB};
}
