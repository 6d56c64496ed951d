// The pages the library builds from Gopher replies and WAIS source files, over
// about 2 MB of input: an ordinary menu, CSO reply and source description, and
// hostile shapes of the same size. Each hostile case times the ordinary input in
// the same iteration and reports "vs_ordinary", its time over the ordinary one's
// (near 1 when the builder is linear in its input whatever its shape).
//   build/bench/bench_gopher --benchmark_counters_tabular=true
#include "access/HTFormat.h"
#include "access/HTGopher.h"
#include "access/HTML.h"
#include "access/HTWSRC.h"
#include "access/HText.h"

#include "HostileRatio.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <string>

namespace {

// Feeds generated text to one of three page builders and measures the seconds until the resulting
// text has been released. A Builder value selects both the code path in build and the matching
// baseline in ordinary, while shapes pairs each hostile input with its builder. The benchmarks
// only translate their numeric argument into these and pass build and ordinary as functions to the
// helpers in hostilebench. Inputs are static, made on first use and then shared by later runs.
constexpr std::size_t kSize = 2 << 20;

// Appends whole units only, so the result may fall short of kSize but never exceeds it: the
// 14-byte ":maintainer m " fits 149796 times, giving 2097144 of 2097152 bytes. The unit must not
// be empty, or the loop would not end.
std::string repeatedTo(const std::string& unit) {
    std::string text;
    while (text.size() + unit.size() <= kSize) text += unit;
    return text;
}

void releaseCurrentText() {
    if (!vl_current_htext) return;
    vl_htext_clear(vl_current_htext);
    vl_htext_free_record(vl_current_htext);
    vl_current_htext = nullptr;
}

// The order matters: BM_Ordinary casts its arguments 0, 1 and 2 straight to these values.
enum class Builder { Menu, Cso, Wais };

double build(Builder builder, const std::string& input) {
    const auto began = std::chrono::steady_clock::now();
    std::size_t at = 0;
    // The cast keeps a 0xff byte, which one menu shape contains, at 255; as a signed char it would
    // become -1 and read as the end of input.
    auto next = [&]() -> int { return at < input.size() ? static_cast<unsigned char>(input[at++]) : -1; };
    HTInputInterrupted = 0;
    if (builder == Builder::Menu) {
        HTGopher_parseMenu(HTML_new(nullptr, nullptr, nullptr), next);
    } else if (builder == Builder::Cso) {
        HTGopher_parseCSO(HTML_new(nullptr, nullptr, nullptr), next);
    } else {
        HTPresentation pres{HTAtom_for("application/x-wais-source"),
                            HTAtom_for("www/present"),
                            HTWSRCConvert,
                            nullptr,
                            1.0f,
                            0.0f,
                            0.0f};
        HTStream* s = HTWSRCConvert(&pres, nullptr, nullptr, pres.rep, 0);
        // The WAIS converter is pushed blocks, where the other two builders pull single bytes
        // through next. The last block carries the remainder: the long-value shape has 2097169
        // bytes, so 32 full blocks are followed by one of 17.
        for (std::size_t i = 0; i < input.size(); i += 65536)
            s->isa->put_block(s, input.data() + i,
                              static_cast<int>(std::min<std::size_t>(65536, input.size() - i)));
        s->isa->end_document(s);
        s->isa->free(s);
    }
    benchmark::DoNotOptimize(vl_current_htext);
    // Released before the clock is read, so the time includes freeing the text.
    releaseCurrentText();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

const std::string& ordinary(Builder builder) {
    static const std::string menu =
        repeatedTo("0A document about something\t/documents/about-something.txt\tgopher.example.org\t70\r\n");
    static const std::string cso =
        repeatedTo("-200:1:        name: Smith, Ann\r\n-200:2:       email: ann@x.org\r\n");
    static const std::string wais = [] {
        std::string text = "(:source :version 3 :ip-name \"wais.example.org\" :database-name \"servers\"\n";
        // The cut leaves room for the fields before the description and the closing quote and
        // parenthesis: 88 + 2096952 + 2 bytes make 2097042, just under kSize.
        text += " :description \"" +
                repeatedTo("A line of the description of the database.\n").substr(0, kSize - 200);
        return text + "\")";
    }();
    return builder == Builder::Menu ? menu : builder == Builder::Cso ? cso : wais;
}

struct Shape {
    const char* name;
    Builder builder;
    std::string input;
};

// BM_Hostile picks entries by position without a bounds check, so its DenseRange has to match this
// list: nine shapes, 0 to 8.
const std::vector<Shape>& shapes() {
    static const std::vector<Shape> all = {
        {"menu/one-line", Builder::Menu, "0" + std::string(kSize, 'x')},
        {"menu/tabs", Builder::Menu, repeatedTo("1\t\t\t\t\t\t\t\t\t\t\r\n")},
        {"menu/escaped-selectors", Builder::Menu,
         repeatedTo("1<&>\t\"\"\"\"\"\"\"\"%%%%\xff\xff\th\"\"\t7\"\r\n")},
        {"menu/bare-line-feeds", Builder::Menu, std::string(kSize, '\n')},
        {"cso/an-entry-a-line", Builder::Cso, repeatedTo("-200:1:a<&>\r\n-200:2:b<&>\r\n")},
        {"cso/long-entry-numbers", Builder::Cso, repeatedTo("-200:" + std::string(900, '1') + ":x\r\n")},
        {"wais/many-fields", Builder::Wais, "(" + repeatedTo(":maintainer m ")},
        {"wais/long-value", Builder::Wais, "(:description \"" + std::string(kSize, 'd') + "\")"},
        {"wais/escapes", Builder::Wais, "(:description \"" + repeatedTo("\\\"") + "\")"},
    };
    return all;
}

void BM_Ordinary(benchmark::State& state) {
    hostilebench::ordinaryInput(state, static_cast<Builder>(state.range(0)), build, ordinary);
}
BENCHMARK(BM_Ordinary)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_Hostile(benchmark::State& state) {
    const Shape& shape = shapes()[static_cast<std::size_t>(state.range(0))];
    hostilebench::hostileInput(state, shape.name, shape.builder, shape.input, build, ordinary);
}
BENCHMARK(BM_Hostile)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

}  // namespace
