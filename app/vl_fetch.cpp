/*
 * Answers the access library from the application's resources and trims doubled markup from the
 * current text buffer. The proxy lookup and the temporary name depend only on vl_resources and the
 * platform layer. The trimming changes pointers alone: texthead keeps the old start while text
 * moves forward, and no bytes are copied or freed.
 */
#include "vl_fetch.h"

#include "HTUtils.h"
#include "HText.h"
#include "Platform.h"
#include "vl_resources.h"

#include <cstring>
#include <initializer_list>
#include <string>

namespace {

constexpr const char* kUnit = "vl_fetch.cpp";

// The text between `at` and `end` begins with `prefix`.
bool startsWith(const char* at, const char* end, const char* prefix) {
    const size_t n = std::strlen(prefix);
    // The length test comes first so that memcmp stays inside the buffer. `at` must not lie past
    // `end`, as the negative difference would turn into a huge size; callers add an offset only
    // after matching that many characters.
    return static_cast<size_t>(end - at) >= n && std::memcmp(at, prefix, n) == 0;
}

bool startsWithAny(const char* at, const char* end, std::initializer_list<const char*> prefixes) {
    for (const char* prefix : prefixes)
        if (startsWith(at, end, prefix)) return true;
    return false;
}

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
    // The match is exact and case-sensitive, so "HTTP" and "https" both give null.
    for (const auto& entry : table)
        if (std::strcmp(scheme, entry.scheme) == 0) return vl_resources.*entry.proxy;
    return nullptr;
}

char* vl_temp_name() {
    const std::string name =
        platform::makeTemporaryName(platform::temporaryDirectory(vl_resources.tmpDirectory));
    // An empty name means that no file could be made. The name is copied to the heap because the
    // local string ends with this function.
    return name.empty() ? nullptr : HTStrDup(name.c_str(), kUnit, "vl_temp_name");
}

char* vl_strip_plaintext() {
    HText* buffer = vl_current_htext;
    if (!buffer) return nullptr;
    if (!buffer->text) {
        buffer->texthead = nullptr;
        return nullptr;
    }
    buffer->texthead = buffer->text;
    if (buffer->length <= 30) return buffer->text;

    char* at = buffer->text;
    const char* const end = buffer->text + buffer->length;
    // With two markers in a row the first 11 characters go and the second marker stays, so the
    // text remains plain. Before a newline and a tag such as <title>, 12 go, newline included, and
    // the text starts at the tag. A single marker before ordinary text is kept.
    if (startsWithAny(at, end, {"<plaintext>", "<PLAINTEXT>"})) {
        if (startsWithAny(at + 11, end, {"<plaintext>", "<PLAINTEXT>"}))
            at += 11;
        else if (startsWithAny(at + 11, end,
                               {"\n<plaintext>", "\n<PLAINTEXT>", "\n<title>", "\n<TITLE>", "\n<HEAD>",
                                "\n<head>", "\n<HTML>", "\n<html>", "\n<BASE", "\n<base"}))
            at += 12;
    }
    // Tested from wherever the previous step stopped, so both can apply. The wrapper is 35
    // characters long and the newline makes 36; after a first skip of 12 the text starts 48 in.
    if (startsWith(at, end, "<TITLE>Document</TITLE>\n<PLAINTEXT>") &&
        startsWithAny(at + 35, end, {"\n<title>", "\n<TITLE>"}))
        at += 36;
    buffer->text = at;
    return at;
}
