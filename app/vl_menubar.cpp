/*
 * Describes the File and Navigate menus as static tables and dispatches their choices. The menubar
 * table points at the two item tables, each ended by an entry with a null label, and
 * XmxMenuBarBuild builds the widgets from them. A chosen item calls vl_menubar_callback, whose
 * client data carries both a window id and an item code; the switch hands that window to the
 * matching load, history or window function.
 */
#include "vl_menubar.h"

#include "Xmx2.h"
#include "vl_cci_dialog.h"
#include "vl_load.h"
#include "vl_startup.h"
#include "vl_window.h"
#include "vl_window_history.h"

namespace {

// The items the windows need to move between documents and windows; the rest of
// the menus join as their dialogs are built.
const XmxMenuItemSpec kFileMenu[] = {
    {"New Window", 'N', vl_menubar_callback, vl_item_new_window, nullptr},
    {"Clone Window", 'C', vl_menubar_callback, vl_item_clone, nullptr},
    {"----", 0, nullptr, 0, nullptr},
    {"Reload Current", 'R', vl_menubar_callback, vl_item_reload, nullptr},
    {"----", 0, nullptr, 0, nullptr},
    {"CCI...", 'D', vl_menubar_callback, vl_item_cci, nullptr},
    {"----", 0, nullptr, 0, nullptr},
    {"Close Window", 'W', vl_menubar_callback, vl_item_close_window, nullptr},
    {"Exit Program...", 'x', vl_menubar_callback, vl_item_exit, nullptr},
    {nullptr, 0, nullptr, 0, nullptr},
};

const XmxMenuItemSpec kNavigateMenu[] = {
    {"Back", 'B', vl_menubar_callback, vl_item_back, nullptr},
    {"Forward", 'F', vl_menubar_callback, vl_item_forward, nullptr},
    {"----", 0, nullptr, 0, nullptr},
    {"Home Document", 'D', vl_menubar_callback, vl_item_home, nullptr},
    {nullptr, 0, nullptr, 0, nullptr},
};

const XmxMenuItemSpec kMenubar[] = {
    {"File", 'F', nullptr, 0, kFileMenu},
    {"Navigate", 'N', nullptr, 0, kNavigateMenu},
    {nullptr, 0, nullptr, 0, nullptr},
};

}  // namespace

XmxMenuHandle* vl_make_menubar(Widget form) { return XmxMenuBarBuild(form, kMenubar); }

void vl_menubar_callback(Widget, XtPointer client_data, XtPointer) {
    // The window is looked up by id on each call; when the lookup gives null, the action is
    // dropped before any case can use it.
    vl_window* window = vl_window_by_id(XmxTokenDecodeWindowId(client_data));
    if (!window) return;
    switch (XmxTokenDecode(client_data)) {
    case vl_item_reload: vl_reload(window, 0); break;
    case vl_item_cci: vl_cci_dialog(window); break;
    case vl_item_new_window: vl_window_open_link(window, vl_home_document, nullptr, nullptr); break;
    case vl_item_clone: vl_window_clone(window); break;
    case vl_item_close_window: vl_window_close(window); break;
    // No break is needed, since vl_exit_program ends in std::exit and does not come back.
    case vl_item_exit: vl_exit_program();
    case vl_item_home: vl_load_url_busy(window, vl_home_document); break;
    case vl_item_back: vl_history_back(window); break;
    case vl_item_forward: vl_history_forward(window); break;
    // Codes without a case, such as vl_item_open (8) and vl_item_save_as (10), do nothing here.
    default: break;
    }
}
