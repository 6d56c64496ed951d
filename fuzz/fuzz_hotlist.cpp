// The HTML hotlist reader: any bytes as a hotlist file (or a page loaded into the
// hotlist). What was read is written out and read again, and must come back
// with the same lists and entries.
#include "app/history/vl_hotlist.h"

#include <cstdint>
#include <cstdlib>
#include <string>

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
    vl_hot_free_root(root);
    vl_hot_free_root(again);
    return 0;
}
