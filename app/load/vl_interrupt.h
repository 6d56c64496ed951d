// The transfer interrupt and the logo poll: the access library asks, before
// every read of a transfer, whether the user clicked the logo (or the program
// was asked to end), and the logo turns one frame on each step of progress.
// What needs a window (drawing the frame, the logo's clicks, its redraw) the
// windows room hands over through vl_set_logo_hooks when it makes a window;
// until then the poll only reports requests.
#pragma once

#include <X11/Intrinsic.h>

// Set when the logo is activated; the interrupt check reads and clears it.
extern int vl_interrupt_request;
// The next logo frame to draw, 0..24.
extern int vl_twirl_index;

// The access library's interrupt poll: advances the logo when `advance` is set,
// lets clicks on the current window's logo through and reports (and clears) an
// interrupt request.
int vl_check_interrupt(int advance);
void vl_clear_interrupt();
// Dispatches queued button events aimed at the current window's logo; every
// other button event is dropped.
void vl_logo_dispatch_clicks(Widget shell);
// Clears the logo (it redraws its picture) and restarts the animation.
void vl_logo_reset();

// What the poll does in the current window: `poll` draws the next frame (when
// `advance` is set) and lets the logo's clicks and the exposures through,
// `dispatch_clicks` is vl_logo_dispatch_clicks's work, `redraw` clears the logo
// after the animation restarted.
struct vl_logo_hooks {
    void (*poll)(int advance) = nullptr;
    void (*dispatch_clicks)(Widget shell) = nullptr;
    void (*redraw)() = nullptr;
};
void vl_set_logo_hooks(const vl_logo_hooks& hooks);
