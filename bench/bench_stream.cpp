// A 5.5 MB HTML reply pushed through the MIME parser into the HTML presenter, in
// the 64 KiB blocks the copy loop reads, and the text buffer's growth alone.
#include "access/HTFormat.h"
#include "access/HText.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Drives the stream stack and the text buffer with data prepared before each timed loop. Two
// benchmarks build a www/mime to www/present stream per iteration, feed it in blocks or single
// characters, end the document, free the stream and then release the current text. The third skips
// the streams and appends lines directly to a new HText. The page is read once and shared, and
// each benchmark reports throughput from the bytes it fed.
const std::string& page() {
    static const std::string text = [] {
        std::ifstream in(VARLIN_BENCH_PAGE, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }();
    return text;
}

void releaseCurrentText() {
    if (!vl_current_htext) return;
    vl_htext_clear(vl_current_htext);
    vl_htext_free_record(vl_current_htext);
}

void BM_ReplyToTextBuffer(benchmark::State& state) {
    // Content-Length is taken from the loaded page, so it matches the body whichever file is
    // configured.
    const std::string reply =
        "HTTP/1.0 200 OK\r\nServer: bench\r\nContent-Type: text/html\r\n"
        "Content-Length: " +
        std::to_string(page().size()) + "\r\n\r\n" + page();
    constexpr std::size_t kBlock = 65536;
    for (auto _ : state) {
        HTStream* s = HTStreamStack(HTAtom_for("www/mime"), HTAtom_for("www/present"), 0, nullptr, nullptr);
        for (std::size_t i = 0; i < reply.size(); i += kBlock)
            s->isa->put_block(s, reply.data() + i, static_cast<int>(std::min(kBlock, reply.size() - i)));
        s->isa->end_document(s);
        s->isa->free(s);
        benchmark::DoNotOptimize(vl_current_htext->length);
        releaseCurrentText();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_ReplyToTextBuffer)->Unit(benchmark::kMillisecond);

// The header block alone, fed one character at a time as the line readers do.
void BM_HeaderBlock(benchmark::State& state) {
    const std::string headers =
        "HTTP/1.0 200 OK\r\nDate: Sun, 27 Dec 2026 12:00:00 GMT\r\nServer: bench/1.0\r\n"
        "Content-Type: text/html; charset=iso-8859-1\r\nContent-Length: 12345\r\n"
        "Last-Modified: Sat, 26 Dec 2026 12:00:00 GMT\r\nLocation: http://bench.example/next\r\n\r\n";
    for (auto _ : state) {
        HTStream* s = HTStreamStack(HTAtom_for("www/mime"), HTAtom_for("www/present"), 0, nullptr, nullptr);
        // The text ends with the blank line that closes the headers, so no body follows despite
        // the stated length.
        for (const char c : headers) s->isa->put_character(s, c);
        s->isa->end_document(s);
        s->isa->free(s);
        releaseCurrentText();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * headers.size()));
}
BENCHMARK(BM_HeaderBlock);

void BM_TextBufferAppends(benchmark::State& state) {
    const std::string line = "<P>the lazy fox jumps over the brown dog, a line of ordinary length\n";
    // Whole lines only: at 68 bytes each, a page of 5500000 bytes gives 80882 lines.
    const std::size_t lines = page().size() / line.size();
    for (auto _ : state) {
        HText* text = vl_htext_new();
        for (std::size_t i = 0; i < lines; ++i) vl_htext_puts(text, line.c_str());
        vl_htext_finish(text);
        benchmark::DoNotOptimize(text->length);
        // Releases through vl_current_htext, not through text, and so relies on vl_htext_new
        // having made the new buffer current.
        releaseCurrentText();
    }
    // Counts the bytes appended, which can be up to 67 fewer than the page holds.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * lines * line.size()));
}
BENCHMARK(BM_TextBufferAppends)->Unit(benchmark::kMillisecond);

}  // namespace
