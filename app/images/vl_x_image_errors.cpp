/*
 * Decides which X protocol errors the program survives. Live traps form a chain from g_innermost
 * through their outer pointers, and an arriving error is offered from the innermost outwards until
 * one takes it. Errors enter either through trapHandler, installed while at least one trap lives,
 * or through vl_x_image_error_absorbed, which also accepts untrapped errors judged by request and
 * error code. Traps must be destroyed in reverse order of creation, because each destructor makes
 * its own outer trap the innermost again.
 */
#include "app/images/vl_x_image_errors.h"

#include <X11/Xproto.h>

#include <cstdio>

namespace {

vl_x_error_trap* g_innermost = nullptr;
int g_reported = 0;
constexpr int kReportLimit = 5;

bool imageRequest(int request) {
    switch (request) {
        case X_CreatePixmap:
        case X_FreePixmap:
        case X_CreateGC:
        case X_ChangeGC:
        case X_FreeGC:
        case X_CopyArea:
        case X_CopyPlane:
        case X_PolyFillRectangle:
        case X_PutImage:
        case X_GetImage:
            return true;
        default:
            return false;
    }
}

bool imageFailure(int code) {
    switch (code) {
        case BadAlloc:
        case BadDrawable:
        case BadPixmap:
        case BadGC:
        case BadMatch:
        case BadValue:
        case BadLength:
            return true;
        default:
            return false;
    }
}

}  // namespace

using ErrorHandler = int (*)(Display*, XErrorEvent*);
ErrorHandler g_handler_outside_traps = nullptr;

// Installed while a trap lives, so traps work whatever handler the program has.
int trapHandler(Display* display, XErrorEvent* event) {
    for (vl_x_error_trap* trap = g_innermost; trap; trap = trap->outer_for_handler())
        if (trap->take(*event)) return 0;
    return g_handler_outside_traps ? g_handler_outside_traps(display, event) : 0;
}

// NextRequest gives the serial of the request about to be made: if it is 120, a late error for 119
// passes this trap by and one for 120 counts. Only the outermost trap swaps the handler; a nested
// one would save trapHandler as the outside handler, which would then call itself.
vl_x_error_trap::vl_x_error_trap(Display* display)
    : display_(display), first_serial_(NextRequest(display)), outer_(g_innermost) {
    if (!outer_) g_handler_outside_traps = XSetErrorHandler(trapHandler);
    g_innermost = this;
}

vl_x_error_trap::~vl_x_error_trap() {
    // Errors of the trapped requests still on their way are caught here too.
    XSync(display_, False);
    g_innermost = outer_;
    if (!outer_) XSetErrorHandler(g_handler_outside_traps);
}

// Requests are buffered and their errors arrive later, so the count means something only after the
// round trip. It is never reset: once true, the answer stays true.
bool vl_x_error_trap::failed() {
    XSync(display_, False);
    return errors_ > 0;
}

bool vl_x_error_trap::take(const XErrorEvent& event) {
    if (event.display != display_ || event.serial < first_serial_) return false;
    ++errors_;
    return true;
}

bool vl_x_image_error_absorbed(Display* display, const XErrorEvent& event) {
    for (vl_x_error_trap* trap = g_innermost; trap; trap = trap->outer_for_handler())
        if (trap->take(event)) return true;
    // Both tests must hold: BadAlloc from X_CreatePixmap is absorbed, while BadWindow from
    // X_CopyArea is left to the caller.
    if (!imageRequest(event.request_code) || !imageFailure(event.error_code)) return false;
    // Only the printing is limited; the sixth error and later ones are still absorbed, silently.
    if (g_reported < kReportLimit) {
        ++g_reported;
        char text[128] = "";
        XGetErrorText(display, event.error_code, text, sizeof text);
        std::fprintf(stderr, "X Error: %s\n", text);
        std::fprintf(stderr, "  Major Opcode:  %d (a picture could not be made or shown)\n",
                     event.request_code);
    }
    return true;
}
