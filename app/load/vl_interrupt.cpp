#include "app/load/vl_interrupt.h"

#include "app/vl_end_signals.h"

int vl_interrupt_request = 0;
int vl_twirl_index = 0;

namespace {
vl_logo_hooks logoHooks;
}  // namespace

void vl_set_logo_hooks(const vl_logo_hooks& hooks) { logoHooks = hooks; }

int vl_check_interrupt(int advance) {
    if (logoHooks.poll) logoHooks.poll(advance);
    const int requested = vl_interrupt_request;
    vl_interrupt_request = 0;
    // A program asked to end stops its transfer and leaves for the main loop,
    // where the orderly exit runs.
    return requested || vl_end_signal_pending();
}

void vl_clear_interrupt() { vl_interrupt_request = 0; }

void vl_logo_dispatch_clicks(Widget shell) {
    if (logoHooks.dispatch_clicks) logoHooks.dispatch_clicks(shell);
}

void vl_logo_reset() {
    vl_twirl_index = 0;
    if (logoHooks.redraw) logoHooks.redraw();
}
