// SELECTs of 1,000, 10,000 and 100,000 options: showing a page that holds one
// (parse, layout, making the control and the first paint), and gathering and
// resetting a multiple list with every other option selected. Each counter
// "per_option" is the time of one round over the number of options: it stays
// the same from the smallest to the largest when the work grows linearly.
#include "htmlwidget/xt/HTMLWidget.h"
#include "htmlwidget/xt/HTMLFormDisplay.h"
#include "htmlwidget/core/HTMLForms.h"
#include "htmlwidget/xt/HTMLWidgetP.h"
#include "WidgetBenchSession.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

using widgetbench::Session;

Session& TheSession() { return widgetbench::TheSession("bench_htmlwidget_forms"); }

// One form with one SELECT of `count` options; `multiple` selects every other
// option of a SELECT MULTIPLE.
std::string SelectPage(int count, bool multiple) {
    std::string page =
        multiple ? "<html><body><form><select name=s multiple>" : "<html><body><form><select name=s>";
    for (int i = 0; i < count; ++i)
        page += std::string(multiple && i % 2 == 0 ? "<option selected>o" : "<option>o") + std::to_string(i);
    return page + "</select></form></body></html>";
}

void Show(Session& s, std::string& page) {
    HTMLShowDocument(s.html, page.data(), nullptr, nullptr, 0, nullptr, nullptr);
    s.Settle();
}

// Shows the empty document and destroys the controls of the one before.
void Clear(Session& s) {
    static char empty[] = "";
    FormControl* controls = HTMLFormControlList(s.html);
    HTMLShowDocument(s.html, empty, nullptr, nullptr, 0, nullptr, nullptr);
    HTMLDestroyFormControls(controls);
    s.Settle();
}

void PerOption(benchmark::State& state, int count) {
    state.counters["per_option"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * count,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ShowSelect(benchmark::State& state, bool multiple) {
    Session& s = TheSession();
    const int count = static_cast<int>(state.range(0));
    std::string page = SelectPage(count, multiple);
    for (auto _ : state) {
        Show(s, page);
        state.PauseTiming();
        Clear(s);
        state.ResumeTiming();
    }
    PerOption(state, count);
}
// 32767 options: the largest that is still an option menu; 100,000 make a list.
BENCHMARK_CAPTURE(BM_ShowSelect, menu, false)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(kMaxMenuOptions)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ShowSelect, multiple_half_selected, true)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_GatherAndResetMultiple(benchmark::State& state) {
    Session& s = TheSession();
    const int count = static_cast<int>(state.range(0));
    std::string page = SelectPage(count, true);
    Show(s, page);
    FormRecord* form = s.hw()->html.form_records;
    int64_t pairs = 0;
    for (auto _ : state) {
        char** names = nullptr;
        char** values = nullptr;
        const int n = GatherFormValues(form, nullptr, &names, &values);
        FreeStringArray(names, n);
        FreeStringArray(values, n);
        pairs += n;
        ResetForm(form);
        s.Settle();
    }
    Clear(s);
    state.counters["pairs"] = static_cast<double>(pairs) / static_cast<double>(state.iterations());
    PerOption(state, count);
}
BENCHMARK(BM_GatherAndResetMultiple)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return widgetbench::RunOnADisplay(argc, argv, "bench_htmlwidget_forms"); }
