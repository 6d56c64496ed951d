/*
 * Turns URLs, paths and page titles into the forms the browser works with, leaving the splitting
 * of URLs to HTParse and choosing only which parts to keep. The functions that return char* hand
 * the caller a new string to free, except vl_clean_title, which edits its argument in place.
 */
#include "app/vl_url.h"
#include "app/vl_memory.h"

#include "access/HTParse.h"
#include "access/HTUtils.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

// The current working directory, of any length; empty when unknown.
std::string workingDirectory() {
    // Given null and 0, getcwd allocates a buffer as long as the path needs, as the common Unix C
    // libraries do; hence the free below.
    char* dir = getcwd(nullptr, 0);
    if (!dir) return {};
    std::string result = dir;
    std::free(dir);
    return result;
}

}  // namespace

char* vl_url_canonical(const char* url, const char* base) {
    return HTParse(url, base, PARSE_ALL_WITHOUT_ANCHOR);
}

char* vl_url_absolute(const char* url, const char* base) {
    // The base loses its own anchor first, so only an anchor in `url` can reach the result.
    char* canonicalBase = HTParse(base, "", PARSE_ALL_WITHOUT_ANCHOR);
    char* result = HTParse(url, canonicalBase, PARSE_ALL);
    std::free(canonicalBase);
    return result;
}

char* vl_url_anchor(const char* url) { return HTParse(url, "", PARSE_ANCHOR); }

char* vl_url_strip_anchor(const char* url) {
    char* anchor = vl_url_anchor(url);
    // An anchor that begins with the 7 characters "hdfref;" stays, and the URL is then copied
    // unchanged instead of being made canonical.
    const bool keep = anchor && std::strncmp(anchor, "hdfref;", 7) == 0;
    std::free(anchor);
    if (keep) return vl_copy(url, "vl_url_strip_anchor");
    return vl_url_canonical(url, "");
}

char* vl_path_to_file_url(const char* path) {
    if (!path) return nullptr;
    if (path[0] == '/') return vl_copy(std::string("file://localhost") + path, "vl_path_to_file_url");
    return vl_copy("file://localhost" + workingDirectory() + "/" + path, "vl_path_to_file_url");
}

char* vl_clean_title(char* title) {
    if (!title) return nullptr;
    for (char* p = title; *p; ++p)
        if (*p == '\n') *p = ' ';
    size_t skip = 0;
    while (title[skip] && std::isspace(static_cast<unsigned char>(title[skip]))) ++skip;
    // Source and target overlap, so memmove is needed, and the 1 takes the ending null along: "
    // Hi" has skip 2 and moves 3 bytes. The start of the buffer stays the same, so its owner can
    // still free it.
    if (skip) std::memmove(title, title + skip, std::strlen(title + skip) + 1);
    return title;
}

std::string vl_shown_line(const char* text) {
    // strnlen stops at the limit, so a very long text is neither scanned to its end nor copied
    // whole.
    return text ? std::string(text, strnlen(text, kVlShownLineLimit)) : std::string();
}

char* vl_form_escape(const char* text) {
    if (!text) return nullptr;
    return vl_copy(HTEscaped(text, {.kept = HTEscapeKept, .blankAsPlus = true}), "vl_form_escape");
}

namespace {

// Where the "user:password@" (or "user@") of `url` lies: between "//" and the
// last "@" before the host ends. False when it has none.
bool credentialsOf(std::string_view url, std::size_t* from, std::size_t* length) {
    const auto slashes = url.find("//");
    if (slashes == std::string_view::npos) return false;
    const auto host = slashes + 2;
    // With no "/", "?" or "#" after the host the search gives npos, which min turns into the end
    // of the text.
    const auto hostEnd = std::min(url.find_first_of("/?#", host), url.size());
    const auto at = url.rfind('@', hostEnd);
    if (at == std::string_view::npos || at < host || at >= hostEnd) return false;
    *from = host;
    *length = at + 1 - host;
    return true;
}

}  // namespace

int vl_url_has_credentials(const char* url) {
    std::size_t from = 0, length = 0;
    return url && credentialsOf(url, &from, &length) ? 1 : 0;
}

char* vl_url_without_credentials(const char* url) {
    if (!url) return nullptr;
    std::size_t from = 0, length = 0;
    if (!credentialsOf(url, &from, &length)) return vl_copy(url, "vl_url_without_credentials");
    std::string text = url;
    text.erase(from, length);
    return vl_copy(text.c_str(), "vl_url_without_credentials");
}
