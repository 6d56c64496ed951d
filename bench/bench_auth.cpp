// What the access-authorisation client reads from a refusal, over about 1 MB of
// input: the header-line reader, the argument lists of WWW-Authenticate lines and
// the template matcher, on ordinary inputs and on hostile shapes of the same
// size. Each hostile case times the ordinary input in the same iteration and
// reports "vs_ordinary", its time over the ordinary one's (near 1 when the code
// is linear in its input whatever its shape).
//   build/bench/bench_auth --benchmark_counters_tabular=true
#include "access/HTAAUtil.h"
#include "access/HTAssoc.h"

#include "HostileRatio.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kSize = 1 << 20;

std::string repeatedTo(const std::string& unit, std::size_t size = kSize) {
    std::string text;
    while (text.size() + unit.size() <= size) text += unit;
    return text;
}

enum class Part { Reader, Arguments, Template };

double run(Part part, const std::string& input) {
    const auto began = std::chrono::steady_clock::now();
    if (part == Part::Reader) {
        HTAA_setupReader(input.data(), static_cast<int>(input.size()), -1);
        while (char* line = HTAA_getUnfoldedLine()) {
            benchmark::DoNotOptimize(line);
            std::free(line);
        }
        HTAA_takeReaderBytes(nullptr);
    } else if (part == Part::Arguments) {
        HTAssocList* list = HTAA_parseArgList(input.c_str());
        benchmark::DoNotOptimize(list);
        HTAssocList_delete(list);
    } else {
        // The template is the first half of the input, the path the second.
        const std::size_t half = input.size() / 2;
        benchmark::DoNotOptimize(
            HTAA_templateMatch(input.substr(0, half).c_str(), input.substr(half).c_str()));
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

const std::string& ordinary(Part part) {
    static const std::string reader = repeatedTo(
        "Server: nginx/1.22.1\r\nContent-Type: text/html\r\nWWW-Authenticate: Basic realm=\"M\"\r\n");
    static const std::string arguments = repeatedTo("realm=\"Members\", domain=\"/a /b\", charset=UTF-8, ");
    static const std::string tmplate = repeatedTo("dir/", kSize / 2) + repeatedTo("dir/", kSize / 2);
    return part == Part::Reader ? reader : part == Part::Arguments ? arguments : tmplate;
}

struct Shape {
    const char* name;
    Part part;
    std::string input;
};

const std::vector<Shape>& shapes() {
    static const std::vector<Shape> all = {
        {"reader/one-folded-line", Part::Reader, "WWW-Authenticate: Basic\r\n" + repeatedTo(" realm=x,\r\n")},
        {"reader/one-endless-line", Part::Reader, "X: " + std::string(kSize, 'x')},
        {"reader/line-feeds", Part::Reader, repeatedTo("a\n")},
        {"reader/carriage-returns", Part::Reader, "X: " + std::string(kSize, '\r') + "\n"},
        {"reader/tabs-folded", Part::Reader, "X:\n" + repeatedTo("\t\n")},
        {"arguments/many-items", Part::Arguments, repeatedTo("a,")},
        {"arguments/one-quoted-value", Part::Arguments, "realm=\"" + std::string(kSize, 'x') + "\""},
        {"arguments/quotes", Part::Arguments, std::string(kSize, '"')},
        {"arguments/equals", Part::Arguments, std::string(kSize, '=')},
        {"arguments/unterminated-quote", Part::Arguments, "realm=\"" + repeatedTo("a,b=c ")},
        {"template/star-then-long-suffix", Part::Template,
         "*" + std::string(kSize / 2 - 1, 'a') + std::string(kSize / 2, 'a')},
        {"template/differs-at-the-end", Part::Template,
         std::string(kSize / 2 - 1, 'a') + "*" + std::string(kSize / 2 - 1, 'a') + "b"},
    };
    return all;
}

void BM_Ordinary(benchmark::State& state) {
    hostilebench::ordinaryInput(state, static_cast<Part>(state.range(0)), run, ordinary);
}
BENCHMARK(BM_Ordinary)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_Hostile(benchmark::State& state) {
    const Shape& shape = shapes()[static_cast<std::size_t>(state.range(0))];
    hostilebench::hostileInput(state, shape.name, shape.part, shape.input, run, ordinary);
}
BENCHMARK(BM_Hostile)->DenseRange(0, 11)->Unit(benchmark::kMillisecond);

}  // namespace
