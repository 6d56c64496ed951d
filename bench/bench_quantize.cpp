// A whole-process colour reduction, to be timed beside other programs' own:
//
//   bench_quantize IN.ppm OUT.ppm [N]   reads a raw PPM, reduces its colours to N
//                                      (256 by default) with our median cut and
//                                      writes the result as a raw PPM
//   bench_quantize --psnr A.ppm B.ppm   prints the PSNR of B against A in dB
//   bench_quantize --count IN.ppm       prints the number of distinct colours
//
// Each pixel is handed to the reduction as one colour of a list, the way the
// image readers hand over files with more colours than a table holds.
#include "app/images/MedianCut.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// A raw PPM as read: the whole file, the samples left where they are in it.
struct Ppm {
    long width = 0, height = 0;
    int maxval = 255;
    std::vector<unsigned char> file;
    size_t start = 0;  // of the samples: width × height × 3 (× 2 bytes when maxval > 255)
    int bytes() const { return maxval > 255 ? 2 : 1; }
    long pixels() const { return width * height; }
    unsigned char* samples() { return file.data() + start; }
    int sample(long i) const {
        const unsigned char* s = file.data() + start;
        return bytes() == 1 ? s[i] : s[2 * i] << 8 | s[2 * i + 1];
    }
};

// The whole file in one read into a buffer of its size.
std::vector<unsigned char> slurp(const char* path) {
    std::vector<unsigned char> data;
    FILE* f = std::fopen(path, "rb");
    if (!f) return data;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long size = std::ftell(f);
        if (size > 0 && std::fseek(f, 0, SEEK_SET) == 0) {
            data.resize(static_cast<size_t>(size));
            data.resize(std::fread(data.data(), 1, data.size(), f));
        }
    }
    std::fclose(f);
    return data;
}

// Reads a raw (P6) PPM; false with a message when it is not one.
bool readPpm(const char* path, Ppm& ppm) {
    ppm.file = slurp(path);
    const std::vector<unsigned char>& data = ppm.file;
    size_t pos = 2;
    auto number = [&](long& value) {
        while (pos < data.size() && (std::isspace(data[pos]) || data[pos] == '#')) {
            if (data[pos] == '#')
                while (pos < data.size() && data[pos] != '\n') ++pos;
            else
                ++pos;
        }
        if (pos >= data.size() || !std::isdigit(data[pos])) return false;
        value = 0;
        while (pos < data.size() && std::isdigit(data[pos]) && value < 1000000)
            value = value * 10 + (data[pos++] - '0');
        return true;
    };
    long maxval = 0;
    if (data.size() < 2 || data[0] != 'P' || data[1] != '6' || !number(ppm.width) || !number(ppm.height) ||
        !number(maxval) || maxval < 1 || maxval > 65535 || pos >= data.size()) {
        std::fprintf(stderr, "%s: not a raw PPM\n", path);
        return false;
    }
    ++pos;  // the single white space after the maximum value
    ppm.maxval = static_cast<int>(maxval);
    const size_t length = static_cast<size_t>(ppm.width) * static_cast<size_t>(ppm.height) * 3 * ppm.bytes();
    if (ppm.width < 1 || ppm.height < 1 || ppm.width * ppm.height > INT_MAX || data.size() - pos < length) {
        std::fprintf(stderr, "%s: short or empty picture\n", path);
        return false;
    }
    ppm.start = pos;
    return true;
}

uint16_t to16(int sample, int maxval) {
    return static_cast<uint16_t>((static_cast<long>(sample) * 65535 + maxval / 2) / maxval);
}

int quantize(const char* in, const char* out, int n) {
    Ppm ppm;
    if (!readPpm(in, ppm)) return 1;
    const long pixels = ppm.pixels();
    std::vector<vl_color_table> colors(static_cast<size_t>(pixels));
    for (long i = 0; i < pixels; ++i)
        colors[i] = {0, to16(ppm.sample(3 * i), ppm.maxval), to16(ppm.sample(3 * i + 1), ppm.maxval),
                     to16(ppm.sample(3 * i + 2), ppm.maxval), kVlColorFlagsRGB};
    std::vector<int> box_of(static_cast<size_t>(pixels));
    vl_color_table boxes[kVlMaxBoxes];
    const int used = vl_reduce_color_list(colors.data(), static_cast<int>(pixels), n, box_of.data(), boxes);
    // The palette in 8 bits, rounded.
    unsigned char palette[kVlMaxBoxes][3];
    for (int b = 0; b < used; ++b) {
        palette[b][0] = static_cast<unsigned char>((boxes[b].red + 128) / 257);
        palette[b][1] = static_cast<unsigned char>((boxes[b].green + 128) / 257);
        palette[b][2] = static_cast<unsigned char>((boxes[b].blue + 128) / 257);
    }
    // Written over the samples when they are bytes.
    std::vector<unsigned char> wide;
    if (ppm.bytes() == 2) wide.resize(static_cast<size_t>(pixels) * 3);
    unsigned char* rgb = ppm.bytes() == 1 ? ppm.samples() : wide.data();
    const size_t length = static_cast<size_t>(pixels) * 3;
    for (long i = 0; i < pixels; ++i) std::memcpy(rgb + 3 * i, palette[box_of[i]], 3);
    FILE* f = std::fopen(out, "wb");
    if (!f) {
        std::perror(out);
        return 1;
    }
    std::fprintf(f, "P6\n%ld %ld\n255\n", ppm.width, ppm.height);
    const bool written = std::fwrite(rgb, 1, length, f) == length;
    if (std::fclose(f) != 0 || !written) {
        std::fprintf(stderr, "%s: cannot write\n", out);
        return 1;
    }
    return 0;
}

int psnr(const char* a_path, const char* b_path) {
    Ppm a, b;
    if (!readPpm(a_path, a) || !readPpm(b_path, b)) return 1;
    if (a.width != b.width || a.height != b.height) {
        std::fprintf(stderr, "the pictures differ in size\n");
        return 1;
    }
    double sum = 0;
    for (long i = 0; i < a.pixels() * 3; ++i) {
        const double d = a.sample(i) * 255.0 / a.maxval - b.sample(i) * 255.0 / b.maxval;
        sum += d * d;
    }
    const double mse = sum / (a.pixels() * 3.0);
    std::printf("%.2f\n", mse == 0 ? 99.99 : 10 * std::log10(255.0 * 255.0 / mse));
    return 0;
}

int count(const char* path) {
    Ppm ppm;
    if (!readPpm(path, ppm)) return 1;
    std::unordered_set<unsigned long long> seen;
    for (long i = 0; i < ppm.pixels(); ++i)
        seen.insert(static_cast<unsigned long long>(ppm.sample(3 * i)) << 32 |
                    static_cast<unsigned long long>(ppm.sample(3 * i + 1)) << 16 | ppm.sample(3 * i + 2));
    std::printf("%zu\n", seen.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--psnr") == 0) return psnr(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "--count") == 0) return count(argv[2]);
    if (argc == 3 || argc == 4) return quantize(argv[1], argv[2], argc == 4 ? std::atoi(argv[3]) : 256);
    std::fprintf(stderr,
                 "usage: bench_quantize IN.ppm OUT.ppm [N]\n"
                 "       bench_quantize --psnr A.ppm B.ppm\n"
                 "       bench_quantize --count IN.ppm\n");
    return 2;
}
