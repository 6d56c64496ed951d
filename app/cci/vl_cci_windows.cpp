/*
 * Routes the CCI server's requests to the document windows through one static object: a load needs
 * current_win, while a link without one opens a window from vl_app_shell.
 */
#include "app/cci/vl_cci_windows.h"

#include "app/cci/vl_cci.h"
#include "app/windows/vl_load.h"
#include "app/vl_process.h"
#include "app/windows/vl_window.h"

namespace {

class WindowBrowser : public VlCCIBrowser {
public:
    int vl_load_url(const char* url) override {
        if (!current_win || !url) return 0;
        vl_load_url_busy(current_win, url);
        return 1;
    }
    bool vl_window_open_link(const char* url) override {
        if (!url) return false;
        if (!current_win) return ::vl_window_open_url(vl_app_shell, url, nullptr) != nullptr;
        // The :: is needed because the member function of the same name hides the global one.
        return ::vl_window_open_link(current_win, url, nullptr, nullptr) != nullptr;
    }
    bool ready() override { return vl_window_list != nullptr; }
};

WindowBrowser browser;

}  // namespace

void vl_cci_use_windows() { vl_cci_set_browser(&browser); }
