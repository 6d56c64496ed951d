// Helpers for the image reader tests: reading the tools' reference decodings
// (PBM, PGM and PPM, plain or raw) and comparing decoded images with them.
#pragma once

#include "app/images/ReadBitmap.h"
#include "app/images/XbmXpmReaders.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace imagetest {

inline std::string fixture(const std::string& name) {
    return std::string(VARLIN_FIXTURES) + "/images/" + name;
}

// The components are signed so that differences between two colours can go negative.
struct Rgb {
    int r, g, b;
};

// Pixels are stored row by row, with (x, y) at y * width + x. The defaults describe an empty
// picture, which readPnm returns for a file it cannot open or that has no P signature.
struct Picture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
};

// Reads a PNM file (P1 to P6, maxval 255 or 1) into 8-bit colours.
inline Picture readPnm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t pos = 0;
    auto skip = [&] {
        while (pos < data.size()) {
            if (data[pos] == '#') {
                while (pos < data.size() && data[pos] != '\n') ++pos;
            } else if (std::isspace(static_cast<unsigned char>(data[pos]))) {
                ++pos;
            } else {
                break;
            }
        }
    };
    // Gives 0 when no digit follows, including at the end of the data, and leaves pos on the byte
    // after the last digit.
    auto number = [&] {
        skip();
        int v = 0;
        while (pos < data.size() && std::isdigit(static_cast<unsigned char>(data[pos])))
            v = v * 10 + (data[pos++] - '0');
        return v;
    };
    Picture p;
    if (data.size() < 2 || data[0] != 'P') return p;
    const char kind = data[1];
    pos = 2;
    p.width = number();
    p.height = number();
    // Bitmap headers carry no maxval, so reading one would swallow the first sample.
    const int maxval = (kind == '1' || kind == '4') ? 1 : number();
    const bool raw = kind >= '4';
    // Exactly one whitespace byte ends a raw header. Calling skip here could eat pixel bytes that
    // happen to look like blanks or '#'.
    if (raw) ++pos;
    const int channels = (kind == '3' || kind == '6') ? 3 : 1;
    p.pixels.resize(static_cast<size_t>(p.width) * p.height);
    // Integer scaling: with maxval 15, a sample of 7 becomes 7 * 255 / 15 = 119.
    auto scale = [&](int v) { return maxval == 255 ? v : v * 255 / maxval; };
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            Rgb& px = p.pixels[static_cast<size_t>(y) * p.width + x];
            if (kind == '4') {
                // Raw bitmap rows are padded to whole bytes: a width of 37 takes 5, so pixel (10,
                // 2) lies in byte pos + 10 + 1, at bit 5 since the highest bit is leftmost.
                const size_t byte = pos + static_cast<size_t>(y) * ((p.width + 7) / 8) + x / 8;
                const int bit = (static_cast<unsigned char>(data[byte]) >> (7 - x % 8)) & 1;
                // In PBM a set bit is black.
                px.r = px.g = px.b = bit ? 0 : 255;
            } else if (kind == '1') {
                const int bit = number();
                px.r = px.g = px.b = bit ? 0 : 255;
            } else {
                int v[3];
                for (int c = 0; c < channels; ++c)
                    v[c] = raw ? static_cast<unsigned char>(data[pos++]) : number();
                // Grey pictures fill only v[0], which is then repeated for green and blue.
                px.r = scale(v[0]);
                px.g = scale(channels == 3 ? v[1] : v[0]);
                px.b = scale(channels == 3 ? v[2] : v[0]);
            }
        }
    }
    return p;
}

struct Decoded {
    int width = 0, height = 0, transparent = -1;
    vl_color_table colors[256];
    // ReadBitmap's buffer is released with free, not delete. The unique_ptr also makes the struct
    // move-only.
    std::unique_ptr<unsigned char, decltype(&std::free)> data{nullptr, &std::free};
};

inline Decoded readImage(const std::string& path) {
    Decoded d;
    d.data.reset(ReadBitmap(path.c_str(), &d.width, &d.height, d.colors, &d.transparent));
    return d;
}

// The data must be present and i within the picture, as neither is checked. The shift keeps the
// high byte: 0xc000 becomes 192.
inline Rgb colorAt(const Decoded& d, size_t i) {
    const vl_color_table& c = d.colors[d.data.get()[i]];
    return {c.red >> 8, c.green >> 8, c.blue >> 8};
}

// Counts the pixels whose colour differs from the reference, skipping the
// transparent index when asked.
inline long mismatches(const Decoded& d, const Picture& ref, bool skipTransparent = false) {
    long bad = 0;
    // The loop runs over the reference's size, so callers must compare the dimensions first.
    for (size_t i = 0; i < ref.pixels.size(); ++i) {
        // With transparent at -1 no byte matches, and nothing is skipped.
        if (skipTransparent && d.data.get()[i] == d.transparent) continue;
        const Rgb got = colorAt(d, i);
        const Rgb& want = ref.pixels[i];
        if (got.r != want.r || got.g != want.g || got.b != want.b) ++bad;
    }
    return bad;
}

// Peak signal-to-noise ratio in decibels of 8-bit colour pictures.
inline double psnr(const std::vector<Rgb>& a, const std::vector<Rgb>& b) {
    double sum = 0;
    // Needs a non-empty a, and b at least as long.
    for (size_t i = 0; i < a.size(); ++i) {
        const double dr = a[i].r - b[i].r, dg = a[i].g - b[i].g, db = a[i].b - b[i].b;
        sum += dr * dr + dg * dg + db * db;
    }
    const double mse = sum / (3.0 * static_cast<double>(a.size()));
    // Equal pictures would divide by zero, so they get a fixed 99. An error of 5 in every channel
    // gives a mean square of 25 and about 34.2 dB.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace imagetest
