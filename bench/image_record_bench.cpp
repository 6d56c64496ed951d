// From decoded picture to the widget's image record: numbering the colours used
// (one pass), with and without the reduction to 50 colours, and a cache hit
// (one URL canonicalisation and one hash lookup).
#include "app/images/GifReader.h"
#include "htmlwidget/core/HTMLImages.h"
#include "app/images/vl_image_cache.h"
#include "app/images/vl_image_resolve.h"
#include "app/vl_url.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Measures two ways to get an image record: building it from decoded pixels, and finding it in the
// cache by URL. The GIF is decoded once per call of the first benchmark, outside its loop, and
// each iteration works on fresh copies of the pixels and the colour table. The cache benchmark
// stores one blank record and then looks it up repeatedly.
struct Decoded {
    int width = 0, height = 0, transparent = -1;
    vl_color_table table[kVlColorTableSize];
    unsigned char* data = nullptr;
};

Decoded decodePhoto() {
    Decoded d;
    const std::string path = std::string(VARLIN_BENCH_IMAGES) + "/photo-1024x768-256.gif";
    FILE* f = std::fopen(path.c_str(), "rb");
    // `data` is still null here, which the caller checks before using anything else.
    if (!f) return d;
    d.data = vl_read_gif(f, &d.width, &d.height, d.table, &d.transparent);
    std::fclose(f);
    return d;
}

// Arg: the visual class (4 TrueColor keeps all 256 colours, 3 reduces to 50).
void BM_ImageRecord(benchmark::State& state) {
    const Decoded photo = decodePhoto();
    if (!photo.data) {
        state.SkipWithError("no picture");
        return;
    }
    // The cast comes first, so the product is computed in size_t and not in int.
    const size_t pixels = static_cast<size_t>(photo.width) * photo.height;
    const vl_color_table background = {0, 0xc000, 0xc000, 0xc000, kVlColorFlagsRGB};
    for (auto _ : state) {
        // Copying is kept out of the time. Every round needs its own buffer and table, so that
        // nothing done to them reaches the next round.
        state.PauseTiming();
        auto* data = static_cast<unsigned char*>(std::malloc(pixels));
        std::memcpy(data, photo.data, pixels);
        vl_color_table table[kVlColorTableSize];
        std::memcpy(table, photo.table, sizeof table);
        state.ResumeTiming();
        InlineImage* image = vl_image_record_from_decoded(data, photo.width, photo.height, table, 7,
                                                          background, 50, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(image);
        state.PauseTiming();
        // Frees what the record holds but not the record itself, hence the separate free.
        vl_free_image_info(image);
        std::free(image);
        state.ResumeTiming();
    }
    // A 1024 × 768 picture has 786,432 pixels, so 10 iterations in 0.05 s give 7.86 / 0.05, about
    // 157 MP/s.
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(pixels) * state.iterations() / 1e6,
                                                benchmark::Counter::kIsRate);
    std::free(photo.data);
}
BENCHMARK(BM_ImageRecord)->Arg(4)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_CacheHit(benchmark::State& state) {
    auto* image = static_cast<InlineImage*>(std::calloc(1, sizeof(InlineImage)));
    image->width = image->height = 32;
    image->pixel_bytes = static_cast<unsigned char*>(std::calloc(32 * 32, 1));
    vl_cache_data("http://pictures.example/images/ball.gif", image, 0);
    for (auto _ : state) {
        char* url = vl_url_canonical("images/ball.gif", "http://pictures.example/index.html");
        benchmark::DoNotOptimize(vl_fetch_cached_image_data(url));
        std::free(url);
    }
}
BENCHMARK(BM_CacheHit);

}  // namespace

BENCHMARK_MAIN();
