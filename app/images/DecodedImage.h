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

// No image larger than this many pixels is ever allocated: bigger ones are refused.
constexpr long kVlMaxImagePixels = 64L * 1024 * 1024;

// True when width × height is positive and within kVlMaxImagePixels; otherwise
// says why on standard error and returns false.
bool vl_image_size_acceptable(long width, long height);

// Sets every entry to pixel = index, black, flags 7.
void vl_reset_color_table(vl_color_table* table);
