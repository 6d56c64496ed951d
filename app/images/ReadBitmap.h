// The entry point of the image readers: tries each format in turn on one file.
#pragma once

#include "app/images/DecodedImage.h"

#include <cstdio>

// Decodes the image file `filename`: GIF first, then X bitmap (and XPM version 1),
// then XPM. Returns the pixel data or null; sets width, height, the table and the
// transparent index (-1 when none).
unsigned char* ReadBitmap(const char* filename, int* width, int* height, vl_color_table* colors,
                          int* transparent);

// The same on a file already open for reading (rewound between the readers);
// `filename` only labels messages.
unsigned char* vl_read_image_file(FILE* file, const char* filename, int* width, int* height,
                                  vl_color_table* colors, int* transparent);
