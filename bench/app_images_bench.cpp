// GIF decoding in megapixels per second, ours beside giflib's decoder on the
// same files; median-cut reduction beside netpbm's pnmquant on the same picture.
// BM_GifVsGiflib and BM_MedianCutVsPnmquant run both sides in each iteration
// and report the ratio directly ("vs_giflib": our speed over giflib's;
// "vs_pnmquant": pnmquant's time over ours, so above 1 means we are faster).
#include "app/images/GifReader.h"
#include "app/images/MedianCut.h"
#include "platform/Platform.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Each benchmark takes a picture from the image directory fixed at build time, loops over one
// decoder or colour reducer, and publishes a rate or a ratio as a counter. The argument of a run
// is either an index into a name table or the number of colours to reduce to. The side-by-side
// benchmarks time both contenders themselves with a steady clock inside one iteration, so drift in
// machine load touches both alike. Input lists are built before the timed loop, and a missing tool
// or failed decode ends the run with an error.
std::string picture(const char* name) { return std::string(VARLIN_BENCH_IMAGES) + "/" + name; }

// The benchmark argument indexes this table unchecked, so a name added here is run only once the
// DenseRange of every GIF benchmark is widened to match.
const char* const kGifs[] = {"photo-1024x768-256.gif", "photo-1024x768-256-interlaced.gif",
                             "gradient-1600x1200-16.gif"};

// The timed part covers opening, decoding, closing and freeing, the same span as the giflib
// benchmark, so the two rates can be compared.
void BM_GifVarlin(benchmark::State& state) {
    const std::string path = picture(kGifs[state.range(0)]);
    state.SetLabel(kGifs[state.range(0)]);
    long pixels = 0;
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        int w = 0, h = 0, t = -1;
        vl_color_table colors[256];
        unsigned char* data = vl_read_gif(f, &w, &h, colors, &t);
        std::fclose(f);
        if (!data) {
            state.SkipWithError("not decoded");
            return;
        }
        // Touching the first pixel keeps the compiler from treating the decoded result as unused.
        benchmark::DoNotOptimize(data[0]);
        std::free(data);
        // Widening before the multiplication keeps the product out of int. A 1024 x 768 picture
        // adds 786432.
        pixels += static_cast<long>(w) * h;
    }
    // kIsRate divides the total by the measured time: 100 decodes of 786432 pixels are 78.6
    // million, so over one second the counter shows 78.6.
    state.counters["MP/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
}

void BM_GifGiflib(benchmark::State& state) {
    const std::string path = picture(kGifs[state.range(0)]);
    state.SetLabel(kGifs[state.range(0)]);
    long pixels = 0;
    for (auto _ : state) {
        int error = 0;
        GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
        if (!gif || DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
            state.SkipWithError("giflib failed");
            return;
        }
        // This refers to memory owned by the GIF handle, so it must be read before DGifCloseFile.
        // DGifSlurp decodes every image in the file but only the first is counted, so a file with
        // several images would understate giflib's rate.
        const SavedImage& image = gif->SavedImages[0];
        benchmark::DoNotOptimize(image.RasterBits[0]);
        pixels += static_cast<long>(image.ImageDesc.Width) * image.ImageDesc.Height;
        DGifCloseFile(gif, &error);
    }
    state.counters["MP/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_GifVarlin)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifGiflib)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

using Clock = std::chrono::steady_clock;

// Elapsed wall time rather than CPU time, which lets it also cover work done by a child process
// such as pnmquant.
double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// One complete decode, from opening the file to freeing the pixels, giving false when the file
// can't be opened or decoded. With no file, data stays null, and freeing null does nothing.
bool decodeVarlin(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    int w = 0, h = 0, t = -1;
    vl_color_table colors[256];
    unsigned char* data = f ? vl_read_gif(f, &w, &h, colors, &t) : nullptr;
    if (f) std::fclose(f);
    if (data) benchmark::DoNotOptimize(data[0]);
    std::free(data);
    return data != nullptr;
}

bool decodeGiflib(const std::string& path) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    // The result is settled before the handle is closed, because closing frees the images it looks
    // at. The tests short-circuit, so a null handle is never slurped.
    const bool ok = gif && DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0;
    if (ok) benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits[0]);
    if (gif) DGifCloseFile(gif, &error);
    return ok;
}

void BM_GifVsGiflib(benchmark::State& state) {
    const std::string path = picture(kGifs[state.range(0)]);
    state.SetLabel(kGifs[state.range(0)]);
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        if (!decodeVarlin(path)) return state.SkipWithError("not decoded");
        ours += seconds(start);
        start = Clock::now();
        if (!decodeGiflib(path)) return state.SkipWithError("giflib failed");
        theirs += seconds(start);
    }
    // Both sides decode the same file, so the inverse ratio of times is the ratio of speeds: 3 s
    // for giflib against 2 s for ours gives 1.5.
    state.counters["vs_giflib"] = theirs / ours;
}

BENCHMARK(BM_GifVsGiflib)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// A photograph as 16-bit colours, one per pixel.
std::vector<vl_color_table> photoColors(int& width, int& height, const char* name = "photo-640x480.ppm") {
    std::ifstream in(picture(name), std::ios::binary);
    std::string magic;
    int maxval;
    in >> magic >> width >> height >> maxval;
    // Extracting maxval stops before the single whitespace byte that ends the header. Left unread,
    // it would become the first red sample and shift every channel by one byte.
    in.get();
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    std::vector<vl_color_table> colors(static_cast<size_t>(width) * height);
    // Samples are taken as single bytes with 255 as full scale. Multiplying by 257 spreads them
    // over 16 bits exactly: 0 stays 0, 128 becomes 32896 and 255 becomes 65535.
    for (size_t i = 0; i < colors.size(); ++i)
        colors[i] = {0, static_cast<uint16_t>(rgb[3 * i] * 257), static_cast<uint16_t>(rgb[3 * i + 1] * 257),
                     static_cast<uint16_t>(rgb[3 * i + 2] * 257), 7};
    return colors;
}

// Reduction of the 640 x 480 photograph's colours to N, with every pixel remapped.
void BM_MedianCut(benchmark::State& state) {
    int w = 0, h = 0;
    const std::vector<vl_color_table> colors = photoColors(w, h);
    // Allocated once outside the loop, with one slot per pixel, so the timing holds no allocation
    // by the benchmark.
    std::vector<int> box_of(colors.size());
    // The 256 slots cap the colour count that may be registered as this benchmark's argument.
    vl_color_table boxes[256];
    for (auto _ : state) {
        benchmark::DoNotOptimize(vl_reduce_color_list(colors.data(), static_cast<int>(colors.size()),
                                                      static_cast<int>(state.range(0)), box_of.data(),
                                                      boxes));
    }
}

// pnmquant on the same picture (its run includes starting its programs).
void BM_Pnmquant(benchmark::State& state) {
    const std::string command = "pnmquant " + std::to_string(state.range(0)) + " " +
                                platform::shellQuote(picture("photo-640x480.ppm")) + " >/dev/null 2>&1";
    for (auto _ : state) {
        // The command's output is discarded, so the exit status is the only sign of a missing or
        // failing program.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("pnmquant failed");
            return;
        }
    }
}

// The 256-entry reduction the image resolver performs: a 256-colour GIF to N.
void BM_ReduceColors256(benchmark::State& state) {
    FILE* f = std::fopen(picture("photo-1024x768-256.gif").c_str(), "rb");
    int w = 0, h = 0, t = -1;
    vl_color_table colors[256];
    unsigned char* data = vl_read_gif(f, &w, &h, colors, &t);
    std::fclose(f);
    std::vector<unsigned char> original(data, data + static_cast<size_t>(w) * h);
    std::free(data);
    std::vector<unsigned char> work;
    vl_color_table table[256];
    for (auto _ : state) {
        // The reduction receives writable pixels and a writable table, so both are restored before
        // each call to give every iteration the same 256-colour input. The copying is kept out of
        // the timing.
        state.PauseTiming();
        work = original;
        std::copy(colors, colors + 256, table);
        state.ResumeTiming();
        vl_reduce_colors(work.data(), &w, &h, table, 256, static_cast<int>(state.range(0)));
    }
}

void BM_MedianCutVsPnmquant(benchmark::State& state) {
    int w = 0, h = 0;
    const std::vector<vl_color_table> colors = photoColors(w, h);
    std::vector<int> box_of(colors.size());
    vl_color_table boxes[256];
    const std::string command = "pnmquant " + std::to_string(state.range(0)) + " " +
                                platform::shellQuote(picture("photo-640x480.ppm")) + " >/dev/null 2>&1";
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(vl_reduce_color_list(colors.data(), static_cast<int>(colors.size()),
                                                      static_cast<int>(state.range(0)), box_of.data(),
                                                      boxes));
        // The clock is read before pnmquant starts, so neither side's time includes the other's.
        ours += seconds(start);
        start = Clock::now();
        if (std::system(command.c_str()) != 0) return state.SkipWithError("pnmquant failed");
        theirs += seconds(start);
    }
    state.counters["vs_pnmquant"] = theirs / ours;
}

// The list reduction to 256 colours of the three photographs of many colours
// (about 107k, 354k and 967k distinct colours), one entry a pixel.
const char* const kManyColours[] = {"many-408x306.ppm", "many-816x612.ppm", "many-1688x1266.ppm"};

void BM_MedianCutManyColours(benchmark::State& state) {
    int w = 0, h = 0;
    // One list entry per pixel, duplicates included, so the list length is width times height
    // whatever the number of distinct colours.
    const std::vector<vl_color_table> colors = photoColors(w, h, kManyColours[state.range(0)]);
    state.SetLabel(kManyColours[state.range(0)]);
    std::vector<int> box_of(colors.size());
    vl_color_table boxes[256];
    for (auto _ : state)
        benchmark::DoNotOptimize(
            vl_reduce_color_list(colors.data(), static_cast<int>(colors.size()), 256, box_of.data(), boxes));
    // Pixels reduced per second, in millions: the 816 x 612 picture contributes 499392 pixels,
    // about 0.5, per iteration.
    state.counters["Mpx"] = benchmark::Counter(static_cast<double>(colors.size()) * state.iterations() / 1e6,
                                               benchmark::Counter::kIsRate);
}

// Lists of hostile shape beside the middle photograph's list of the same length:
// "vs_ordinary" is the shape's reduction time over the photograph's.
std::vector<vl_color_table> hostileList(int shape, size_t length) {
    std::vector<vl_color_table> list(length);
    // A fixed nonzero seed makes each shape identical from run to run. Zero would not do, since
    // shifts and exclusive-ors of zero stay zero.
    uint64_t state = 88172645463325252ull;
    auto next = [&] {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        return static_cast<uint16_t>(state >> 20);
    };
    for (size_t i = 0; i < length; ++i) {
        vl_color_table& c = list[i];
        c.flags = kVlColorFlagsRGB;
        switch (shape) {
            case 0:  // noise: nearly every entry a colour of its own
                c.red = next(), c.green = next(), c.blue = next();
                break;
            case 1:  // every colour on one axis
                // The cast wraps modulo 65536, so entry 9 gets 71271 - 65536 = 5735. As 7919 is
                // odd, the first 65536 entries all differ and the sequence then repeats.
                c.red = static_cast<uint16_t>(i * 7919), c.green = c.blue = 0;
                break;
            case 2:  // half the entries one colour, the others all different
                // Even entries keep the zeros the vector gave them, which makes black the shared
                // colour.
                if (i % 2) c.red = next(), c.green = next(), c.blue = next();
                break;
            // Values run from 0 to 7, while neighbouring 8-bit levels lie 257 apart on this scale,
            // so the whole list would collapse to one colour if cut to 8 bits.
            case 3:  // colours a few steps apart in 16 bits, far below one 8-bit step
                c.red = next() % 8, c.green = next() % 8, c.blue = next() % 8;
                break;
            default:  // one outlying colour far from a tight cloud
                // Only the first entry has full red; the rest stay below 64 in each channel, so
                // the red range is almost entirely empty.
                c.red = i == 0 ? 65535 : next() % 64, c.green = next() % 64, c.blue = next() % 64;
                break;
        }
    }
    return list;
}

// Labels in the order of the shape numbers in hostileList, whose default branch serves the last
// one.
const char* const kShapes[] = {"noise", "one axis", "half one colour", "16-bit steps", "outlier"};

void BM_MedianCutHostile(benchmark::State& state) {
    int w = 0, h = 0;
    const std::vector<vl_color_table> photo = photoColors(w, h, kManyColours[1]);
    // Made as long as the photograph's list, so the two times can be divided without scaling for
    // size.
    const std::vector<vl_color_table> list = hostileList(static_cast<int>(state.range(0)), photo.size());
    state.SetLabel(kShapes[state.range(0)]);
    std::vector<int> box_of(photo.size());
    vl_color_table boxes[256];
    double hostile = 0, plain = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(
            vl_reduce_color_list(list.data(), static_cast<int>(list.size()), 256, box_of.data(), boxes));
        hostile += seconds(start);
        start = Clock::now();
        benchmark::DoNotOptimize(
            vl_reduce_color_list(photo.data(), static_cast<int>(photo.size()), 256, box_of.data(), boxes));
        plain += seconds(start);
    }
    // Time over time, so a value above 1 means the shape is slower than the photograph: 3 s
    // against 2 s gives 1.5.
    state.counters["vs_ordinary"] = hostile / plain;
}

BENCHMARK(BM_MedianCutManyColours)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MedianCutHostile)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MedianCutVsPnmquant)->Arg(256)->Arg(50)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MedianCut)->Arg(256)->Arg(50)->Arg(2)->Unit(benchmark::kMillisecond);
// The iteration count is fixed because the work happens in child processes, whose CPU time the
// library doesn't count when it chooses a count for itself.
BENCHMARK(BM_Pnmquant)->Arg(256)->Arg(50)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReduceColors256)->Arg(50)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

// Stands outside the unnamed namespace because it defines main, which must be visible to the
// linker.
BENCHMARK_MAIN();
