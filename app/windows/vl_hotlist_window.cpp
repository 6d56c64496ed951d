#include "app/windows/vl_hotlist_window.h"

#include "app/history/vl_hotlist.h"
#include "app/vl_url.h"
#include "app/windows/vl_window.h"
#include "app/windows/vl_window_history.h"

#include "access/HTUtils.h"

#include <Xm/List.h>

namespace {

vl_hotlist_item* shownList(const vl_window* window) {
    return static_cast<vl_hotlist_item*>(window->hotlist_shown);
}

}  // namespace

void vl_hot_refresh_item(vl_hotlist_item* list, vl_hotlist_item* node) {
    (void)list;
    (void)node;
}

int vl_hot_add_current(vl_window* window) {
    if (!window || !window->current_node || !vl_hot_root_list) return 0;
    if (!window->hotlist_shown) window->hotlist_shown = vl_hot_root_list;
    // The file is kept in the clear: a user name or password in the URL stays out of it.
    const HTHeapString url(vl_url_without_credentials(window->current_node->url));
    return vl_hot_add(shownList(window), 0, window->current_node->title, url.get(), 0);
}
