// GIF reader (87a and 89a): the first image of a file, decoded into the common
// form of the image readers (one byte per pixel and a 256-entry colour table).
// The decoder keeps its tables in module state, one file at a time.
#pragma once

#include "app/images/DecodedImage.h"

#include <cstdio>

// Reads `file` up to and including its first image. Returns zero-filled
// width × height colour indexes (malloc'd, the caller frees them) or null.
// Sets every colour-table entry (the image's colours first, then black) and the
// transparent index of the last graphic control extension that set one, else -1.
unsigned char* vl_read_gif(FILE* file, int* width, int* height, vl_color_table* colors, int* transparent);

// Reads n red, green, blue triplets into the three arrays. 0 ok, 1 on a short read.
int vl_gif_load_palette(FILE* file, int n, unsigned char red[256], unsigned char green[256],
                        unsigned char blue[256]);

// Interprets a graphic control extension (the transparent index); skips any other.
void vl_gif_handle_extension(FILE* file, int label);

// Reads one length-prefixed data sub-block into `buffer` (255 bytes at least).
// Returns its length, 0 for the terminator, -1 on a read failure.
int vl_gif_read_sub_block(FILE* file, unsigned char* buffer);

// Resets the decoder and bit reader for an image of this LZW minimum code size.
void vl_gif_lzw_init(int min_code_size);

// The next code of `width` bits, or -1 when the data has ended.
int vl_gif_next_code(FILE* file, int width);

// The next pixel value, or a negative value at the end of the data or on an error.
int vl_gif_lzw_decode(FILE* file);

// Reads one image's data. With skip set the data is read past and the result is
// null; otherwise the pixels (rows in interlaced order when `interlaced`) and the
// colour table from the map in use.
unsigned char* vl_gif_decode_image(FILE* file, int width, int height, vl_color_table* colors, int map_size,
                                   unsigned char map[3][256], int interlaced, int skip);
