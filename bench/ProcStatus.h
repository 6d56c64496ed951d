// A field of a process's /proc status ("VmHWM:", "VmRSS:"), in kilobytes, as
// the memory benchmarks read them.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

namespace bench {

// The value of `field` (with its colon) for process `pid`; -1 when it has none.
inline long statusKb(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    return -1;
}

}  // namespace bench
