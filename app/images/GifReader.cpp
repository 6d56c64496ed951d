// GIF reader: file structure, extensions, data sub-blocks and the LZW decoder.
#include "app/images/GifReader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxCodes = 4096;  // codes are at most 12 bits wide
constexpr int kStackSize = 8192;
constexpr int kMaxCodeSize = 12;

// The state all the functions below share, so only one image can be in progress. vl_read_gif sets
// the per-file part; vl_gif_lzw_init resets the counters and flags before each image, while the
// two code tables are filled at the first clear code.
struct GifState {
    // Per file.
    unsigned char global_map[3][256];
    int global_size = 0;
    int transparent = -1;

    // LZW decoder.
    int code_size = 0;
    int clear_code = 0;
    int end_code = 0;
    int width = 0;
    int next_free = 0;
    int limit = 0;
    int previous = 0;
    int first_char = 0;
    bool fresh = true;  // the first code after initialisation is a clear code
    // Code c stands for the string of prefix[c] followed by the value suffix[c]; a code below
    // clear_code stands for itself.
    uint16_t prefix[kMaxCodes];
    uint16_t suffix[kMaxCodes];
    uint16_t stack[kStackSize];
    int sp = 0;

    // Bit reader: codes are packed least significant bit first across sub-blocks.
    unsigned char block[256];
    int block_length = 0;
    int block_position = 0;
    uint32_t bits = 0;
    int bit_count = 0;
    // Set when a zero length byte was consumed, so that drainData does not read past it into the
    // next block.
    bool terminator_read = false;
    bool data_ended = false;
};

GifState g;

bool readBytes(FILE* file, unsigned char* buffer, size_t count) {
    return std::fread(buffer, 1, count, file) == count;
}

int littleEndian16(const unsigned char* bytes) { return bytes[0] | (bytes[1] << 8); }

// An image without any colour table gets a grey ramp of the size the screen
// descriptor announces, never colours left over from an earlier file.
void setGreyRamp(int size) {
    for (int i = 0; i < 256; ++i) {
        // With size 4 the ramp is 0, 85, 170, 255, and the entries from 4 on stay at 255. The test
        // keeps a size of 1 from dividing by zero.
        const int grey = size > 1 ? std::min(255, i * 255 / (size - 1)) : 0;
        g.global_map[0][i] = g.global_map[1][i] = g.global_map[2][i] = static_cast<unsigned char>(grey);
    }
}

void skipSubBlocks(FILE* file) {
    unsigned char buffer[256];
    while (vl_gif_read_sub_block(file, buffer) > 0) {
    }
}

inline int nextValue(FILE* file) {
    if (g.sp > 0) return g.stack[--g.sp];
    return vl_gif_lzw_decode(file);
}

// Runs at the end code and leaves the file just after the image's terminator. If that terminator
// was already read, skipping again would swallow the blocks that follow.
void drainData(FILE* file) {
    if (!g.data_ended && !g.terminator_read) skipSubBlocks(file);
    g.data_ended = true;
}

void fillColorTable(vl_color_table* colors, int map_size, unsigned char map[3][256]) {
    vl_reset_color_table(colors);
    const int n = std::min(std::max(map_size, 0), 256);
    for (int i = 0; i < n; ++i) {
        // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and 0x80
        // becomes 0x8080.
        colors[i].red = static_cast<uint16_t>(map[0][i] * 257);
        colors[i].green = static_cast<uint16_t>(map[1][i] * 257);
        colors[i].blue = static_cast<uint16_t>(map[2][i] * 257);
    }
}

void fillRows(FILE* file, unsigned char* data, int width, int height, int interlaced) {
    // The four passes reach each row once: with height 10 they take rows 0 8, then 4, then 2 6,
    // then 1 3 5 7 9.
    static const int kPassStart[4] = {0, 4, 2, 1};
    static const int kPassStep[4] = {8, 8, 4, 2};
    const int passes = interlaced ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = interlaced ? kPassStart[pass] : 0;
        const int step = interlaced ? kPassStep[pass] : 1;
        for (int row = start; row < height; row += step) {
            unsigned char* out = data + static_cast<size_t>(row) * width;
            for (int x = 0; x < width; ++x) {
                const int value = nextValue(file);
                if (value < 0) return;  // damaged or short data: the rest stays 0
                out[x] = static_cast<unsigned char>(value);
            }
        }
    }
    nextValue(file);  // normally the end code, which reads up to the terminator
}

}  // namespace

int vl_gif_load_palette(FILE* file, int n, unsigned char red[256], unsigned char green[256],
                        unsigned char blue[256]) {
    n = std::min(std::max(n, 0), 256);
    for (int i = 0; i < n; ++i) {
        unsigned char rgb[3];
        if (!readBytes(file, rgb, 3)) return 1;
        red[i] = rgb[0];
        green[i] = rgb[1];
        blue[i] = rgb[2];
    }
    return 0;
}

int vl_gif_read_sub_block(FILE* file, unsigned char* buffer) {
    const int length = std::getc(file);
    if (length == EOF) return -1;
    g.terminator_read = length == 0;
    if (length > 0 && !readBytes(file, buffer, static_cast<size_t>(length))) return -1;
    return length;
}

void vl_gif_handle_extension(FILE* file, int label) {
    unsigned char buffer[256];
    if (label == 0xF9) {
        const int length = vl_gif_read_sub_block(file, buffer);
        // A zero length was itself the terminator, so skipping on would eat the next block.
        if (length <= 0) return;
        if (length >= 4 && (buffer[0] & 1)) g.transparent = buffer[3];
    }
    skipSubBlocks(file);
}

void vl_gif_lzw_init(int min_code_size) {
    g.code_size = min_code_size;
    // A minimum code size of 12 or more leaves no room for a single table entry:
    // the clear code is then out of range and decoding stops at once. The size is
    // never used as a shift count beyond that.
    const int effective = min_code_size < 0 || min_code_size > kMaxCodeSize ? kMaxCodeSize : min_code_size;
    // A minimum size of 8 gives clear code 256, end code 257, first free entry 258, 9-bit codes
    // and a limit of 512.
    g.clear_code = 1 << effective;
    g.end_code = g.clear_code + 1;
    g.width = effective + 1;
    g.next_free = g.clear_code + 2;
    g.limit = 2 * g.clear_code;
    g.previous = 0;
    g.first_char = 0;
    g.fresh = true;
    g.sp = 0;
    g.block_length = 0;
    g.block_position = 0;
    g.bits = 0;
    g.bit_count = 0;
    g.terminator_read = false;
    g.data_ended = false;
}

int vl_gif_next_code(FILE* file, int width) {
    // This clear code is made up and takes no bits from the file. It makes the decoder fill its
    // tables even when the data does not begin with one; a real one after it is passed over there.
    if (g.fresh) {
        g.fresh = false;
        return g.clear_code;
    }
    while (g.bit_count < width) {
        if (g.block_position >= g.block_length) {
            if (g.data_ended) return -1;
            const int length = vl_gif_read_sub_block(file, g.block);
            if (length <= 0) {  // the terminator, or a failed read taken as one
                g.data_ended = true;
                return -1;
            }
            g.block_length = length;
            g.block_position = 0;
        }
        g.bits |= static_cast<uint32_t>(g.block[g.block_position++]) << g.bit_count;
        g.bit_count += 8;
    }
    // The low bits come out first: 0x4C read in 3-bit codes gives 4, then 1, and its top two bits,
    // 01, become the low bits of the next code.
    const int code = static_cast<int>(g.bits & ((1u << width) - 1));
    g.bits >>= width;
    g.bit_count -= width;
    return code;
}

// Expands one code into a string by walking its prefix chain from the last value to the first,
// pushing each on the stack, so that popping gives them in picture order. One value is returned;
// the rest wait for later calls, which read no code until the stack is empty.
int vl_gif_lzw_decode(FILE* file) {
    if (g.sp > 0) return g.stack[--g.sp];
    int code = vl_gif_next_code(file, g.width);
    if (code < 0) return code;

    if (code == g.clear_code) {
        if (g.clear_code > kMaxCodes - 1) return -2;
        for (int i = 0; i < g.clear_code; ++i) {
            g.prefix[i] = 0;
            g.suffix[i] = static_cast<uint16_t>(i);
        }
        std::memset(g.prefix + g.clear_code, 0, sizeof(uint16_t) * (kMaxCodes - g.clear_code));
        std::memset(g.suffix + g.clear_code, 0, sizeof(uint16_t) * (kMaxCodes - g.clear_code));
        g.width = g.code_size + 1;
        g.limit = 2 * g.clear_code;
        g.next_free = g.clear_code + 2;
        g.sp = 0;
        // Repeated clear codes change nothing, so they are passed over. The first code after them
        // only sets previous and first_char: with no string before it, there is no entry to add.
        do {
            code = vl_gif_next_code(file, g.width);
        } while (code == g.clear_code);
        if (code < 0) return code;
        if (code == g.end_code) {
            drainData(file);
            return -2;
        }
        if (code > g.clear_code) return -2;  // the table is empty: only single values are valid
        g.previous = g.first_char = code;
        return code;
    }

    if (code == g.end_code) {
        drainData(file);
        return -2;
    }

    const int incoming = code;
    if (code > g.next_free) return -2;  // a code past the table
    // The code names the entry this step is about to make. Its string is the previous one followed
    // by that string's own first value, so that value is pushed first and the previous code is
    // walked. With clear code 4, codes 1 and 6 after a clear give 1, then 1 1.
    if (code == g.next_free) {
        if (g.next_free >= kMaxCodes) return -2;
        g.stack[g.sp++] = static_cast<uint16_t>(g.first_char);
        code = g.previous;
    }
    while (code >= g.clear_code) {
        g.stack[g.sp++] = g.suffix[code];
        if (g.prefix[code] == code || g.sp >= kStackSize) return code;  // a damaged table
        code = g.prefix[code];
    }
    g.first_char = g.suffix[code];
    g.stack[g.sp++] = static_cast<uint16_t>(g.first_char);

    // The new entry is the previous string plus the first value of this one. Once the table is
    // full nothing more is added, and codes stay 12 bits wide until a clear code.
    if (g.next_free < kMaxCodes) {
        g.prefix[g.next_free] = static_cast<uint16_t>(g.previous);
        g.suffix[g.next_free] = static_cast<uint16_t>(g.first_char);
        ++g.next_free;
        // Filling entry 511 brings next_free to 512, so the next code is read with 10 bits instead
        // of 9.
        if (g.next_free >= g.limit && g.limit < kMaxCodes) {
            g.limit *= 2;
            ++g.width;
        }
    }
    // The code as read is kept, because code itself has been walked down to a single value by now.
    g.previous = incoming;
    return g.stack[--g.sp];
}

unsigned char* vl_gif_decode_image(FILE* file, int width, int height, vl_color_table* colors, int map_size,
                                   unsigned char map[3][256], int interlaced, int skip) {
    const int min_code_size = std::getc(file);
    if (min_code_size == EOF) return nullptr;
    vl_gif_lzw_init(min_code_size);
    if (skip) {
        // The values are decoded and dropped up to the first negative one, so no size check or
        // buffer is needed.
        while (nextValue(file) >= 0) {
        }
        return nullptr;
    }
    if (!vl_image_size_acceptable(width, height)) return nullptr;
    auto* data =
        static_cast<unsigned char*>(std::calloc(static_cast<size_t>(width) * static_cast<size_t>(height), 1));
    if (!data) return nullptr;
    fillColorTable(colors, map_size, map);
    fillRows(file, data, width, height, interlaced);
    return data;
}

unsigned char* vl_read_gif(FILE* file, int* width, int* height, vl_color_table* colors, int* transparent) {
    *transparent = -1;
    g.transparent = -1;
    unsigned char header[7];
    if (!readBytes(file, header, 6)) return nullptr;
    if (std::memcmp(header, "GIF87a", 6) != 0 && std::memcmp(header, "GIF89a", 6) != 0) return nullptr;
    if (!readBytes(file, header, 7)) return nullptr;
    const int packed = header[4];
    // The low three bits give 2 to 256 colours (0 gives 2, 7 gives 256); the size also serves the
    // grey ramp when there is no table.
    g.global_size = 2 << (packed & 7);
    if (packed & 0x80) {
        if (vl_gif_load_palette(file, g.global_size, g.global_map[0], g.global_map[1], g.global_map[2]))
            return nullptr;
    } else {
        setGreyRamp(g.global_size);
    }

    for (;;) {
        const int introducer = std::getc(file);
        if (introducer == EOF || introducer == ';') return nullptr;  // no image seen
        if (introducer == '!') {
            const int label = std::getc(file);
            if (label == EOF) return nullptr;
            vl_gif_handle_extension(file, label);
        } else if (introducer == ',') {
            unsigned char descriptor[9];
            if (!readBytes(file, descriptor, 9)) return nullptr;
            *width = littleEndian16(descriptor + 4);
            *height = littleEndian16(descriptor + 6);
            const int image_packed = descriptor[8];
            unsigned char local_map[3][256];
            unsigned char(*map)[256] = g.global_map;
            int map_size = g.global_size;
            if (image_packed & 0x80) {
                map_size = 1 << ((image_packed & 7) + 1);
                if (vl_gif_load_palette(file, map_size, local_map[0], local_map[1], local_map[2]))
                    return nullptr;
                map = local_map;
            }
            unsigned char* data = vl_gif_decode_image(file, *width, *height, colors, map_size, map,
                                                      (image_packed & 0x40) != 0, 0);
            *transparent = g.transparent;
            return data;
        }
        // Any other byte is passed over.
    }
}
