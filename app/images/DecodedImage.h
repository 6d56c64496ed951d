// The decoded form every image reader returns, and the pieces all readers share.
//
// Decoded form: width × height bytes of colour indexes, row-major from the top
// left, allocated with malloc by the reader and freed by the caller with free();
// a table of 256 colours that the indexes select; a transparent index or -1.
#pragma once

#include <cstdint>

// One colour of the 256-entry table, in the layout of the X colour record.
struct vl_color_table {
    uint32_t pixel;  // the display's pixel value, or the entry's own index
    uint16_t red;    // 16-bit intensities, 0 .. 65535
    uint16_t green;
    uint16_t blue;
    uint8_t flags;  // 7: red, green and blue are valid
};

constexpr int kVlColorTableSize = 256;
constexpr uint8_t kVlColorFlagsRGB = 7;

// The most bytes of pixel data (one byte a pixel) one decoded image may have,
// unless set otherwise (the maxInlinedImageSize resource): 16 megabytes.
constexpr long kVlDefaultImageByteLimit = 16L * 1024 * 1024;
void vl_set_image_byte_limit(long bytes);
long vl_image_byte_limit();

// Lowers the limit while it lives (to what a page has left), never raises it.
class vl_image_byte_limit_scope {
public:
    explicit vl_image_byte_limit_scope(long bytes);
    ~vl_image_byte_limit_scope();
    vl_image_byte_limit_scope(const vl_image_byte_limit_scope&) = delete;
    vl_image_byte_limit_scope& operator=(const vl_image_byte_limit_scope&) = delete;

private:
    long saved_;
};

// True when width × height is positive and within the limit; otherwise says why
// on standard error and returns false. Every reader asks before it allocates.
bool vl_image_size_acceptable(long width, long height);

// Sets every entry to pixel = index, black, flags 7.
void vl_reset_color_table(vl_color_table* table);
