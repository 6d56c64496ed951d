// Median-cut colour reduction over a pool of colour nodes, a colour hash and up
// to 256 boxes, all kept in module state between reductions.
#include "app/images/MedianCut.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

std::vector<vl_quant_color> g_nodes;  // the pool; nodes past g_used are free
int g_used = 0;
std::vector<int> g_hash;
vl_quant_box g_boxes[kVlMaxBoxes];
int g_box_count = 0;
int g_distinct = 0;

int bucketOf(int red, int green, int blue) {
    const long luminance = (green * 601L + red * 306L + blue * 117L) >> 10;
    return static_cast<int>((luminance * static_cast<long>(g_hash.size())) >> 16);
}

int axisValue(int node, int axis) {
    const vl_quant_color& c = g_nodes[node];
    return axis == 0 ? c.red : axis == 1 ? c.green : c.blue;
}

void emptyBox(vl_quant_box* box) {
    vl_quant_reset_box(box);
    box->count = 0;
    box->head = -1;
}

// Pushes `node` at the head of `list`.
void pushNode(int& list, int& length, int node) {
    g_nodes[node].box_next = list;
    list = node;
    ++length;
}

// Enters a colour into the hash and box 0 unless it is there already; returns its node.
int enterColor(int red, int green, int blue) {
    int node = vl_quant_find_color(red, green, blue);
    if (node >= 0) return node;
    node = vl_quant_new_color(red, green, blue);
    vl_quant_assign_list(node, 0);
    ++g_distinct;
    return node;
}

int clampBoxes(int n) { return std::min(n, kVlMaxBoxes); }

}  // namespace

void vl_quant_begin(int hash_size) {
    g_hash.assign(static_cast<size_t>(std::max(hash_size, 1)), -1);
    for (vl_quant_box& box : g_boxes) emptyBox(&box);
    g_box_count = 0;
    g_distinct = 0;
    g_used = 0;
}

void vl_quant_reset_box(vl_quant_box* box) {
    box->min_red = box->min_green = box->min_blue = 0x10000;
    box->max_red = box->max_green = box->max_blue = 0;
}

int vl_quant_new_color(int red, int green, int blue) {
    if (g_used == static_cast<int>(g_nodes.size())) {
        try {
            g_nodes.emplace_back();
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "Cannot malloc %dth color\n", g_distinct);
            std::exit(1);
        }
    }
    const int node = g_used++;
    const int bucket = bucketOf(red, green, blue);
    g_nodes[node] = {red, green, blue, 0, g_hash[bucket], -1};
    g_hash[bucket] = node;
    return node;
}

int vl_quant_find_color(int red, int green, int blue) {
    if (g_hash.empty()) return -1;
    for (int node = g_hash[bucketOf(red, green, blue)]; node >= 0; node = g_nodes[node].hash_next) {
        const vl_quant_color& c = g_nodes[node];
        if (c.red == red && c.green == green && c.blue == blue) return node;
    }
    return -1;
}

void vl_quant_assign_list(int list, int box) {
    vl_quant_box& b = g_boxes[box];
    while (list >= 0) {
        vl_quant_color& c = g_nodes[list];
        const int next = c.box_next;
        c.box = box;
        c.box_next = b.head;
        b.head = list;
        ++b.count;
        b.min_red = std::min(b.min_red, c.red);
        b.min_green = std::min(b.min_green, c.green);
        b.min_blue = std::min(b.min_blue, c.blue);
        b.max_red = std::max(b.max_red, c.red);
        b.max_green = std::max(b.max_green, c.green);
        b.max_blue = std::max(b.max_blue, c.blue);
        list = next;
    }
}

void vl_quant_collect_colors(const unsigned char* data, long pixels, const vl_color_table* colors,
                             unsigned char used[256]) {
    emptyBox(&g_boxes[0]);
    std::fill(used, used + 256, 0);
    for (long i = 0; i < pixels; ++i) used[data[i]] = 1;
    for (int index = 0; index < 256; ++index)
        if (used[index]) enterColor(colors[index].red, colors[index].green, colors[index].blue);
}

int vl_quant_widest_box(int* box) {
    int best = -1;
    int axis = 0;
    *box = 0;
    for (int i = 0; i < g_box_count; ++i) {
        const vl_quant_box& b = g_boxes[i];
        const int ranges[3] = {b.max_red - b.min_red, b.max_green - b.min_green, b.max_blue - b.min_blue};
        for (int a = 0; a < 3; ++a) {
            if (ranges[a] > best) {
                best = ranges[a];
                *box = i;
                axis = a;
            }
        }
    }
    return axis;
}

void vl_quant_split_box(int box, int axis) {
    const int fresh = g_box_count++;
    int list = g_boxes[box].head;
    int half = g_boxes[box].count / 2;
    emptyBox(&g_boxes[box]);
    emptyBox(&g_boxes[fresh]);
    if (half == 0) {
        vl_quant_assign_list(list, fresh);
        return;
    }
    // Selection by repeated partitioning: the old box ends with exactly `half`
    // nodes, those with the smallest values on the axis.
    while (half > 0) {
        const int first = list;
        const int second = g_nodes[first].box_next;
        int high = -1, low = -1, high_length = 0, low_length = 0;
        const bool second_larger = axisValue(second, axis) > axisValue(first, axis);
        int rest = g_nodes[second].box_next;
        pushNode(high, high_length, second_larger ? second : first);
        pushNode(low, low_length, second_larger ? first : second);
        const int pivot = axisValue(low, axis);
        while (rest >= 0) {
            const int next = g_nodes[rest].box_next;
            if (axisValue(rest, axis) > pivot)
                pushNode(high, high_length, rest);
            else
                pushNode(low, low_length, rest);
            rest = next;
        }
        if (half < low_length) {
            vl_quant_assign_list(high, fresh);
            list = low;
        } else {
            vl_quant_assign_list(low, box);
            half -= low_length;
            if (half == 0)
                vl_quant_assign_list(high, fresh);
            else
                list = high;
        }
    }
}

void vl_quant_make_boxes(int n) {
    n = clampBoxes(n);
    if (g_distinct < n) {
        int node = g_boxes[0].head;
        for (int i = 0; i < g_distinct; ++i) {
            const int next = g_nodes[node].box_next;
            emptyBox(&g_boxes[i]);
            g_nodes[node].box_next = -1;
            vl_quant_assign_list(node, i);
            node = next;
        }
        g_box_count = g_distinct;
        return;
    }
    g_box_count = 1;
    while (g_box_count < n) {
        int box = 0;
        const int axis = vl_quant_widest_box(&box);
        if (g_boxes[box].count < 2) break;  // nothing left to divide
        vl_quant_split_box(box, axis);
    }
}

void vl_quant_remap_pixels(unsigned char* data, long pixels, const vl_color_table* colors,
                           const unsigned char used[256]) {
    unsigned char box_of[256] = {};
    for (int index = 0; index < 256; ++index) {
        if (!used[index]) continue;
        const vl_color_table& c = colors[index];
        const int node = vl_quant_find_color(c.red, c.green, c.blue);
        if (node < 0) {
            std::fprintf(stderr, "Unknown color (%d,%d,%d)\n", c.red, c.green, c.blue);
            continue;  // such pixels take box 0
        }
        box_of[index] = static_cast<unsigned char>(g_nodes[node].box);
    }
    for (long i = 0; i < pixels; ++i) data[i] = box_of[data[i]];
}

void vl_quant_box_colors(int n, vl_color_table* colors) {
    n = clampBoxes(n);
    for (int i = 0; i < g_box_count; ++i) {
        long red = 0, green = 0, blue = 0;
        const int count = g_boxes[i].count;
        for (int node = g_boxes[i].head; node >= 0; node = g_nodes[node].box_next) {
            red += g_nodes[node].red;
            green += g_nodes[node].green;
            blue += g_nodes[node].blue;
        }
        colors[i].red = static_cast<uint16_t>(count ? red / count : 0);
        colors[i].green = static_cast<uint16_t>(count ? green / count : 0);
        colors[i].blue = static_cast<uint16_t>(count ? blue / count : 0);
    }
    for (int i = g_box_count; i < n; ++i) colors[i].red = colors[i].green = colors[i].blue = 0;
}

void vl_reduce_colors(unsigned char* data, int* width, int* height, vl_color_table* colors, int hash_size,
                      int n) {
    const long pixels = static_cast<long>(std::max(*width, 0)) * std::max(*height, 0);
    unsigned char used[256];
    vl_quant_begin(hash_size);
    vl_quant_collect_colors(data, pixels, colors, used);
    vl_quant_make_boxes(n);
    vl_quant_remap_pixels(data, pixels, colors, used);
    vl_quant_box_colors(n, colors);
    g_used = 0;  // every node back to the pool
}

int vl_reduce_color_list(const vl_color_table* colors, int count, int n, int* box_of, vl_color_table* boxes) {
    n = std::max(1, clampBoxes(n));
    vl_quant_begin(std::max(256, count));
    for (int i = 0; i < count; ++i) enterColor(colors[i].red, colors[i].green, colors[i].blue);
    vl_quant_make_boxes(n);
    for (int i = 0; i < count; ++i)
        box_of[i] = g_nodes[vl_quant_find_color(colors[i].red, colors[i].green, colors[i].blue)].box;
    for (int i = 0; i < n; ++i) {
        boxes[i].pixel = static_cast<uint32_t>(i);
        boxes[i].flags = kVlColorFlagsRGB;
    }
    vl_quant_box_colors(n, boxes);
    const int used = g_box_count;
    g_used = 0;
    return used;
}

const vl_quant_box* vl_quant_boxes() { return g_boxes; }
int vl_quant_box_count() { return g_box_count; }
const vl_quant_color* vl_quant_node(int node) { return &g_nodes[node]; }
