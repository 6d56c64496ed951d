// Median-cut colour reduction: the distinct colours an image uses are split
// into at most N boxes along their widest extent, each box is replaced by the
// plain mean of its colours and every pixel is renumbered to its box. Counting
// is by distinct colours, not by pixels. Colour nodes are pooled in module
// state and reused by later reductions.
#pragma once

#include "app/images/DecodedImage.h"

// One distinct colour (16-bit components) in the pool; links are pool indexes, -1 for none.
struct vl_quant_color {
    int red, green, blue;
    int box;        // the box it belongs to
    int hash_next;  // next node in its hash bucket
    int box_next;   // next node in its box's list
};

// A box of colours: its bounds, its number of nodes and the head of its list.
struct vl_quant_box {
    int min_red, min_green, min_blue;
    int max_red, max_green, max_blue;
    int count;
    int head;
};

constexpr int kVlMaxBoxes = 256;

// Reduces `data` (width × height indexes into the 256-entry table) in place to at
// most n colours; table entries 0 .. n-1 receive the box colours. `hash_size` is
// the number of buckets of the colour hash (256 in use).
void vl_reduce_colors(unsigned char* data, int* width, int* height, vl_color_table* colors, int hash_size,
                      int n);

// Groups `count` colours (any number of them, duplicates allowed) into at most n
// (≤ 256) boxes: box_of[i] receives colour i's box, boxes[0 .. n-1] the box
// colours (pixel and flags set to index and 7; black past the boxes used).
// Returns the number of boxes used. The readers use it for files with more
// colours than a table holds; a list of one entry a pixel reduces a picture.
//
// Here every entry weighs one, so a colour listed k times weighs k: up to n
// distinct colours are kept exactly, one box each in order of first appearance;
// more are cut into n boxes, always the box of the largest squared error, on
// its axis of largest error, at the weighted median. A box's colour is the
// weighted mean of its colours, and each colour is then given the nearest box
// colour (which need not be its own box's). The work grows with the entries
// and the distinct colours, never with their product.
int vl_reduce_color_list(const vl_color_table* colors, int count, int n, int* box_of, vl_color_table* boxes);

// The steps, over the module's pool, hash and boxes.
void vl_quant_reset_box(vl_quant_box* box);
int vl_quant_new_color(int red, int green, int blue);
void vl_quant_assign_list(int list, int box);
void vl_quant_collect_colors(const unsigned char* data, long pixels, const vl_color_table* colors,
                             unsigned char used[256]);
int vl_quant_widest_box(int* box);
void vl_quant_split_box(int box, int axis);
void vl_quant_make_boxes(int n);
void vl_quant_remap_pixels(unsigned char* data, long pixels, const vl_color_table* colors,
                           const unsigned char used[256]);
void vl_quant_box_colors(int n, vl_color_table* colors);

// Starts a reduction: empties the hash (of `hash_size` buckets), the boxes and
// the counts, and returns every node to the pool.
void vl_quant_begin(int hash_size);
// Finds the node of a colour, -1 when it was not entered.
int vl_quant_find_color(int red, int green, int blue);
// The box table and the number of boxes in use, for inspection.
const vl_quant_box* vl_quant_boxes();
int vl_quant_box_count();
const vl_quant_color* vl_quant_node(int node);
