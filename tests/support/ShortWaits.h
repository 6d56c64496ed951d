// Shortens the access library's connect and read waits for one test, so that a
// test of the interrupt poll runs in a fraction of a second, and restores the
// defaults afterwards.
#pragma once

#include "access/HTTCP.h"

namespace testsupport {

class ShortWaits {
public:
    explicit ShortWaits(int connectMs = 100, int readMs = 100)
        : connect_(HTConnectTimeoutMs), read_(HTReadTimeoutMs) {
        HTConnectTimeoutMs = connectMs;
        HTReadTimeoutMs = readMs;
    }
    ~ShortWaits() {
        HTConnectTimeoutMs = connect_;
        HTReadTimeoutMs = read_;
    }
    ShortWaits(const ShortWaits&) = delete;
    ShortWaits& operator=(const ShortWaits&) = delete;

private:
    int connect_;
    int read_;
};

}  // namespace testsupport
