/*
 * Turns an end signal into an orderly exit from the main loop. The handler notes the number and
 * writes a byte to a pipe; the toolkit sees the pipe readable and calls vl_end_on_signal. A
 * running transfer learns of the signal from the noted number instead.
 */
#include "app/vl_end_signals.h"

#include "app/vl_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

volatile std::sig_atomic_t noted = 0;
int wakePipe[2] = {-1, -1};

void noteEndSignal(int number) {
    const int saved = errno;
    // The first signal decides the status: SIGTERM (15) followed by SIGINT still exits with 143.
    if (!noted) noted = number;
    const char byte = 'e';
    // A full pipe already wakes the loop; the byte may be dropped.
    [[maybe_unused]] const ssize_t n = write(wakePipe[1], &byte, 1);
    errno = saved;
}

void pipeInput(XtPointer, int*, XtInputId*) { vl_end_on_signal(); }

}  // namespace

void vl_catch_end_signals(XtAppContext context) {
    // The pipe has to exist before the handlers that write to it; a repeated call does nothing.
    if (wakePipe[0] >= 0 || pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
    XtAppAddInput(context, wakePipe[0], reinterpret_cast<XtPointer>(XtInputReadMask), pipeInput, nullptr);
    struct sigaction action {};
    action.sa_handler = noteEndSignal;
    sigemptyset(&action.sa_mask);
    for (const int number : kEndSignals) sigaddset(&action.sa_mask, number);
    action.sa_flags = SA_RESTART;
    for (const int number : kEndSignals) sigaction(number, &action, nullptr);
}

int vl_end_signal_pending() { return noted; }

void vl_end_on_signal() {
    const int number = noted;
    if (number) vl_exit_program_with_status(128 + number);
    char bytes[16];
    while (read(wakePipe[0], bytes, sizeof bytes) > 0) {
    }
}
