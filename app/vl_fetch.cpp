#include "vl_fetch.h"

#include "HTUtils.h"
#include "Platform.h"
#include "vl_resources.h"

#include <cstring>
#include <string>

namespace {

constexpr const char* kUnit = "vl_fetch.cpp";

}  // namespace

const char* vl_proxy_for_scheme(const char* scheme) {
    if (!scheme) return nullptr;
    const struct {
        const char* scheme;
        char* vl_resources_t::*proxy;
    } table[] = {
        {"http", &vl_resources_t::httpProxy},     {"ftp", &vl_resources_t::ftpProxy},
        {"wais", &vl_resources_t::waisProxy},     {"gopher", &vl_resources_t::gopherProxy},
        {"news", &vl_resources_t::newsProxy},     {"file", &vl_resources_t::fileProxy},
    };
    for (const auto& entry : table)
        if (std::strcmp(scheme, entry.scheme) == 0) return vl_resources.*entry.proxy;
    return nullptr;
}

char* vl_temp_name() {
    const std::string name =
        platform::makeTemporaryName(platform::temporaryDirectory(vl_resources.tmpDirectory));
    return name.empty() ? nullptr : HTStrDup(name.c_str(), kUnit, "vl_temp_name");
}
