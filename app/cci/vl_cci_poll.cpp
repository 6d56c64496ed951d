#include "app/cci/vl_cci_poll.h"

#include "app/cci/vl_cci.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <vector>

namespace {

struct Input {
    unsigned long id;
    int fd;
    vl_cci_connection* connection;  // null: the listener
};

std::vector<Input> inputs;
unsigned long lastId = 0;

unsigned long addInput(int fd, vl_cci_connection* connection) {
    if (fd < 0) return 0;
    inputs.push_back({++lastId, fd, connection});
    return lastId;
}

void removeInput(unsigned long id) {
    std::erase_if(inputs, [id](const Input& input) { return input.id == id; });
}

const vl_cci_input_hooks kHooks = {addInput, removeInput};

bool stillWatched(unsigned long id) {
    return std::any_of(inputs.begin(), inputs.end(), [id](const Input& input) { return input.id == id; });
}

}  // namespace

void vl_cci_poll_install() { vl_cci_set_input_hooks(&kHooks); }

void vl_cci_poll_reset() { inputs.clear(); }

int vl_cci_poll_input_count() { return static_cast<int>(inputs.size()); }

int vl_cci_poll_once(int timeout_ms) {
    // A snapshot: callbacks add and remove inputs while they run.
    const std::vector<Input> watched = inputs;
    std::vector<pollfd> fds;
    for (const Input& input : watched) fds.push_back({input.fd, POLLIN, 0});
    int ready;
    do ready = poll(fds.data(), fds.size(), timeout_ms);
    while (ready < 0 && errno == EINTR);
    if (ready <= 0) return 0;
    int dispatched = 0;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        if (!stillWatched(watched[i].id)) continue;
        ++dispatched;
        if (watched[i].connection)
            vl_cci_input_callback(watched[i].connection);
        else
            vl_cci_new_connection();
    }
    return dispatched;
}
