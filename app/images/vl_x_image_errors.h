// X errors that concern the pictures of images. Making an image's pixmap can fail
// in the X server (a picture too large for its memory): the requests that then
// fill, copy or free it fail too. None of that may end the program; the X error
// handler asks here first and goes on when an error is an image's.
#pragma once

#include <X11/Xlib.h>

// True when the error belongs to an image: an active trap covers its request, or
// it is a request that makes, fills, copies or frees a pixmap, failing for a
// resource, a size or the server's memory. The first few are reported on
// standard error; none ends the program.
bool vl_x_image_error_absorbed(Display* display, const XErrorEvent& event);

// Catches the X errors of the requests made while it lives, so that the code that
// made them can tell whether they succeeded (failed() waits for the server).
class vl_x_error_trap {
public:
    explicit vl_x_error_trap(Display* display);
    ~vl_x_error_trap();
    vl_x_error_trap(const vl_x_error_trap&) = delete;
    vl_x_error_trap& operator=(const vl_x_error_trap&) = delete;

    // Waits until the server has answered every request made so far; true when
    // one made since the trap was set failed.
    bool failed();

    // For the error handler: records the error when this trap covers it.
    bool take(const XErrorEvent& event);
    vl_x_error_trap* outer_for_handler() const { return outer_; }

private:
    Display* display_;
    unsigned long first_serial_;
    int errors_ = 0;
    vl_x_error_trap* outer_;
};
