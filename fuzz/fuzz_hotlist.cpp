// The HTML hotlist reader: any bytes as a hotlist file (or a page loaded into the
// hotlist). What was read is written out and read again, and must come back
// with the same lists and entries. The same bytes as the user's hotlist file are
// read in the same way, or refused with a reason (a blank file alone is passed
// over without one).
#include "app/history/vl_hotlist.h"
#include "fuzz_sandbox.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

size_t countNodes(const vl_hotlist_item* list) {
    size_t n = 0;
    for (const vl_hotlist_item* m = list->first; m; m = m->next)
        n += 1 + (m->kind == vl_hot_kind::list ? countNodes(m) : 0);
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    vl_hot_root* root = vl_hot_new_root(nullptr, nullptr);
    root->title = vl_read_hotlist_text(root, text.c_str());
    const std::string written = vl_hotlist_format2_text(root);
    vl_hot_root* again = vl_hot_new_root(nullptr, nullptr);
    again->title = vl_read_hotlist_text(again, written.c_str());
    if (countNodes(root) != countNodes(again)) std::abort();

    fuzzsandbox::enter();
    const std::string base = fuzzsandbox::directory() + "/hotlist";
    FILE* file = std::fopen((base + ".html").c_str(), "wb");
    if (!file) std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    vl_hot_root* fromFile = nullptr;
    fuzzsandbox::withoutStandardError([&] { fromFile = vl_hot_read_file(base.c_str()); });
    const bool oldFormat = text.rfind(vl_hot_format1_magic, 0) == 0;
    if (!fromFile && vl_hot_read_problem().empty() &&
        text.find_first_not_of(" \t\n\v\f\r") != std::string::npos)
        std::abort();
    if (fromFile && !oldFormat && countNodes(fromFile) != countNodes(root)) std::abort();
    vl_hot_free_root(fromFile);
    unlink((base + ".html").c_str());
    fuzzsandbox::expectNoFilesLeft();

    vl_hot_free_root(root);
    vl_hot_free_root(again);
    return 0;
}
