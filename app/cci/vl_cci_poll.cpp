/*
 * Keeps watched descriptors and one-shot timers in two lists that the server changes through the
 * installed hooks. Each pass runs due timers, polls no longer than the nearest remaining one, runs
 * timers again and then dispatches ready inputs. Callbacks may change both lists, so dispatching
 * works on copies. Nothing is locked: hooks and loop belong on one thread.
 */
#include "app/cci/vl_cci_poll.h"

#include "app/cci/vl_cci.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <vector>

namespace {

struct Input {
    unsigned long id;
    int fd;
    vl_cci_connection* connection;  // null: the listener
};

std::vector<Input> inputs;
// Counts up from 1, leaving 0 to mean failure; a reset does not rewind it, so an old id cannot
// match a newer input.
unsigned long lastId = 0;

unsigned long addInput(int fd, vl_cci_connection* connection) {
    if (fd < 0) return 0;
    inputs.push_back({++lastId, fd, connection});
    return lastId;
}

void removeInput(unsigned long id) {
    std::erase_if(inputs, [id](const Input& input) { return input.id == id; });
}

struct Timer {
    std::chrono::steady_clock::time_point due;
    void (*callback)();
};
std::vector<Timer> timers;

void addTimeout(unsigned long ms, void (*callback)()) {
    if (callback)
        timers.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(ms), callback});
}

// Runs the timers that are due; the number run.
int runDueTimers() {
    const auto now = std::chrono::steady_clock::now();
    // Due timers leave the list before any runs, because a callback may add another. One added
    // with 0 ms waits for the next call.
    std::vector<Timer> due;
    std::erase_if(timers, [&](const Timer& timer) {
        if (timer.due > now) return false;
        due.push_back(timer);
        return true;
    });
    for (const Timer& timer : due) timer.callback();
    return static_cast<int>(due.size());
}

const vl_cci_input_hooks kHooks = {addInput, removeInput, addTimeout};

bool stillWatched(unsigned long id) {
    return std::any_of(inputs.begin(), inputs.end(), [id](const Input& input) { return input.id == id; });
}

}  // namespace

void vl_cci_poll_install() { vl_cci_set_input_hooks(&kHooks); }

void vl_cci_poll_reset() {
    inputs.clear();
    timers.clear();
}

int vl_cci_poll_input_count() { return static_cast<int>(inputs.size()); }

int vl_cci_poll_once(int timeout_ms) {
    // A snapshot: callbacks add and remove inputs while they run.
    int dispatched = runDueTimers();
    const std::vector<Input> watched = inputs;
    std::vector<pollfd> fds;
    for (const Input& input : watched) fds.push_back({input.fd, POLLIN, 0});
    // A timer due before the time-out shortens the wait.
    for (const Timer& timer : timers) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              timer.due - std::chrono::steady_clock::now())
                              .count();
        // With 500 asked and timers 120 and 300 ms away, the wait becomes 120. Overdue timers are
        // clamped to 0, as a negative value would wait forever.
        if (timeout_ms < 0 || left < timeout_ms) timeout_ms = static_cast<int>(std::max<long long>(left, 0));
    }
    int ready;
    do ready = poll(fds.data(), fds.size(), timeout_ms);
    while (ready < 0 && errno == EINTR);
    dispatched += runDueTimers();
    if (ready <= 0) return dispatched;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        // An earlier callback in this pass may have freed this connection, so the id is checked
        // before the pointer is used.
        if (!stillWatched(watched[i].id)) continue;
        ++dispatched;
        if (watched[i].connection)
            vl_cci_input_callback(watched[i].connection);
        else
            vl_cci_new_connection();
    }
    return dispatched;
}
