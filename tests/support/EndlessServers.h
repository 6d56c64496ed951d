// Servers whose answers never end, one per protocol, as the access and the
// window tests start them: a Gopher menu, a CSO reply, a news group list and
// article (tests/servers/endless.py), an HTTP body and an FTP file (the flood
// mode of tests/servers/odd_ftp.py).
#pragma once

#include "ServerProcess.h"

#include <ostream>
#include <string>

namespace testsupport {

struct EndlessServer {
    const char* name;
    const char* script;  // of tests/servers/
    const char* mode;    // its mode
    const char* scheme;  // of the URL; "news": the address names no host
    const char* path;    // of the URL, or the whole news address

    // The address that loads it from `server`; `other` in place of the path.
    std::string url(const ServerProcess& server, const std::string& other = "") const {
        const std::string where = other.empty() ? path : other;
        if (std::string(scheme) == "news") return where;
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(server.port()) + where;
    }
};

// Test names show the server's name.
inline void PrintTo(const EndlessServer& server, std::ostream* out) { *out << server.name; }

inline const EndlessServer kEndlessServers[] = {
    {"GopherMenu", "endless.py", "gopher", "gopher", "/1/menu"},
    {"CsoReply", "endless.py", "gopher", "gopher", "/2/ns?endless"},
    {"NewsGroupList", "endless.py", "nntp", "news", "news:*"},
    {"NewsArticle", "endless.py", "nntp", "news", "news:body@x"},
    {"HttpBody", "endless.py", "http", "http", "/body"},
    {"FtpData", "odd_ftp.py", "flood", "ftp", "/endless.txt"},
};

}  // namespace testsupport
