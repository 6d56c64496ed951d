// Median-cut colour reduction. A colour table's reduction works over a pool of
// colour nodes, a colour hash and up to 256 boxes, all kept in module state
// between reductions; a list of colours (any number) is reduced with arrays of
// its own, further down.
#include "app/images/MedianCut.h"

#include "app/vl_memory.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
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

// ---- reduction of a list of colours ---------------------------------------
//
// A list (one entry a pixel, or one a colour of a file) can hold millions of
// colours. Its distinct colours are gathered once through an open-addressed
// table keyed on all three components, each weighted by how many entries hold
// it; the median cut then works on an array of them, every box a contiguous
// range of it, and every step is a pass over the box being split. Each distinct
// colour finally takes the nearest box colour.

namespace {

struct ListColor {
    uint16_t red, green, blue;
    uint32_t weight;  // entries of the list holding this colour
    uint32_t id;      // its number in order of first appearance
};

uint16_t component(const ListColor& c, int axis) { return axis == 0 ? c.red : axis == 1 ? c.green : c.blue; }

// The distinct colours of a list, with their weights, in order of first
// appearance; found through an open-addressed table of colour numbers, probed
// linearly. Its hash is simple tabulation over the six bytes of a colour, with
// tables drawn once per process: linear probing stays short in expectation for
// every set of colours, however regular (an image's often are) or chosen by a
// file. Each entry's hash is taken once; its slot, and the colour a slot holds,
// are fetched a few entries ahead.
class ColorHistogram {
public:
    // Gathers the colours; id_of[i] receives entry i's colour number.
    void gather(const vl_color_table* colors, int count, int* id_of) {
        colors_.reserve(static_cast<size_t>(count));  // address space only: pages are touched as used
        grow(1024);
        constexpr int kSlotAhead = 16, kColorAhead = 8, kRing = 32;  // kRing: a power of two above kSlotAhead
        uint64_t hashes[kRing];
        for (int i = 0; i < std::min(count, kSlotAhead); ++i) hashes[i] = hashOf(keyOf(colors[i]));
        uint64_t previous = ~uint64_t{0};  // above every key
        uint32_t id = 0;
        for (int i = 0; i < count; ++i) {
            if (i + kSlotAhead < count) {
                const uint64_t hash = hashOf(keyOf(colors[i + kSlotAhead]));
                hashes[(i + kSlotAhead) % kRing] = hash;
                __builtin_prefetch(&slots_[indexOf(hash)]);
            }
            if (i + kColorAhead < count) {
                const uint32_t ahead = slots_[indexOf(hashes[(i + kColorAhead) % kRing])];
                if (ahead != 0) __builtin_prefetch(&colors_[ahead - 1]);
            }
            const uint64_t key = keyOf(colors[i]);
            if (key != previous) {
                previous = key;
                id = find(colors[i], key, hashes[i % kRing]);
            }
            ++colors_[id].weight;
            id_of[i] = static_cast<int>(id);
        }
    }
    std::vector<ListColor> take() { return std::move(colors_); }

private:
    using Tables = std::array<std::array<uint64_t, 256>, 6>;
    static uint64_t keyOf(uint64_t red, uint64_t green, uint64_t blue) {
        return red << 32 | green << 16 | blue;
    }
    static uint64_t keyOf(const vl_color_table& c) { return keyOf(c.red, c.green, c.blue); }
    static uint64_t keyOf(const ListColor& c) { return keyOf(c.red, c.green, c.blue); }
    static const Tables& tables() {
        static const Tables t = [] {
            std::random_device random;
            std::mt19937_64 draw(uint64_t{random()} << 32 | random());
            Tables drawn;
            for (auto& table : drawn)
                for (uint64_t& v : table) v = draw();
            return drawn;
        }();
        return t;
    }
    uint64_t hashOf(uint64_t key) const {
        uint64_t hash = 0;
        for (int byte = 0; byte < 6; ++byte) hash ^= tables_[byte][(key >> (8 * byte)) & 0xff];
        return hash;
    }
    size_t indexOf(uint64_t hash) const { return hash >> shift_; }

    uint32_t find(const vl_color_table& c, uint64_t key, uint64_t hash) {
        for (size_t i = indexOf(hash);; i = (i + 1) & mask_) {
            const uint32_t slot = slots_[i];
            if (slot == 0) {
                const auto id = static_cast<uint32_t>(colors_.size());
                colors_.push_back({c.red, c.green, c.blue, 0, id});
                slots_[i] = id + 1;
                if (colors_.size() * 2 > slots_.size()) grow(slots_.size() * 2);
                return id;
            }
            if (keyOf(colors_[slot - 1]) == key) return slot - 1;
        }
    }

    void grow(size_t count) {
        slots_.assign(count, 0);
        mask_ = count - 1;
        shift_ = 64 - std::countr_zero(count);
        for (const ListColor& c : colors_) {
            size_t i = indexOf(hashOf(keyOf(c)));
            while (slots_[i] != 0) i = (i + 1) & mask_;
            slots_[i] = c.id + 1;
        }
    }

    const Tables& tables_ = tables();
    std::vector<ListColor> colors_;
    std::vector<uint32_t> slots_;  // colour number plus one; 0 for an empty slot
    size_t mask_ = 0;
    int shift_ = 64;
};

// A box of the list's colours: a range of the colour array and its totals,
// kept in integers (a list of at most 2^31 entries of 16-bit components keeps
// every sum of squares below 2^63).
struct ListBox {
    int begin = 0, end = 0;
    uint64_t weight = 0;
    uint64_t sum[3] = {0, 0, 0};
    uint64_t squares[3] = {0, 0, 0};
    int min[3] = {0x10000, 0x10000, 0x10000};
    int max[3] = {0, 0, 0};

    // The sum of squared distances of its entries from its mean, on one axis.
    double error(int axis) const {
        if (weight == 0) return 0;
        const double s = static_cast<double>(sum[axis]);
        return static_cast<double>(squares[axis]) - s * s / static_cast<double>(weight);
    }
    double error() const { return error(0) + error(1) + error(2); }
    bool divisible() const {
        return end - begin > 1 && (max[0] > min[0] || max[1] > min[1] || max[2] > min[2]);
    }
};

// The totals of a range of colours, kept in locals so that they stay in registers.
ListBox measure(const std::vector<ListColor>& colors, int begin, int end) {
    uint64_t weight = 0, sum0 = 0, sum1 = 0, sum2 = 0, squares0 = 0, squares1 = 0, squares2 = 0;
    int min0 = 0x10000, min1 = 0x10000, min2 = 0x10000, max0 = 0, max1 = 0, max2 = 0;
    for (int i = begin; i < end; ++i) {
        const ListColor& c = colors[i];
        const uint64_t w = c.weight, r = c.red, g = c.green, b = c.blue;
        weight += w;
        sum0 += w * r;
        sum1 += w * g;
        sum2 += w * b;
        squares0 += w * r * r;
        squares1 += w * g * g;
        squares2 += w * b * b;
        min0 = std::min(min0, static_cast<int>(c.red));
        min1 = std::min(min1, static_cast<int>(c.green));
        min2 = std::min(min2, static_cast<int>(c.blue));
        max0 = std::max(max0, static_cast<int>(c.red));
        max1 = std::max(max1, static_cast<int>(c.green));
        max2 = std::max(max2, static_cast<int>(c.blue));
    }
    ListBox box;
    box.begin = begin;
    box.end = end;
    box.weight = weight;
    box.sum[0] = sum0, box.sum[1] = sum1, box.sum[2] = sum2;
    box.squares[0] = squares0, box.squares[1] = squares1, box.squares[2] = squares2;
    box.min[0] = min0, box.min[1] = min1, box.min[2] = min2;
    box.max[0] = max0, box.max[1] = max1, box.max[2] = max2;
    return box;
}

// Splits a box in two on the axis of its largest error, at the weighted median
// of the colours along it (taken over 256 steps of its extent): `box` keeps the
// lower half and `upper` receives the rest.
void splitList(std::vector<ListColor>& colors, ListBox& box, ListBox& upper) {
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (box.max[a] > box.min[a] && (box.max[axis] == box.min[axis] || box.error(a) > box.error(axis)))
            axis = a;
    const int low = box.min[axis];
    int shift = 0;
    while (((box.max[axis] - low) >> shift) > 255) ++shift;
    uint64_t bins[256] = {};
    for (int i = box.begin; i < box.end; ++i)
        bins[(component(colors[i], axis) - low) >> shift] += colors[i].weight;
    const int last = (box.max[axis] - low) >> shift;
    // The cut leaves bins [0, cut) below: of the places between two used bins,
    // the one whose lower weight comes nearest half.
    uint64_t below = 0;
    int cut = last;
    uint64_t best = UINT64_MAX;
    for (int b = 1; b <= last; ++b) {
        below += bins[b - 1];
        if (bins[b] == 0) continue;
        const uint64_t twice = 2 * below;
        const uint64_t off = twice > box.weight ? twice - box.weight : box.weight - twice;
        if (off < best) best = off, cut = b;
    }
    const int threshold = low + (cut << shift);
    // The colours below the threshold are gathered at the front, in place and
    // without a branch (the side is unpredictable); then both halves are measured.
    int front = box.begin;
    for (int i = box.begin; i < box.end; ++i) {
        const ListColor c = colors[i];
        const bool below = component(c, axis) < threshold;
        colors[i] = colors[front];
        colors[front] = c;
        front += below;
    }
    const int middle = front;
    upper = measure(colors, middle, box.end);
    box = measure(colors, box.begin, middle);
}

using Rgb = std::array<int, 3>;

int64_t distance(const Rgb& p, int red, int green, int blue) {
    const int64_t dr = p[0] - red, dg = p[1] - green, db = p[2] - blue;
    return dr * dr + dg * dg + db * db;
}

// The palette entries that can be nearest to some colour of a box: those no
// farther from the box than the farthest corner of the entry nearest to it.
struct Candidate {
    int64_t low;  // no colour of the box is nearer to it than this
    int index;
};

std::vector<Candidate> candidatesFor(const ListBox& box, const std::vector<Rgb>& palette) {
    auto nearest_in = [&](const Rgb& p, int a) { return std::clamp(p[a], box.min[a], box.max[a]) - p[a]; };
    auto farthest_in = [&](const Rgb& p, int a) {
        return std::max(std::abs(p[a] - box.min[a]), std::abs(p[a] - box.max[a]));
    };
    std::vector<int64_t> low(palette.size());
    int64_t bound = INT64_MAX;
    for (size_t i = 0; i < palette.size(); ++i) {
        int64_t near = 0, far = 0;
        for (int a = 0; a < 3; ++a) {
            const int64_t n = nearest_in(palette[i], a), f = farthest_in(palette[i], a);
            near += n * n;
            far += f * f;
        }
        low[i] = near;
        bound = std::min(bound, far);
    }
    std::vector<Candidate> candidates;
    for (size_t i = 0; i < palette.size(); ++i)
        if (low[i] <= bound) candidates.push_back({low[i], static_cast<int>(i)});
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.low < b.low; });
    return candidates;
}

int reduceList(const vl_color_table* colors, int count, int n, int* box_of, vl_color_table* boxes) {
    for (int i = 0; i < n; ++i) {
        boxes[i].pixel = static_cast<uint32_t>(i);
        boxes[i].flags = kVlColorFlagsRGB;
        boxes[i].red = boxes[i].green = boxes[i].blue = 0;
    }
    if (count <= 0) return 0;
    ColorHistogram histogram;
    histogram.gather(colors, count, box_of);  // box_of holds colour numbers until the end
    std::vector<ListColor> distinct = histogram.take();
    const int colours = static_cast<int>(distinct.size());
    if (colours <= n) {
        // Every colour keeps a box of its own, exactly.
        for (const ListColor& c : distinct) {
            boxes[c.id].red = c.red;
            boxes[c.id].green = c.green;
            boxes[c.id].blue = c.blue;
        }
        return colours;
    }
    // Median cut: the box of the largest error is split until there are n.
    std::vector<ListBox> cut;
    cut.reserve(static_cast<size_t>(n));
    cut.push_back(measure(distinct, 0, colours));
    while (static_cast<int>(cut.size()) < n) {
        int worst = -1;
        double most = -1;
        for (int b = 0; b < static_cast<int>(cut.size()); ++b) {
            if (!cut[b].divisible()) continue;
            const double e = cut[b].error();
            if (e > most) most = e, worst = b;
        }
        if (worst < 0) break;
        ListBox upper;
        splitList(distinct, cut[worst], upper);
        cut.push_back(upper);
    }
    // Each box's colour is the weighted mean of its colours.
    const int used = static_cast<int>(cut.size());
    std::vector<std::array<int, 3>> palette(static_cast<size_t>(used));
    std::vector<int> palette_of(static_cast<size_t>(colours));
    for (int b = 0; b < used; ++b) {
        for (int a = 0; a < 3; ++a)
            palette[b][a] = static_cast<int>((cut[b].sum[a] + cut[b].weight / 2) / cut[b].weight);
    }
    // Each colour takes the nearest box colour, sought among those that can be
    // nearest to some colour of its box.
    for (int b = 0; b < used; ++b) {
        const std::vector<Candidate> candidates = candidatesFor(cut[b], palette);
        for (int i = cut[b].begin; i < cut[b].end; ++i) {
            const ListColor& c = distinct[i];
            int64_t best = INT64_MAX;
            int found = b;
            for (const Candidate& p : candidates) {
                if (p.low >= best) break;
                const int64_t d = distance(palette[p.index], c.red, c.green, c.blue);
                if (d < best) best = d, found = p.index;
            }
            palette_of[c.id] = found;
        }
    }
    for (int b = 0; b < used; ++b) {
        boxes[b].red = static_cast<uint16_t>(palette[b][0]);
        boxes[b].green = static_cast<uint16_t>(palette[b][1]);
        boxes[b].blue = static_cast<uint16_t>(palette[b][2]);
    }
    for (int i = 0; i < count; ++i) box_of[i] = palette_of[box_of[i]];
    return used;
}

}  // namespace

int vl_reduce_color_list(const vl_color_table* colors, int count, int n, int* box_of, vl_color_table* boxes) {
    n = std::max(1, clampBoxes(n));
    return vl_guard_allocation("vl_reduce_color_list",
                               [&] { return reduceList(colors, count, n, box_of, boxes); });
}

const vl_quant_box* vl_quant_boxes() { return g_boxes; }
int vl_quant_box_count() { return g_box_count; }
const vl_quant_color* vl_quant_node(int node) { return &g_nodes[node]; }
